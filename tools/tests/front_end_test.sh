#!/usr/bin/env bash
# front_end_test.sh DRAVLIN: a copy of the front end in an empty tree, with stand-ins for the
# programs that it runs.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{bin,d,tree/build/release/{image,tools/board}}
cp "$1" "$work/tree/dravlin"
cd "$work"
work=$(pwd -P)

stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$1"; chmod +x "$1"; }
stand_in bin/dpkg-query 'echo install ok installed'
# Fails when two run at once; with HANG, starts a child and tells its pid.
stand_in bin/cmake 'mkdir busy || exit 1
if [ -n "$HANG" ]; then sleep 30 & echo $! >"$HANG"; wait; fi
sleep 0.1; rmdir busy'
stand_in tree/build/release/image/dravlin-image 'echo "$PWD: $*"'
stand_in tree/build/release/tools/board/dravlin-board 'echo "$*"'
export PATH=$work/bin:$PATH CDPATH=$work
ln -s tree/dravlin link
touch d/loader-linked.elf

fail() { echo "FAILED: $*" >&2; exit 1; }
expect() {
  local got
  got=$("${@:2}") || fail "${*:2}: exit status $?"
  [[ $got == $1 ]] || fail "${*:2}: printed '$got', not '$1'"
}

expect '*dravlin bench*stack use' tree/dravlin --help
expect "$work: -o $work/tree/build/image k -o" ./link image k -o
expect '--symbols d/loader-linked.elf --trace d/loader.elf' tree/dravlin boot --trace d/loader.elf
expect 'x --dump-kernel d/loader.bin' tree/dravlin boot x --dump-kernel d/loader.bin

./link image one &
./link image two || fail "two commands at once"
wait $! || fail "two commands at once"

mkfifo started
HANG=$work/started ./link image k >built &
read -r child <started
kill -TERM $!
status=0
wait $! || status=$?
[ $status -eq 143 ] || fail "exit status $status after SIGTERM"
[ ! -s built ] || fail "the image was built after SIGTERM"
# The child holds the turn for as long as it lives.
flock -w 10 tree/build/.lock true || fail "the build's process $child outlived the front end"
