# Cross build for 64-bit Windows: mingw-w64's g++ (posix threads, for std::thread) compiles, and
# lld links through clang's mingw driver. GNU ld cannot write the header we ship (it always sets
# file characteristics beyond executable + large-address aware, and cannot leave the checksum 0);
# lld writes every field as asked.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# g++ ignores -fuse-ld=lld for this target, so the link step runs clang++ instead, pointed at the
# same mingw runtime libraries the compiler was built with. CMake's Windows-GNU platform files set
# the link rules after this file, so the rules live in an override file read after them.
set(MINGW_GCC_LIBRARIES /usr/lib/gcc/${MINGW_TRIPLE}/12-posix)
set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw64-link.cmake)

# Code size, for a program that ships as one executable with its runtimes inside (the build type's
# -Oz is set in toolchain-mingw64-link.cmake):
# - no section per function or object: lld collects only COMDAT sections, which g++ makes of
#   inline functions and templates anyway, and keeps every other section; a section per function
#   only added the assembler's padding after each one;
# - -fno-declone-ctor-dtor: at -Os and -Oz g++ otherwise gives every object its own local copy of
#   a constructor's or destructor's body, where COMDAT functions are linked once;
# - -fno-ipa-sra: the copies of a function with a reduced signature that it makes are local to each
#   object, so the same library function (basic_string's _M_create, say) ended up many times;
# - -fno-rtti: nothing asks for a type at run time (no dynamic_cast, no typeid); thrown exceptions
#   still carry their types, which g++ emits for them regardless;
# - -fno-ident: no compiler version string in every object.
set(CMAKE_CXX_FLAGS_INIT "-fno-declone-ctor-dtor -fno-ipa-sra -fno-rtti -fno-ident")

# The C++ runtime goes into the executable, so that it imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Headers and libraries of the target come from the mingw-w64 tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the Windows programs under Wine.
find_program(VANTREL_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VANTREL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_WINE64})
endif()
