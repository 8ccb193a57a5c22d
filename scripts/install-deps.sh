#!/usr/bin/env bash
# Installs the Debian packages of one of the lists in scripts/packages (demo,
# test or bench; test when none is named) that are missing, when run as
# root. As another user it names each missing package and what it is
# needed for, with the command that installs them, and fails.
#
#   bash scripts/install-deps.sh [demo|test|bench]
set -euo pipefail
list=${1:-test}
file="$(dirname "$0")/packages/$list.txt"
[ -f "$file" ] || { echo "install-deps.sh: no package list $file" >&2; exit 2; }
missing=() reasons=()
while read -r package reason; do
  case $package in ''|'#'*) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
    reasons+=("$reason")
  fi
done <"$file"
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  {
    echo "scripts/$list.sh needs Debian packages that are not installed:"
    for i in "${!missing[@]}"; do
      printf '  %-22s %s\n' "${missing[$i]}" "${reasons[$i]}"
    done
    echo "Install them as root:"
    echo "  sudo apt-get install ${missing[*]}"
  } >&2
  exit 1
fi
