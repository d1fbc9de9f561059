# nlohmann-json for the Windows cross build. The library is header-only, so the host's Debian
# package serves; but its own config names /usr/include, which would put the host's C library
# headers in front of mingw-w64's. This config exposes the nlohmann/ directory alone.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(nlohmann_json_headers ${CMAKE_BINARY_DIR}/host-headers/nlohmann_json)
  if(NOT EXISTS ${nlohmann_json_headers}/nlohmann)
    file(MAKE_DIRECTORY ${nlohmann_json_headers})
    file(CREATE_LINK /usr/include/nlohmann ${nlohmann_json_headers}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  # JSON_NO_IO: no stream operators, which would pull the C++ stream and locale machinery into
  # the executable; the shell only parses from and dumps to strings.
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_headers}
    INTERFACE_COMPILE_DEFINITIONS JSON_NO_IO)
endif()
