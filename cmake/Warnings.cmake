# Warnings as errors on our own targets only; third-party headers come in as SYSTEM includes.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough -Werror
    # Designated initializers name only the members that differ from their defaults.
    -Wno-missing-field-initializers)
endfunction()
