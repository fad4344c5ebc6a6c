#!/usr/bin/env bash
# The demo of `make run`: the demo network (onebot-sim with the demo fixture
# on ws://127.0.0.1:3001/) in the foreground, reading your commands, and the
# robot (Kelvane with the default script) in the background.
#
#   scripts/run-demo.sh BUILD_DIR
#
# Log in with account 10000 and password kelvane-demo (the fixture's access
# token). Without a display (DISPLAY and WAYLAND_DISPLAY both unset) the
# robot runs on Qt's offscreen platform and logs in by itself: the demo's
# Kelvane.config, written by kelvane-demo-config, turns automatic login on.
set -euo pipefail

bin="$(cd "${1:-build}/bin" && pwd)"
robot_out="$bin/kelvane-demo.out"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    "$bin/kelvane-demo-config"
    echo "No display: the robot runs offscreen and logs in by itself as 10000."
else
    echo "Log the robot in with account 10000 and password kelvane-demo."
fi

robot_pid=""
stop_robot() {
    if [ -n "$robot_pid" ] && kill -0 "$robot_pid" 2>/dev/null; then
        kill "$robot_pid" 2>/dev/null || true
        wait "$robot_pid" 2>/dev/null || true
    fi
}
trap stop_robot EXIT

# The robot starts once the demo network listens, so its first login finds it.
(
    for _ in $(seq 1 100); do
        if (exec 3<>/dev/tcp/127.0.0.1/3001) 2>/dev/null; then break; fi
        sleep 0.1
    done
    exec "$bin/Kelvane"
) >"$robot_out" 2>&1 &
robot_pid=$!

cat <<'HELP'
Type as the demo network's users; the robot's answers print as "robot -> ...":
  friend 10001 你们几点开门？       a friend's message (friends 10001-10004)
  group 20001 10002 运费怎么算       a group member's message (groups 20001, 20002)
  temp 10005 20001 可以开发票吗      a temporary session
  help, quit
HELP
"$bin/onebot-sim" -f "$bin/onebot-sim-demo.json"
