#!/usr/bin/env bash
# Builds every package from a clean clone of the committed tree
# (scripts/build_packages.sh) and installs each with its own client from a
# folder on this machine; no registry is asked for our packages:
#   - the .NET tool: `dotnet tool install --tool-path` and the local tool
#     manifest (install, restore, `dotnet tool run`) from a folder feed, with
#     a nuget.config that clears every other source; the installed command
#     stamps a new console project, whose built assembly must carry the
#     stamped version;
#   - npm: the packed tarballs installed into new projects with the registry
#     pointed at a closed port; `npx quillbrookstamp` stamps package.json;
#     the node launcher (installed without scripts) passes arguments, output,
#     exit status and signals through;
#   - the amd64 .deb installed with apt (tool and manual page on PATH), then
#     removed; the arm64 .deb's layout, its tool run under qemu;
#   - the win-x64 .NET package, the npm win32-x64 package and the .zip: their
#     layout, and the .exe inside run under wine;
#   - every binary in every package is stripped.
#   scripts/test_packages.sh
# Ends with "N passed, N failed".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup_windows.sh"
"$root/scripts/setup_arm64.sh"
. "$root/scripts/install_missing.sh"
install_missing test_packages --no-recommends file man-db util-linux

work=$(mktemp -d /tmp/qbs-packages.XXXXXX)
wine=${QBS_WINE:-/usr/lib/wine/wine64}
wineserver=${QBS_WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
ok() { echo "ok   $1"; passed=$((passed + 1)); }
bad() { echo "FAIL $1"; failed=$((failed + 1)); }
# check NAME COMMAND...: passes when the command succeeds.
check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then ok "$name"; else bad "$name"; sed 's/^/  /' "$work/check.log"; fi
}
# same NAME EXPECTED ACTUAL
same() {
  if [ "$2" = "$3" ]; then ok "$1"; else bad "$1"; echo "  expected: $2"; echo "  actual:   $3"; fi
}
patch_of() { sed -n 's/^patch: //p' "$1/version.yaml"; }

echo "== packages from a clean clone"
git clone -q "$root" "$work/src"
# libyaml's source, when the Windows build here has fetched it already.
if [ -d "$root/build-windows/libyaml" ]; then
  mkdir -p "$work/src/build-windows"
  cp -r "$root/build-windows/libyaml" "$work/src/build-windows/libyaml"
fi
start=$(date +%s)
if ! (cd "$work/src" && scripts/build_packages.sh) >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "test_packages: scripts/build_packages.sh failed" >&2
  exit 1
fi
grep '^package:' "$work/build.log"
echo "(built in $(($(date +%s) - start)) s)"
pkgs=$work/src/build-packages
tool=$work/src/build-release/quillbrookstamp
(cd "$work/src" && "$tool" -e go -f "$work/version.json" >/dev/null)
version=$(python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); print("%d.%d.%d" % (v["Major"], v["Minor"], v["Patch"]) + ("-" + v["Special"] if v["Special"] else ""))' "$work/version.json")
echo "version (version.yaml): $version"

echo "== package layouts"
python3 - "$pkgs" "$version" >"$work/layout.txt" <<'PY' || true
import io, json, os, sys, tarfile, zipfile
pkgs, version = sys.argv[1], sys.argv[2]
failures = 0
def result(name, good, why=''):
    global failures
    print(('ok   ' if good else 'FAIL ') + name + ('' if good else ': ' + why))
    failures += not good

def nupkg(name, expected):
    path = os.path.join(pkgs, name)
    with zipfile.ZipFile(path) as z:
        names = sorted(z.namelist())
        result(name + ' holds ' + ', '.join(expected), names == sorted(expected), repr(names))
        return {n: z.read(n) for n in names}

tfm = 'tools/net10.0/'
common = ['LICENSE', 'README.md']
files = nupkg(f'quillbrookstamp.{version}.nupkg',
              ['quillbrookstamp.nuspec', tfm + 'any/DotnetToolSettings.xml'] + common)
