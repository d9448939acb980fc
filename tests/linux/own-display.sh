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
# Xvfb has been seen to sleep through the SIGTERM that ends it (it woke only when a debugger
# attached), which held the test for minutes: after 5 s it is killed.
stop_server() {
    kill "$server" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$fifo"
}
trap stop_server EXIT
if ! read -r number <"$fifo" || [ -z "$number" ]; then
    echo "own-display.sh: the virtual X server (Xvfb) did not start" >&2
    exit 1
fi
DISPLAY=":$number" "$@"
