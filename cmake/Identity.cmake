# The application's identity as config/include/vantrel/identity.hpp defines it, for the build files
# that need it outside C++ (the project's version, the Windows resources, the installers):
#
#   VANTREL_PRODUCT_NAME, VANTREL_PUBLISHER, VANTREL_VERSION, VANTREL_IDENTIFIER,
#   VANTREL_DESCRIPTION, VANTREL_PACKAGE_NAME      the header's string macros, unquoted
#   VANTREL_VERSION_MAJOR, _MINOR, _PATCH          the numbers of the semantic version
#
# Needs no project, so that the project can take its version from here.

include_guard(GLOBAL)

set(identity_header ${CMAKE_CURRENT_LIST_DIR}/../config/include/vantrel/identity.hpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${identity_header})

file(STRINGS ${identity_header} identity_defines REGEX "^#define VANTREL_[A-Z_]+ \"[^\"\\\\]*\"$")
foreach(define IN LISTS identity_defines)
  string(REGEX MATCH "^#define (VANTREL_[A-Z_]+) \"(.*)\"$" _ "${define}")
  set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
foreach(name IN ITEMS PRODUCT_NAME PUBLISHER VERSION IDENTIFIER DESCRIPTION PACKAGE_NAME)
  if(NOT VANTREL_${name})
    message(FATAL_ERROR "${identity_header} defines no VANTREL_${name} as a plain string literal")
  endif()
endforeach()

# Semantic Versioning 2.0.0: numbers without leading zeros, then an optional pre-release and build.
if(NOT VANTREL_VERSION MATCHES
   "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "VANTREL_VERSION \"${VANTREL_VERSION}\" is not a semantic version")
endif()
set(VANTREL_VERSION_MAJOR ${CMAKE_MATCH_1})
set(VANTREL_VERSION_MINOR ${CMAKE_MATCH_2})
set(VANTREL_VERSION_PATCH ${CMAKE_MATCH_3})