spec = files['quillbrookstamp.nuspec'].decode()
result('pointer nuspec: version, DotnetTool, licence, readme',
       f'<version>{version}</version>' in spec and 'name="DotnetTool"' in spec
       and '<license type="file">LICENSE</license>' in spec and '<readme>README.md</readme>' in spec, spec)
settings = files[tfm + 'any/DotnetToolSettings.xml'].decode()
result('pointer settings name every RID package',
       all(f'RuntimeIdentifier="{r}" Id="quillbrookstamp.{r}"' in settings
           for r in ('linux-x64', 'linux-arm64', 'win-x64')), settings)
for rid, exe in (('linux-x64', 'quillbrookstamp'), ('linux-arm64', 'quillbrookstamp'),
                 ('win-x64', 'quillbrookstamp.exe')):
    files = nupkg(f'quillbrookstamp.{rid}.{version}.nupkg',
                  [f'quillbrookstamp.{rid}.nuspec', f'{tfm}{rid}/DotnetToolSettings.xml',
                   f'{tfm}{rid}/{exe}'] + common)
    spec = files[f'quillbrookstamp.{rid}.nuspec'].decode()
    result(f'{rid} nuspec: version, DotnetToolRidPackage',
           f'<version>{version}</version>' in spec and 'name="DotnetToolRidPackage"' in spec, spec)
    settings = files[f'{tfm}{rid}/DotnetToolSettings.xml'].decode()
    result(f'{rid} settings: the binary as an executable command',
           f'<Command Name="quillbrookstamp" EntryPoint="{exe}" Runner="executable" />' in settings,
           settings)

def tgz(name, expected):
    with tarfile.open(os.path.join(pkgs, name)) as t:
        members = {m.name: m for m in t.getmembers()}
        result(name + ' holds ' + ', '.join(expected), sorted(members) == sorted(expected),
               repr(sorted(members)))
        manifest = json.load(t.extractfile('package/package.json'))
        result(name + ': version ' + version, manifest.get('version') == version,
               repr(manifest.get('version')))
        return manifest, members

platforms = (('linux-x64', 'linux', 'x64', 'bin/quillbrookstamp'),
             ('linux-arm64', 'linux', 'arm64', 'bin/quillbrookstamp'),
             ('win32-x64', 'win32', 'x64', 'quillbrookstamp.exe'))
for npm, os_, cpu, exe in platforms:
    manifest, members = tgz(f'quillbrookstamp-{npm}-{version}.tgz',
                            ['package/package.json', 'package/LICENSE', 'package/README.md',
                             'package/' + exe])
    result(f'@quillbrookstamp/{npm}: name, os, cpu',
           manifest.get('name') == f'@quillbrookstamp/{npm}' and manifest.get('os') == [os_]
           and manifest.get('cpu') == [cpu], repr(manifest))
    result(f'@quillbrookstamp/{npm}: {exe} is executable', members['package/' + exe].mode & 0o111 != 0,
           oct(members['package/' + exe].mode))
manifest, _ = tgz(f'quillbrookstamp-{version}.tgz',
                  ['package/package.json', 'package/LICENSE', 'package/README.md',
                   'package/install.js', 'package/bin/quillbrookstamp', 'package/lib/native.js'])
result('quillbrookstamp: bin, postinstall, optional platform packages at the same version',
       manifest.get('bin') == {'quillbrookstamp': 'bin/quillbrookstamp'}
       and manifest.get('scripts', {}).get('postinstall') == 'node install.js'
       and manifest.get('optionalDependencies') ==
           {f'@quillbrookstamp/{p[0]}': version for p in platforms}, repr(manifest))

with zipfile.ZipFile(os.path.join(pkgs, f'quillbrookstamp-{version.split("-")[0]}-win64.zip')) as z:
    top = f'quillbrookstamp-{version.split("-")[0]}-win64/'
    names = sorted(n for n in z.namelist() if not n.endswith('/'))
    result('win64.zip holds the .exe and the manual page',
           names == [top + 'quillbrookstamp.1', top + 'quillbrookstamp.exe'], repr(names))
