# Rules of the mingw-w64 cross build (see toolchain-mingw64.cmake) that CMake's platform files
# would otherwise set after the toolchain file.
#
# MinSizeRel, the Windows preset's build type, at g++'s -Oz rather than -Os.
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Oz -DNDEBUG")

# Link rules: clang++'s mingw driver with lld, on the runtime libraries of the mingw g++ that
# compiled the objects; -pthread links winpthreads, on which that libstdc++ builds std::thread.
# The compile flags stay off these lines: they are g++'s, and clang does not know all of them.
set(CMAKE_CXX_LINK_EXECUTABLE
  "clang++ --target=${MINGW_TRIPLE} -fuse-ld=lld -pthread -L${MINGW_GCC_LIBRARIES} <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY
  "clang++ --target=${MINGW_TRIPLE} -fuse-ld=lld -pthread -L${MINGW_GCC_LIBRARIES} <LINK_FLAGS> <CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS> -o <TARGET> -Wl,--out-implib,<TARGET_IMPLIB> <OBJECTS> <LINK_LIBRARIES>")
