# Microsoft's WebView2 SDK (headers and loader) for the Windows build, restored from NuGet by the
# .NET client into the build tree at configure time. The version is pinned: the headers name the
# interfaces the back end compiles against.
#
# Defines the target vantrel_webview2 (WebView2.h and the other headers), the loader in its two
# forms, and where the package keeps them:
#   VANTREL_WEBVIEW2_LOADER_STATIC   WebView2LoaderStatic.lib, the loader linked into the program
#                                    (shell/win32 supplies the MSVC runtime pieces it expects)
#   vantrel_webview2_loader_dll      the import library of WebView2Loader.dll, for the test builds
#                                    that run beside a fake loader DLL
#   VANTREL_WEBVIEW2_LOADER_DLL      that DLL itself

include_guard(GLOBAL)

set(VANTREL_WEBVIEW2_VERSION 1.0.2903.40)
set(webview2_root ${CMAKE_BINARY_DIR}/webview2-sdk)
set(webview2_package ${webview2_root}/packages/microsoft.web.webview2/${VANTREL_WEBVIEW2_VERSION})
set(webview2_native ${webview2_package}/build/native)

if(NOT EXISTS ${webview2_native}/include/WebView2.h)
  find_program(VANTREL_DOTNET dotnet)
  if(NOT VANTREL_DOTNET)
    message(FATAL_ERROR "The Windows build needs the .NET SDK, whose dotnet restores Microsoft's "
      "WebView2 SDK from NuGet, and there is no dotnet here. It is not a Debian package: see "
      "scripts/install-deps.sh --windows and the README's prerequisites.")
  endif()
  # A throwaway project whose only purpose is the package reference.
  file(WRITE ${webview2_root}/restore/restore.csproj
    "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
    "  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>\n"
    "  <ItemGroup>\n"
    "    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"[${VANTREL_WEBVIEW2_VERSION}]\"\n"
    "                      ExcludeAssets=\"all\" />\n"
    "  </ItemGroup>\n"
    "</Project>\n")
  message(STATUS "Restoring Microsoft.Web.WebView2 ${VANTREL_WEBVIEW2_VERSION} from NuGet")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
      DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
      ${VANTREL_DOTNET} restore restore.csproj --packages ${webview2_root}/packages
    WORKING_DIRECTORY ${webview2_root}/restore
    RESULT_VARIABLE restore_status
    OUTPUT_VARIABLE restore_output
    ERROR_VARIABLE restore_output)
  if(NOT restore_status EQUAL 0 OR NOT EXISTS ${webview2_native}/include/WebView2.h)
    message(FATAL_ERROR "dotnet restore of Microsoft.Web.WebView2 ${VANTREL_WEBVIEW2_VERSION} "
      "failed (status ${restore_status}):\n${restore_output}")
  endif()
endif()

# WebView2.h includes "EventToken.h"; mingw-w64 ships the header in lower case.
set(webview2_shim ${webview2_root}/shim)
file(WRITE ${webview2_shim}/EventToken.h.tmp "#pragma once\n#include <eventtoken.h>\n")
file(COPY_FILE ${webview2_shim}/EventToken.h.tmp ${webview2_shim}/EventToken.h ONLY_IF_DIFFERENT)

add_library(vantrel_webview2 INTERFACE)
target_include_directories(vantrel_webview2 SYSTEM INTERFACE
  ${webview2_native}/include ${webview2_shim})
# The code that calls the loader links neither form: each executable picks one.
set(VANTREL_WEBVIEW2_LOADER_STATIC ${webview2_native}/x64/WebView2LoaderStatic.lib)
add_library(vantrel_webview2_loader_dll INTERFACE)
target_link_libraries(vantrel_webview2_loader_dll INTERFACE
  ${webview2_native}/x64/WebView2Loader.dll.lib)
set(VANTREL_WEBVIEW2_LOADER_DLL ${webview2_native}/x64/WebView2Loader.dll)
set(VANTREL_WEBVIEW2_INCLUDE_DIR ${webview2_native}/include)
