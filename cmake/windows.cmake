# Windows build settings, included by the top-level CMakeLists.txt when the
# target system is Windows (normally cross-compiled with
# cmake/mingw-w64-x86_64.cmake). The tool is linked statically, so that the
# .exe runs without any DLL beside it, and libyaml is compiled from Debian's
# source package (see scripts/fetch_libyaml.sh), never taken from the host.

# The test programs are built and run on the Linux side only.
set(QBS_TESTS OFF CACHE BOOL "Build the unit and end-to-end tests" FORCE)

# The C and C++ runtimes and the thread library go into the .exe.
add_link_options(-static -static-libgcc -static-libstdc++)

# libyaml compiled from its source tree (scripts/fetch_libyaml.sh).
include(${CMAKE_CURRENT_LIST_DIR}/libyaml_source.cmake)

# System library of the platform layer (access rules of replaced files).
link_libraries(advapi32)
