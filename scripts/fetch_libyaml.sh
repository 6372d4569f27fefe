#!/usr/bin/env bash
# Fetches Debian's source package of libyaml into DEST (default
# build-windows/libyaml), for the statically linked Windows build.
#
# The machine's apt sources usually list binary packages only. This script
# copies every enabled entry as a source entry ("deb" becomes "deb-src", same
# URIs, suites, components and keys) into a private apt state directory, so
# the system's own apt configuration and lists are left as they were. apt
# checks the downloaded files against the signed index as usual.
#
#   scripts/fetch_libyaml.sh [DEST]
# Prints the path of the unpacked source tree (the directory holding src/ and
# include/yaml.h). Does nothing but print it when it is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$root/build-windows/libyaml}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

find_tree() {
  local h
  h=$(find "$dest" -maxdepth 3 -path '*/include/yaml.h' -print -quit 2>/dev/null)
  if [ -n "$h" ]; then dirname "$(dirname "$h")"; fi
}

if tree=$(find_tree) && [ -n "$tree" ]; then
  echo "$tree"
  exit 0
fi

state="$dest/apt"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d"
: > "$state/sources.list"
: > "$state/status"

# One-line entries: "deb [opts] URI SUITE COMPONENTS..." -> "deb-src ...".
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >> "$state/sources.list"
done
# deb822 entries: a stanza whose Types holds "deb" also gets "deb-src" only.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk -v RS= -v ORS='\n\n' '
    /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|\n|$)/ {
      n = split($0, lines, "\n"); out = ""
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
        out = out lines[i] "\n"
      }
      printf "%s\n", out
    }
  ' "$f" > "$state/sources.list.d/$(basename "$f")"
done

apt_opts=(
  -o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/sources.list.d"
  -o "Dir::State=$state"
  -o "Dir::State::Lists=$state/lists"
  -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state/cache"
  -o "Dir::Cache::archives=$state/cache/archives"
  -o "Debug::NoLocking=1"
)
# A source that offers no source packages (some third-party repositories)
# makes the update report an error; the download below is what must succeed.
apt-get "${apt_opts[@]}" update -qq >"$state/update.log" 2>&1 || true
(cd "$dest" && apt-get "${apt_opts[@]}" source --download-only -qq libyaml >"$state/source.log" 2>&1) || {
  cat "$state/update.log" "$state/source.log" >&2
  echo "fetch_libyaml: apt-get source libyaml failed" >&2
  exit 1
}

orig=$(find "$dest" -maxdepth 1 -name 'libyaml_*.orig.tar.*' -print -quit)
[ -n "$orig" ] || { echo "fetch_libyaml: no original tarball in $dest" >&2; exit 1; }
tar -xf "$orig" -C "$dest"
# Debian's own changes, when the package carries any, are applied as well.
debian=$(find "$dest" -maxdepth 1 -name 'libyaml_*.debian.tar.*' -print -quit)
tree=$(find_tree)
if [ -n "$debian" ] && [ -n "$tree" ]; then
  tar -xf "$debian" -C "$tree"
  if [ -f "$tree/debian/patches/series" ]; then
    while read -r p _; do
      case "$p" in ''|'#'*) continue ;; esac
      patch -d "$tree" -p1 -s < "$tree/debian/patches/$p"
    done < "$tree/debian/patches/series"
  fi
fi
[ -n "$tree" ] || { echo "fetch_libyaml: no include/yaml.h in $dest" >&2; exit 1; }
echo "$tree"
