# The program's Windows installer, built by wixl (msitools) from packaging/windows/vantrel.wxs.
#
#   vantrel_msi(<output> <version> [<program.exe>])
#
# Adds the custom command that writes the installer to <output>, with <version> as its product
# version, packing the built program or <program.exe> (the signed copy, packaging/windows); every
# other value comes from the identity (cmake/Identity.cmake) and VANTREL_APP_URL. The shipped
# installer has VANTREL_VERSION; tests build others from the same source to upgrade to.

include_guard(GLOBAL)

find_program(VANTREL_WIXL wixl REQUIRED)
find_program(VANTREL_MSIBUILD msibuild REQUIRED)

function(vantrel_msi output version)
  # Windows Installer compares the first three fields, each a number: 255.255.65535 at most.
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" OR CMAKE_MATCH_1 GREATER 255
     OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
    message(FATAL_ERROR "An installer's version must be MAJOR.MINOR.BUILD with MAJOR and MINOR at "
      "most 255 and BUILD at most 65535, not \"${version}\"")
  endif()
  set(source ${PROJECT_SOURCE_DIR}/packaging/windows/vantrel.wxs)
  set(icon ${PROJECT_SOURCE_DIR}/icons/icon.ico)
  set(script ${PROJECT_SOURCE_DIR}/cmake/BuildMsi.cmake)
  # The program packed: the built one, or the one that ARGV2 names (the signed copy).
  if(ARGC GREATER 2)
    set(program ${ARGV2})
    set(program_dependency ${ARGV2})
  else()
    set(program $<TARGET_FILE:vantrel-desktop>)
    set(program_dependency vantrel-desktop)
  endif()
  # wixl 0.101 finds the files it packs only by paths relative to its working folder.
  file(RELATIVE_PATH icon_path ${CMAKE_BINARY_DIR} ${icon})
  set(program_path "$<PATH:RELATIVE_PATH,${program},${CMAKE_BINARY_DIR}>")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DWIXL=${VANTREL_WIXL} -DMSIBUILD=${VANTREL_MSIBUILD}
      -DSOURCE=${source} -DOUTPUT=${output} -DPROGRAM=${program_path} -DICON=${icon_path}
      "-DPRODUCT_NAME=${VANTREL_PRODUCT_NAME}" "-DPUBLISHER=${VANTREL_PUBLISHER}"
      -DVERSION=${version} "-DDESCRIPTION=${VANTREL_DESCRIPTION}" -DAPP_URL=${VANTREL_APP_URL}
      -P ${script}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${source} ${icon} ${script} ${program_dependency}
    COMMENT "Building the installer ${output}"
    VERBATIM)
endfunction()
