# The program's Windows installer, built by wixl (msitools) from packaging/windows/vantrel.wxs.
#
#   vantrel_msi(<output> <version>)
#
# Adds the custom command that writes the installer to <output>, with <version> as its product
# version; every other value comes from the identity (cmake/Identity.cmake). The shipped installer
# has VANTREL_VERSION; tests build others from the same source to upgrade to.

include_guard(GLOBAL)

find_program(VANTREL_WIXL wixl REQUIRED)

function(vantrel_msi output version)
  # Windows Installer compares the first three fields, each a number: 255.255.65535 at most.
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" OR CMAKE_MATCH_1 GREATER 255
     OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
    message(FATAL_ERROR "An installer's version must be MAJOR.MINOR.BUILD with MAJOR and MINOR at "
      "most 255 and BUILD at most 65535, not \"${version}\"")
  endif()
  set(source ${PROJECT_SOURCE_DIR}/packaging/windows/vantrel.wxs)
  set(icon ${PROJECT_SOURCE_DIR}/icons/icon.ico)
  # wixl 0.101 finds the files it packs only by paths relative to its working folder.
  file(RELATIVE_PATH icon_path ${CMAKE_BINARY_DIR} ${icon})
  set(program_path "$<PATH:RELATIVE_PATH,$<TARGET_FILE:vantrel-desktop>,${CMAKE_BINARY_DIR}>")
  add_custom_command(OUTPUT ${output}
    COMMAND ${VANTREL_WIXL} --arch x64
      --define "ProductName=${VANTREL_PRODUCT_NAME}" --define "Publisher=${VANTREL_PUBLISHER}"
      --define "Version=${version}" --define "Description=${VANTREL_DESCRIPTION}"
      --define "ProgramFile=${program_path}" --define "IconFile=${icon_path}"
      --output ${output} ${source}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${source} ${icon} vantrel-desktop
    COMMENT "Building the installer ${output}"
    VERBATIM)
endfunction()
