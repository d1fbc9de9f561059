# Warnings on our own targets only; third-party headers come in as SYSTEM includes. They are
# errors in the presets we develop and test with (VANTREL_WARNINGS_AS_ERRORS), and only warnings
# in a plain build, where a newer or older compiler may warn about things we have not seen.
option(VANTREL_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" OFF)

function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
    # Designated initializers name only the members that differ from their defaults.
    -Wno-missing-field-initializers)
  if(VANTREL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
