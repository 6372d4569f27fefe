# Sourced by the setup scripts: install_missing LABEL [--no-recommends] PKG...
# installs those of the Debian packages that are not installed yet, and does
# nothing (not even apt-get update) when all are there.
install_missing() {
  local label=$1
  shift
  local options=()
  if [ "${1:-}" = --no-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$label: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" \
    "${missing[@]}" >/dev/null
}
