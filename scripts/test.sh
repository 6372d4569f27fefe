#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test:
#  1. the unit and end-to-end tests (ctest) and the conformance cases on build/,
#     and MSBuild evaluating the project fixtures stamped by build/ (skipped
#     when dotnet is missing, a failure then under CI=true)
#  2. the same again under AddressSanitizer and UndefinedBehaviorSanitizer
#  3. the unit and end-to-end tests under ThreadSanitizer (the tests that
#     run the tool in parallel)
#  4. clang-tidy with the project's .clang-tidy on src/: no warning allowed
#  5. every fuzz target, built with clang, for QBS_FUZZ_SECONDS seconds each
#     (default 30 under CI, 0 = skip elsewhere); a failing target's whole
#     log is printed, a passing one's last lines
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
cases=(version_file.json command_line.json json_targets.json line_targets.json xml_target.json)
fuzz_seconds=${QBS_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 30 || echo 0)}

"$root/scripts/setup.sh"
cd "$root"

conformance() {
  local bin=$1
  if [ -f "$shared/conformance/run.py" ]; then
    python3 "$shared/conformance/run.py" --bin "$bin" \
      "${cases[@]/#/$shared/conformance/cases/}"
  elif [ "${CI:-}" = true ]; then
    echo "conformance: $shared/conformance not found; CI must run the cases" >&2
    return 1
  else
    echo "conformance: $shared/conformance not found, skipped"
  fi
}

echo "== build (warnings as errors)"
scripts/build.sh build
echo "== unit and end-to-end tests"
(cd build && ctest --output-on-failure)
echo "== conformance cases"
conformance build/quillbrookstamp
echo "== MSBuild loads the stamped project files"
python3 scripts/msbuild_check.py --bin build/quillbrookstamp

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DQBS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure)
conformance build-asan/quillbrookstamp

# --- ThreadSanitizer and clang-tidy ----------------------------------------
stage_start=$SECONDS
echo "== ThreadSanitizer: unit and end-to-end tests"
scripts/build.sh build-tsan -DQBS_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure)
echo "-- ThreadSanitizer: $((SECONDS - stage_start)) s"
stage_start=$SECONDS
echo "== clang-tidy on src/"
scripts/tidy.sh build-tidy
echo "-- clang-tidy: $((SECONDS - stage_start)) s"
# ---------------------------------------------------------------------------

if [ "$fuzz_seconds" -gt 0 ]; then
  stage_start=$SECONDS
  echo "== fuzz targets, $fuzz_seconds s each"
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DQBS_FUZZ=ON -DQBS_SANITIZE=ON \
    -DQBS_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  for target in build-fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    corpus=$(mktemp -d)
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    echo "-- $name"
    log=build-fuzz/$name.log
    # A crash's stack is in the whole log, and its input is kept beside it.
    if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
      tail -n 3 "$log"
    else
      cat "$log"
      rm -rf "$corpus"
      echo "fuzz target $name failed (log: $log)" >&2
      exit 1
    fi
    rm -rf "$corpus"
  done
  echo "-- fuzz targets: $((SECONDS - stage_start)) s"
fi
echo "== all tests passed"
