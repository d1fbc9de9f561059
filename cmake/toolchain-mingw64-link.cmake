# Link rules of the mingw-w64 cross build (see toolchain-mingw64.cmake): clang++'s mingw driver
# with lld, on the runtime libraries of the mingw g++ that compiled the objects; -pthread links
# winpthreads, on which that libstdc++ builds std::thread.
set(CMAKE_CXX_LINK_EXECUTABLE
  "clang++ --target=${MINGW_TRIPLE} -fuse-ld=lld -pthread -L${MINGW_GCC_LIBRARIES} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_SHARED_LIBRARY
  "clang++ --target=${MINGW_TRIPLE} -fuse-ld=lld -pthread -L${MINGW_GCC_LIBRARIES} <LANGUAGE_COMPILE_FLAGS> <LINK_FLAGS> <CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS> -o <TARGET> -Wl,--out-implib,<TARGET_IMPLIB> <OBJECTS> <LINK_LIBRARIES>")
