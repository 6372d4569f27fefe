# libyaml compiled from Debian's source package into a static library
# `qbs_yaml`, for builds that must not take it from the build machine: the
# Windows build (cmake/windows.cmake) and the Linux cross builds
# (cmake/aarch64-linux-gnu.cmake).

# Configuring never fetches anything: the build scripts run
# scripts/fetch_libyaml.sh first and pass the unpacked tree here.
set(QBS_LIBYAML_DIR "" CACHE PATH "Unpacked libyaml source tree (scripts/fetch_libyaml.sh)")
if(NOT EXISTS "${QBS_LIBYAML_DIR}/include/yaml.h")
  message(FATAL_ERROR "QBS_LIBYAML_DIR must name an unpacked libyaml source tree; "
                      "run scripts/fetch_libyaml.sh DIR (or scripts/build_windows.sh, scripts/build_arm64.sh)")
endif()

# libyaml's version numbers, as its own build defines them.
file(STRINGS ${QBS_LIBYAML_DIR}/CMakeLists.txt yaml_version_lines
     REGEX "^set \\(YAML_VERSION_(MAJOR|MINOR|PATCH) [0-9]+\\)")
foreach(line ${yaml_version_lines})
  string(REGEX REPLACE "^set \\(YAML_VERSION_([A-Z]+) ([0-9]+)\\)" "\\1;\\2" pair "${line}")
  list(GET pair 0 part)
  list(GET pair 1 number)
  set(yaml_${part} ${number})
endforeach()
if(NOT DEFINED yaml_MAJOR OR NOT DEFINED yaml_MINOR OR NOT DEFINED yaml_PATCH)
  message(FATAL_ERROR "no libyaml version found in ${QBS_LIBYAML_DIR}/CMakeLists.txt")
endif()

file(GLOB QBS_LIBYAML_SOURCES ${QBS_LIBYAML_DIR}/src/*.c)
add_library(qbs_yaml STATIC ${QBS_LIBYAML_SOURCES})
target_include_directories(qbs_yaml PUBLIC ${QBS_LIBYAML_DIR}/include)
target_compile_definitions(qbs_yaml
  PUBLIC YAML_DECLARE_STATIC
  PRIVATE YAML_VERSION_MAJOR=${yaml_MAJOR} YAML_VERSION_MINOR=${yaml_MINOR}
          YAML_VERSION_PATCH=${yaml_PATCH}
          YAML_VERSION_STRING="${yaml_MAJOR}.${yaml_MINOR}.${yaml_PATCH}")
# Third-party code: its warnings are not ours to fix.
target_compile_options(qbs_yaml PRIVATE -w)
# The name the rest of the build links against on every system.
add_library(PkgConfig::YAML ALIAS qbs_yaml)
