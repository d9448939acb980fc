#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, so that windows of tests running beside it never
# cover its windows or take its keyboard focus. The server picks a free display number itself
# (-displayfd), so servers started at the same moment never race for one; it ends with the command.
#   own-display.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
fifo=$(mktemp -u "${TMPDIR:-/tmp}/dararizud-display.XXXXXX")
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
if ! read -r number <"$fifo" || [ -z "$number" ]; then
    echo "own-display.sh: the virtual X server (Xvfb) did not start" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
