#!/usr/bin/env bash
# Installs a build into an empty prefix, moves the prefix elsewhere (nothing
# may depend on where it was installed), and then, from another folder and
# with a clean environment, uses it as a user would: ostrel views a GIF and
# answers --version, man -l shows both manual pages, a C program built with
# pkg-config alone and the Python module each print the hue of (255, 128, 0),
# and bash completes ostrel's commands.
#
#   bash scripts/install-check.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: install-check.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
mkdir "$work/elsewhere"
cd "$work/elsewhere"
clean=(env -i PATH=/usr/bin:/bin HOME="$work/elsewhere")

for program in ostrel osl; do
  version=$("${clean[@]}" "$prefix/bin/$program" --version)
  [[ $version =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version said: $version"
done
"${clean[@]}" "$prefix/bin/osl" --help | grep -q '^usage: osl' || fail "osl --help"

"${clean[@]}" "$prefix/bin/ostrel" info "$prefix/share/ostrel/ostrel_sample.gif" >info.txt
"${clean[@]}" "$prefix/bin/ostrel" view "$prefix/share/ostrel/ostrel_sample.gif" --frame 1 --depth 8 \
  --window shown.png --memory memory.bmp >view.txt
[ "$(head -c 8 shown.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "no PNG window"
[ "$(head -c 2 memory.bmp)" = BM ] || fail "no BMP memory image"

for page in ostrel osl; do
  "${clean[@]}" man -l "$prefix/share/man/man1/$page.1" >"$page.txt" 2>/dev/null
  grep -q "^SYNOPSIS" "$page.txt" || fail "man -l $page.1 shows no synopsis"
  grep -q -- "--version" "$page.txt" || fail "man -l $page.1 does not mention --version"
done
grep -q "ostrel view FILE" ostrel.txt || fail "ostrel.1 lacks the view command"

cat >hue.c <<'C'
#include <rastel/rastel.h>
#include <stdio.h>
#include <win16/gdi.h>
#include <win16/memory.h>

int main(void) {
    RGB2HSV(255, 128, 0);
    printf("%u\n", (unsigned)GETHSVHUE());
    return 0;
}
C
flags=$("${clean[@]}" PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs rastel)
"${clean[@]}" cc -std=c99 -Wall -Wextra -Werror -pedantic hue.c $flags -o hue
[ "$("${clean[@]}" ./hue)" = 301 ] || fail "the C program printed $("${clean[@]}" ./hue)"

hue=$("${clean[@]}" PYTHONPATH="$prefix/lib/python3/dist-packages" python3 -c '
import rastel
lib = rastel.Library()
lib.RGB2HSV(255, 128, 0)
print(lib.GETHSVHUE())')
[ "$hue" = 301 ] || fail "the Python module printed $hue"

completion=$("${clean[@]}" PATH="$prefix/bin:/usr/bin:/bin" bash -c '
source "$1"
COMP_WORDS=(ostrel vi); COMP_CWORD=1; _ostrel; echo "${COMPREPLY[*]}"
COMP_WORDS=(ostrel view --dep); COMP_CWORD=2; _ostrel; echo "${COMPREPLY[*]}"' \
  _ "$prefix/share/bash-completion/completions/ostrel")
[ "$completion" = $'view\n--depth' ] || fail "bash completion gave: $completion"

for elf in "$prefix"/bin/* "$prefix"/lib/*.so*; do
  [ -L "$elf" ] && continue
  if readelf -d "$elf" | grep -E 'R(UN)?PATH' | grep -v '\[\$ORIGIN' >/dev/null; then
    fail "$elf has a run path outside \$ORIGIN"
  fi
done
echo "install-check: the installed prefix works from anywhere"
