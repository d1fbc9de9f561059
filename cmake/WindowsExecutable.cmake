# Header settings of the Windows executables (the program and the test programs built like it).
#
#   vantrel_windows_executable(<target>)
#
# GUI subsystem for Windows 6.0, terminal-server aware (address-space randomisation, high-entropy
# addresses and no-execute are lld's defaults), 1 MiB stack and heap reservations, no checksum, no
# time stamp and no build folder (the output is reproducible), and a CodeView entry that names the
# program database by file name alone: the target's name with "-" written as "_". The linked file
# is stripped in place (symbols and the DWARF sections the static runtime brings) by llvm-strip,
# which keeps every header field and the CodeView entry. Nothing is copied beside it: the shipped
# program carries the WebView2 loader inside (src/CMakeLists.txt).

include_guard(GLOBAL)

function(vantrel_windows_executable target)
  string(REPLACE "-" "_" pdb_name "${target}.pdb")
  target_link_options(${target} PRIVATE
    LINKER:--subsystem,windows:6.0
    LINKER:--major-os-version,6
    LINKER:--minor-os-version,0
    LINKER:--tsaware
    LINKER:--stack,0x100000
    LINKER:--heap,0x100000
    LINKER:--no-insert-timestamp
    LINKER:--pdb=${pdb_name}
    LINKER:-Xlink=-pdbaltpath:${pdb_name}
    # The program database records the folder it was linked in, and lld derives the CodeView
    # entry's GUID from it: one fixed folder keeps that GUID, and so the executable, the same
    # wherever it is built.
    LINKER:-Xlink=-pdbsourcepath:/)
  find_program(VANTREL_LLVM_STRIP NAMES llvm-strip llvm-strip-14 REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VANTREL_LLVM_STRIP} --strip-all $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
