#!/bin/sh
# Runs the program named by $MAN_PROGRAM with the arguments given (help2man's
# --help and --version) and puts its help in the shape help2man reads: the
# usage lines as "Usage:" and "or:" lines, the lines that continue one joined
# to it. For a program with commands, each command's own help follows the
# program's, under a heading of its own.
set -eu
program=${MAN_PROGRAM:?}
name=$(basename "$program")
shape() {
    awk -v name="$name" '
        /^usage: / { sub(/^usage: /, "Usage: "); held = $0; inusage = 1; next }
        inusage && $0 ~ ("^ +" name "( |$)") { print held; sub(/^ +/, ""); held = "  or:  " $0; next }
        inusage && /^ +[^ ]/ { t = $0; sub(/^ +/, " ", t); held = held t; next }
        inusage { print held; inusage = 0 }
        { print }
        END { if (inusage) print held }'
}
if [ "${1:-}" != "--help" ]; then
    exec "$program" "$@"
fi
"$program" --help | shape
commands=$("$program" --help | sed -n "s/^\(usage:\)\{0,1\} *$name \([a-z][a-z]*\).*\$/\2/p" | uniq)
for command in $commands; do
    printf '\nThe %s command:\n' "$command"
    "$program" "$command" --help | awk '/^usage:/ && !seen { next } /^      / && !seen { next } { seen = 1; print }' || true
done
