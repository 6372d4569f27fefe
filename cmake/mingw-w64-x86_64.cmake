# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain (the
# "posix" thread model, so that std::thread and friends link statically).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QBS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QBS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QBS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QBS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QBS_MINGW_PREFIX})
# Programs come from the build machine; headers and libraries only from the
# Windows sysroot, never from the host's /usr/include or /usr/lib.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
