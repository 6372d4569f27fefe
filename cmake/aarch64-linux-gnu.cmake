# Cross-compiles for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DQBS_LIBYAML_DIR=DIR -DQBS_TESTS=OFF
# (scripts/build_arm64.sh does this). The tool is linked statically as on
# x64; libyaml is compiled from source (cmake/libyaml_source.cmake), since the
# build machine's libyaml is for x64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QBS_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QBS_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QBS_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QBS_CROSS_PREFIX})
# Programs come from the build machine; headers and libraries only from the
# cross sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
