# The WebView2 SDK from the NuGet package that scripts/install-deps.sh restores
# (cmake/WebView2Sdk.proj pins its version). Defines webview2::sdk (headers)
# and WEBVIEW2_LOADER_DLL, the loader that ships beside the program.
file(READ ${CMAKE_CURRENT_LIST_DIR}/WebView2Sdk.proj proj)
string(REGEX MATCH "Microsoft.Web.WebView2\" Version=\"\\[([0-9.]+)\\]" _ "${proj}")
set(WEBVIEW2_VERSION ${CMAKE_MATCH_1})
if(DEFINED ENV{NUGET_PACKAGES})
  set(_packages $ENV{NUGET_PACKAGES})
else()
  set(_packages $ENV{HOME}/.nuget/packages)
endif()
set(WEBVIEW2_SDK_DIR ${_packages}/microsoft.web.webview2/${WEBVIEW2_VERSION}/build/native
  CACHE PATH "build/native folder of the Microsoft.Web.WebView2 package")
if(NOT EXISTS ${WEBVIEW2_SDK_DIR}/include/WebView2.h)
  message(FATAL_ERROR "WebView2 SDK ${WEBVIEW2_VERSION} not found in ${WEBVIEW2_SDK_DIR}: run scripts/install-deps.sh")
endif()
set(WEBVIEW2_LOADER_DLL ${WEBVIEW2_SDK_DIR}/x64/WebView2Loader.dll)

# The header asks for "EventToken.h"; MinGW-w64 ships it as eventtoken.h.
set(_fwd ${CMAKE_BINARY_DIR}/webview2-forward)
file(WRITE ${_fwd}/EventToken.h "#include <eventtoken.h>\n")
add_library(webview2_sdk INTERFACE)
add_library(webview2::sdk ALIAS webview2_sdk)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${_fwd} ${WEBVIEW2_SDK_DIR}/include)
