#!/usr/bin/env bash
# Runs the conformance cases against build-windows/quillbrookstamp.exe under
# wine, then the Windows-only cases of tests/windows/cases.json.
#   scripts/test_windows.sh            (after scripts/build_windows.sh)
#
# Cases that need a POSIX-only means are left out here (see skip_reason
# below); the Linux suite runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shared=${QBS_SHARED:-$(cd "$root/.." && pwd)/shared}
exe="$root/build-windows/quillbrookstamp.exe"
wine=${QBS_WINE:-/usr/lib/wine/wine64}
wineserver=${QBS_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$exe" ] || { echo "test_windows: $exe not built (scripts/build_windows.sh)" >&2; exit 1; }

# A private wine configuration in the build directory, made once. No wine
# add-ons are wanted (they would be downloaded); no debug chatter on stderr.
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== wine: creating $WINEPREFIX"
  # Wine's own set-up has once been seen to stop half way (status 53, an
  # empty system32); a second try from scratch is all it needs.
  if ! "$wine" wineboot --init >/dev/null 2>&1; then
    echo "wine: creating the configuration failed; trying once more" >&2
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
  fi
fi
# One persistent wine server for the whole run: a server that stops when
# idle makes every case start it again with wine's services, several seconds
# each. A server left from the set-up above (or an earlier run) is stopped
# first, since it would not stay.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# The first program of a session also starts wine's own services; that takes
# long enough to hit the runner's time limit per case, so it happens here.
"$wine" "$exe" --help >/dev/null 2>&1 || true

work=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
python3 - "$shared/conformance/cases" "$work" <<'PY'
import json, os, sys
src, dst = sys.argv[1], sys.argv[2]

def skip_reason(case):
    # Running as another user: wine refuses a configuration directory owned
    # by someone else, and Windows has no file mode that denies the owner
    # reading. The read-only attribute (the "chmod 444" cases) is covered by
    # tests/windows/cases.json.
    if case.get('as_nobody'):
        return 'runs as another user'
    if 'fsize_limit' in case:
        return 'needs a POSIX file size limit'
    return None

for name in sorted(os.listdir(src)):
    if not name.endswith('.json'):
        continue
    with open(os.path.join(src, name), encoding='utf-8') as fh:
        cases = json.load(fh)
    kept = []
    for c in cases:
        why = skip_reason(c)
        if why:
            print('skipped under wine (%s): %s' % (why, c['name']))
        else:
            kept.append(c)
    with open(os.path.join(dst, name), 'w', encoding='utf-8') as fh:
        json.dump(kept, fh, ensure_ascii=False)
PY

# Every run goes through this wrapper, which notes each one that ended with
# a failure status without a byte on standard output, with what it wrote on
# standard error. The tool always prints before it can fail (its first line
# is the version or the version file's error), so such a run never got to
# the tool's own code: wine itself did not start it (seen once in CI under
# load, not reproducible). Only such runs are tried again, once, and said.
wrapper="$work/wine-run"
failures="$work/wine-failures.log"
cat > "$wrapper" <<EOF
#!/usr/bin/env bash
out=\$(mktemp) err=\$(mktemp)
"$wine" "\$@" >"\$out" 2>"\$err"; rc=\$?
cat "\$out"; cat "\$err" >&2
if [ \$rc -ne 0 ] && [ ! -s "\$out" ] && ! grep -q "fatal error" "\$err"; then
  { echo "exit \$rc, no output: \$*"; cat "\$err"; } >> "$failures"
fi
rm -f "\$out" "\$err"
exit \$rc
EOF
chmod +x "$wrapper"

# Runs the conformance runner on the case files given; a case that failed
# while some run printed nothing (wine did not start it) is run once more by
# itself, and only then may the stage pass.
run_cases() {
  local report="$work/report.txt" name again=0
  : > "$failures"
  if python3 "$shared/conformance/run.py" --wrapper "$wrapper" --bin "$exe" "$@" > "$report"; then
    cat "$report"
    return 0
  fi
  cat "$report"
  [ -s "$failures" ] || return 1
  echo "-- runs that wine did not start:"
  cat "$failures"
  while IFS= read -r name; do
    echo "-- once more: $name"
    python3 "$shared/conformance/run.py" --wrapper "$wine" --bin "$exe" --filter "$name" "$@" \
      | tail -n 1 | grep -q '^[1-9][0-9]* passed, 0 failed' || again=1
  done < <(sed -n 's/^FAIL \(.*\) \[[^]]*\]$/\1/p' "$report")
  return $again
}

echo "== conformance cases under wine"
run_cases "$work"/*.json
echo "== Windows cases under wine"
run_cases "$root/tests/windows/cases.json"

echo "== runs take turns under wine"
# Parallel runs of --inc in one directory count every increment, and a
# temporary file that a killed run left beside the version file is removed
# by the next run.
turns=$(mktemp -d)
printf 'major: 1\nminor: 2\npatch: 0\n' > "$turns/version.yaml"
printf 'partial' > "$turns/.version.yaml.qbs-abc123.qbs-tmp"
printf 'notes' > "$turns/.version.yaml.qbs-backup"
(
  cd "$turns"
  for _ in $(seq 10); do "$wine" "$exe" --inc >/dev/null 2>&1 & done
  wait
)
expected=$'major: 1\nminor: 2\npatch: 10\nprerelease: ""'
if [ "$(cat "$turns/version.yaml")" != "$expected" ]; then
  echo "FAIL: 10 parallel runs under wine left:"; cat "$turns/version.yaml"; exit 1
fi
if [ -e "$turns/.version.yaml.qbs-abc123.qbs-tmp" ]; then
  echo "FAIL: a leftover temporary file was not removed"; exit 1
fi
if [ ! -e "$turns/.version.yaml.qbs-backup" ]; then
  echo "FAIL: the cleaner removed a file a person named"; exit 1
fi
rm -rf "$turns"
echo "runs take turns: 3 passed, 0 failed"

echo "== a replaced file keeps its attributes under wine"
# An existing file is replaced with ReplaceFileW: its attributes (here the
# system attribute) stay.
kept=$(mktemp -d)
printf 'major: 1\nminor: 2\npatch: 3\n' > "$kept/version.yaml"
printf '{"version":"0.0.1"}' > "$kept/package.json"
(
  cd "$kept"
  "$wine" cmd /c attrib +s package.json >/dev/null 2>&1
  "$wine" "$exe" -e npm -f package.json >/dev/null 2>&1
)
shown=$(cd "$kept" && "$wine" cmd /c attrib package.json 2>/dev/null | tr -d '\r')
if [ "$(cat "$kept/package.json")" != '{"version":"1.2.3"}' ] || [[ "${shown%%Z:*}" != *S* ]]; then
  echo "FAIL: package.json after the stamp: $(cat "$kept/package.json"), attributes: $shown"; exit 1
fi
rm -rf "$kept"
echo "attributes kept: 1 passed, 0 failed"
