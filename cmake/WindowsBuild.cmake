# The Windows program, cross-built into ${CMAKE_BINARY_DIR}/win by
# scripts/build-windows.sh as part of this (Linux) build, for the Wine tests.
# Sets ORBEL_WINDOWS_DIR when it can be built, else ORBEL_WINDOWS_MISSING.
set(ORBEL_WINDOWS_DIR "")
set(ORBEL_WINDOWS_MISSING "")
find_program(ORBEL_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(ORBEL_MINGW_WINDRES x86_64-w64-mingw32-windres)
file(READ ${CMAKE_CURRENT_LIST_DIR}/WebView2Sdk.proj _proj)
string(REGEX MATCH "Microsoft.Web.WebView2\" Version=\"\\[([0-9.]+)\\]" _ "${_proj}")
if(DEFINED ENV{NUGET_PACKAGES})
  set(_wv2 $ENV{NUGET_PACKAGES}/microsoft.web.webview2/${CMAKE_MATCH_1})
else()
  set(_wv2 $ENV{HOME}/.nuget/packages/microsoft.web.webview2/${CMAKE_MATCH_1})
endif()
if(NOT ORBEL_MINGW_CXX OR NOT ORBEL_MINGW_WINDRES)
  set(ORBEL_WINDOWS_MISSING "x86_64-w64-mingw32-g++-posix or windres not found (Debian: g++-mingw-w64-x86-64-posix)")
elseif(NOT EXISTS ${_wv2}/build/native/include/WebView2.h)
  set(ORBEL_WINDOWS_MISSING "the WebView2 SDK is not restored (${_wv2}): run scripts/install-deps.sh")
else()
  set(ORBEL_WINDOWS_DIR ${CMAKE_BINARY_DIR}/win)
  # Always runs; the inner build does nothing when nothing changed.
  add_custom_target(orbel_windows ALL
    COMMAND ${CMAKE_COMMAND} -E env ORBEL_HOST_EMBED=$<TARGET_FILE:embed>
      ${PROJECT_SOURCE_DIR}/scripts/build-windows.sh ${ORBEL_WINDOWS_DIR}
    COMMENT "Cross-building the Windows program" VERBATIM)
  add_dependencies(orbel_windows embed)
endif()
