# The tool's version, from version.yaml. Written by scripts/stamp_version.sh
# with the built tool (-e ino); change version.yaml, not this file.
set(QBS_VERSION 0.1.0)
