# orbel_embed(<var> NAMESPACE ns FUNCTION fn PREFIX_DIR dir FILES f...)
# Generates a source holding the files; sets <var>_SOURCES to it.
function(orbel_embed var)
  cmake_parse_arguments(E "" "NAMESPACE;FUNCTION;PREFIX_DIR" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${var}.cpp)
  set(deps)
  foreach(f IN LISTS E_FILES)
    list(APPEND deps ${E_PREFIX_DIR}/${f})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND embed ${out} ${E_NAMESPACE} ${E_FUNCTION} ${E_PREFIX_DIR} ${E_FILES}
    DEPENDS embed ${deps}
    COMMENT "Embedding ${var}" VERBATIM)
  set(${var}_SOURCES ${out} PARENT_SCOPE)
endfunction()