sys.exit(failures)
PY
cat "$work/layout.txt"
passed=$((passed + $(grep -c '^ok ' "$work/layout.txt" || true)))
failed=$((failed + $(grep -c '^FAIL ' "$work/layout.txt" || true)))

# Every binary of every package, unpacked into one folder (the main npm
# package holds the node launcher only).
bins=$work/bins
mkdir -p "$bins"
for p in "$pkgs"/*.nupkg "$pkgs"/*-win64.zip; do
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "$p" "$bins/$(basename "$p")"
done
for p in "$pkgs"/*.tgz; do mkdir -p "$bins/$(basename "$p")" && tar -xzf "$p" -C "$bins/$(basename "$p")"; done
for p in "$pkgs"/*.deb; do dpkg-deb -x "$p" "$bins/$(basename "$p")"; done
elf_stripped() { file -L "$1" | grep -q 'statically linked.*, stripped$'; }
pe_stripped() { [ "$(x86_64-w64-mingw32-nm "$1" 2>&1)" = "x86_64-w64-mingw32-nm: $1: no symbols" ]; }
while IFS= read -r -d '' f; do
  case $f in
    *.exe) check "stripped: ${f#"$bins"/}" pe_stripped "$f" ;;
    *) check "stripped: ${f#"$bins"/}" elf_stripped "$f" ;;
  esac
done < <(find "$bins" -type f \( -name quillbrookstamp -o -name quillbrookstamp.exe \) \
           -not -path "$bins/quillbrookstamp-$version.tgz/*" -print0)

echo "== the .exe of the win-x64 .NET package and of the npm win32-x64 package, under wine"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
for exe in "$bins/quillbrookstamp.win-x64.$version.nupkg/tools/net10.0/win-x64/quillbrookstamp.exe" \
           "$bins/quillbrookstamp-win32-x64-$version.tgz/package/quillbrookstamp.exe"; do
  d=$(mktemp -d "$work/wine.XXXXXX")
  (cd "$d" && "$wine" "$exe" -i >"$d/out.txt" 2>&1) || true
  same "runs under wine: ${exe#"$bins"/}" 2 "$(patch_of "$d")"
done

echo "== the arm64 .deb's tool under qemu"
d=$(mktemp -d "$work/arm64.XXXXXX")
(cd "$d" && qemu-aarch64-static "$bins/quillbrookstamp_${version%%-*}_arm64.deb/usr/bin/quillbrookstamp" -i >/dev/null) || true
same "arm64 .deb tool bumps under qemu" 2 "$(patch_of "$d")"
check "arm64 .deb: Architecture arm64" \
  sh -c "dpkg-deb -f '$pkgs/quillbrookstamp_${version%%-*}_arm64.deb' Architecture | grep -qx arm64"

echo "== .NET tool from a folder feed"
if ! command -v dotnet >/dev/null; then
  if [ "${CI:-}" = true ]; then bad "dotnet not found; CI must test the .NET tool"; else echo "dotnet not found: skipped"; fi
else
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
  # Installed packages go to a private folder, never to the user's cache, so
  # a package of the same version built earlier is not taken instead.
  export NUGET_PACKAGES=$work/nuget-packages
  # The SDK's per-user state (its cache of where each local tool's command
  # is) in a private folder too: one left by an earlier run points into a
  # folder that is gone, and `dotnet tool run` then refuses the tool.
  export DOTNET_CLI_HOME=$work/dotnet-home
  cat >"$work/nuget.config" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <clear />
    <add key="quillbrookstamp-local" value="$pkgs" />
  </packageSources>
</configuration>
EOF
  # --version: the version just built, also when it is a prerelease (which
  # the SDK does not pick without being asked).
  check "dotnet tool install --tool-path" \
    dotnet tool install --tool-path "$work/dotnet-tools" --configfile "$work/nuget.config" \
      --version "$version" quillbrookstamp
  d=$(mktemp -d "$work/dotnet.XXXXXX")
  (cd "$d" && "$work/dotnet-tools/quillbrookstamp" -i >/dev/null) || true
  same "the --tool-path command bumps" 2 "$(patch_of "$d")"

  # The local manifest, as a CI job uses it, and a console project stamped
  # by the tool: its assembly must report the stamped version.
  p=$work/dotnet-project
  mkdir -p "$p"
  cp "$work/nuget.config" "$p/nuget.config"
  printf 'major: 2\nminor: 3\npatch: 4\nprerelease: ""\n' >"$p/version.yaml"
  check "dotnet new tool-manifest" sh -c "cd '$p' && dotnet new tool-manifest"
  check "dotnet tool install (local manifest)" \
    sh -c "cd '$p' && dotnet tool install --version '$version' quillbrookstamp"
  check "dotnet new console (offline)" sh -c "cd '$p' && dotnet new console -n app -o app --no-restore"
  sed -i 's|<OutputType>Exe</OutputType>|<OutputType>Exe</OutputType>\n    <Version>1.0.0</Version>|' "$p/app/app.csproj"
  cat >"$p/app/Program.cs" <<'EOF'
using System.Diagnostics;
using System.Reflection;

var assembly = typeof(Program).Assembly;
Console.WriteLine($"AssemblyVersion {assembly.GetName().Version}");
Console.WriteLine($"FileVersion {FileVersionInfo.GetVersionInfo(assembly.Location).FileVersion}");
Console.WriteLine($"ProductVersion {FileVersionInfo.GetVersionInfo(assembly.Location).ProductVersion}");
EOF
  check "dotnet tool run quillbrookstamp -- -i -e vs -f app/app.csproj" \
    sh -c "cd '$p' && dotnet tool run quillbrookstamp -- -i -e vs -f app/app.csproj"
  check "dotnet build (offline)" sh -c "cd '$p' && dotnet build app -o '$p/out'"
  same "the built assembly carries the stamped version" \
    "AssemblyVersion 2.3.5.0|FileVersion 2.3.5.0|ProductVersion 2.3.5" \
    "$( (cd "$p" && dotnet out/app.dll) 2>&1 | tr -d '\r' | paste -sd '|')"
  # A fresh checkout restores the tool from the manifest.
  r=$work/dotnet-restore
  mkdir -p "$r"
  cp "$p/nuget.config" "$p/dotnet-tools.json" "$r/"
  check "dotnet tool restore (fresh checkout)" \
    sh -c "cd '$r' && NUGET_PACKAGES='$work/nuget-restore' dotnet tool restore"
  (cd "$r" && NUGET_PACKAGES="$work/nuget-restore" dotnet tool run quillbrookstamp -- -i >/dev/null 2>&1) || true
  same "the restored tool bumps" 2 "$(patch_of "$r")"
fi

echo "== npm packages from the packed tarballs"
# The registry is a closed port: npm may take our packages only from the
# tarballs given.
npm_install() {
  (cd "$1" && shift && npm install --save-dev --no-audit --no-fund --offline \
    --registry=http://127.0.0.1:9/ --cache "$work/npm-cache" "$@" \
    "$pkgs/quillbrookstamp-$version.tgz" "$pkgs/quillbrookstamp-linux-x64-$version.tgz")
}
a=$work/npm-linked
mkdir -p "$a"
(cd "$a" && npm init -y >/dev/null)
printf 'major: 1\nminor: 0\npatch: 0\nprerelease: ""\n' >"$a/version.yaml"
check "npm install (with the postinstall)" npm_install "$a"
check "the postinstall put the native binary in place of the launcher" \
  sh -c "head -c 4 '$a/node_modules/.bin/quillbrookstamp' | grep -q ELF"
check "npx quillbrookstamp -i -e npm -f package.json" \
  sh -c "cd '$a' && npx --offline quillbrookstamp -i -e npm -f package.json"
same "npm pkg get version" '"1.0.1"' "$(cd "$a" && npm pkg get version)"

b=$work/npm-launcher
mkdir -p "$b"
(cd "$b" && npm init -y >/dev/null)
check "npm install --ignore-scripts (the node launcher stays)" npm_install "$b" --ignore-scripts
check "the bin is the node launcher" sh -c "head -c 2 '$b/node_modules/.bin/quillbrookstamp' | grep -q '#!'"
# The launcher and the bare tool, each found on PATH by its name, give the
# same bytes and status: a run that stamps, and a command-line error.
mkdir -p "$work/bare"
cp "$tool" "$work/bare/quillbrookstamp"
for args in "-i -p rc.1 -e npm -f package.json" "--no-such-option" "-e"; do
  for via in launcher bare; do
    d=$work/run-$via
    rm -rf "$d" && mkdir -p "$d"
    printf '{"name":"x","version":"1.0.0"}' >"$d/package.json"
    bindir=$work/bare
    [ $via = launcher ] && bindir=$b/node_modules/.bin
    # shellcheck disable=SC2086 # the arguments are split on purpose
    status=0
    (cd "$d" && PATH=$bindir:$PATH exec quillbrookstamp $args >"$work/$via.out" 2>"$work/$via.err") \
      || status=$?
    echo "$status" >"$work/$via.status"
    cat "$d/package.json" "$d/version.yaml" >"$work/$via.files" 2>/dev/null || true
  done
  check "launcher = bare tool (stdout, stderr, status, files): $args" \
    sh -c "cd '$work' && cmp launcher.out bare.out && cmp launcher.err bare.err && cmp launcher.status bare.status && cmp launcher.files bare.files"
done
# A signal sent to the launcher reaches the tool: the tool waits for the lock
# of the directory, the launcher gets SIGTERM, and both end.
d=$work/npm-signal
mkdir -p "$d"
printf 'major: 1\nminor: 0\npatch: 7\nprerelease: ""\n' >"$d/version.yaml"
python3 -c 'import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_EX)
print("locked", flush=True)
time.sleep(60)' "$d" >"$work/lock.out" &
holder=$!
for _ in $(seq 50); do grep -q locked "$work/lock.out" && break; sleep 0.1; done
(cd "$d" && exec "$b/node_modules/.bin/quillbrookstamp" -i >/dev/null 2>&1) &
launcher=$!
for _ in $(seq 50); do pgrep -P "$launcher" >/dev/null && break; sleep 0.1; done
child=$(pgrep -P "$launcher" || true)
sleep 0.3
kill -TERM "$launcher"
status=0
wait "$launcher" || status=$?
kill "$holder"
wait "$holder" 2>/dev/null || true
sleep 0.3
same "launcher killed by SIGTERM ends with it (status 143)" 143 "$status"
check "the tool got the signal (it had started, and is gone)" \
  sh -c "[ -n '$child' ] && ! kill -0 '$child' 2>/dev/null"
same "the signalled run changed nothing" 7 "$(patch_of "$d")"

echo "== the amd64 .deb with apt"
deb=$pkgs/quillbrookstamp_${version%%-*}_amd64.deb
if dpkg-query -W -f='${Status}' quillbrookstamp 2>/dev/null | grep -q "install ok installed"; then
  bad "quillbrookstamp is installed on this machine already; the .deb is not tried over it"
else
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  check "apt install ./quillbrookstamp_*_amd64.deb" \
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"
  same "on PATH" /usr/bin/quillbrookstamp "$(command -v quillbrookstamp || true)"
  d=$(mktemp -d "$work/deb.XXXXXX")
  (cd "$d" && quillbrookstamp -i >/dev/null) || true
  same "the installed tool bumps" 2 "$(patch_of "$d")"
  check "man quillbrookstamp finds the page" sh -c "man -w quillbrookstamp | grep -q '/usr/share/man/man1/quillbrookstamp.1'"
  check "the manual page names the version" sh -c "man quillbrookstamp 2>/dev/null | grep -q 'quillbrookstamp ${version%%-*}'"
  check "apt remove" $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quillbrookstamp
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
