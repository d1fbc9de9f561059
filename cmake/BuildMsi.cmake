# Builds one installer: wixl on packaging/windows/vantrel.wxs, then the few table entries that
# wixl 0.101 cannot write. Run by the custom command of vantrel_msi (cmake/WindowsInstaller.cmake):
#
#   cmake -DWIXL=... -DMSIBUILD=... -DSOURCE=<vantrel.wxs> -DOUTPUT=<installer.msi>
#         -DPROGRAM=<vantrel-desktop.exe> -DICON=<icon.ico> -DPRODUCT_NAME=... -DPUBLISHER=...
#         -DVERSION=... -DDESCRIPTION=... -DAPP_URL=... -P BuildMsi.cmake
#
# Runs in the folder that PROGRAM and ICON are relative to: wixl finds the files it packs only by
# paths relative to its working folder.

foreach(name IN ITEMS WIXL MSIBUILD SOURCE OUTPUT PROGRAM ICON PRODUCT_NAME PUBLISHER VERSION
                      DESCRIPTION APP_URL)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "BuildMsi.cmake needs -D${name}=...")
  endif()
endforeach()

# What the installation takes, in KiB as the Installed apps entry counts it: the program, rounded
# up.
file(SIZE ${PROGRAM} program_size)
math(EXPR estimated_size "(${program_size} + 1023) / 1024")

file(REMOVE ${OUTPUT})
execute_process(
  COMMAND ${WIXL} --arch x64
    --define "ProductName=${PRODUCT_NAME}" --define "Publisher=${PUBLISHER}"
    --define "Version=${VERSION}" --define "Description=${DESCRIPTION}"
    --define "AppUrl=${APP_URL}" --define "EstimatedSize=${estimated_size}"
    --define "ProgramFile=${PROGRAM}" --define "IconFile=${ICON}"
    --output ${OUTPUT} ${SOURCE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status})")
endif()

# What wixl 0.101 leaves out or writes wrongly:
# - component conditions (it rejects <Condition> in <Component>): the shared per-user Programs
#   folder's component is installed per user only;
# - HKMU, which it writes as root 4 instead of -1 (HKCU per user, HKLM per machine);
# - launch conditions of its own (it rejects <Condition> in <Product>): only ALLUSERS unset or 1;
# - the estimated size under Wine, whose RegisterProduct writes EstimatedSize 0 (Windows computes
#   it itself): the package writes the value into its own Installed apps entry after
#   RegisterProduct, and removes it with the rest on uninstall.
set(launch_condition_message "[ProductName] installs for the current user (ALLUSERS unset) or \
for all users of this computer (ALLUSERS=1), not with ALLUSERS=[ALLUSERS].")
execute_process(
  COMMAND ${MSIBUILD} ${OUTPUT}
    -q "UPDATE `Component` SET `Condition` = 'NOT ALLUSERS' WHERE `Component` = 'UserProgramsFolder'"
    -q "UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4"
    -q "INSERT INTO `LaunchCondition` (`Condition`, `Description`) VALUES ('Installed OR NOT ALLUSERS OR ALLUSERS = 1', '${launch_condition_message}')"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed (${status})")
endif()
