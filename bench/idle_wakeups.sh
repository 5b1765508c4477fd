#!/usr/bin/env bash
# How often Brindle wakes while nobody uses it:
#
#   bench/idle_wakeups.sh [--seconds N] [build dir]
#
# Starts `brindle --demo ok` on an X server of its own (Xvfb) with fresh settings and a private
# session bus, and beside it the status follower (`brindle --status --follow --demo ok`); lets
# both settle, then over N seconds (60) counts each one's main thread: its wake-ups (voluntary
# context switches: it slept and something woke it), all its context switches, and, over a
# second span as long, the X requests it flushes (its writev calls, which is how xcb writes;
# strace, where it may trace). Prints them per minute. Needs Xvfb, xdotool and dbus-run-session;
# takes a little over twice N seconds. The figures say how the program rests; nothing here judges
# them (the suite runs it for a second, only to see that it still runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1-}" != "--inside-session" ]]; then
  seconds=60
  if [[ "${1-}" == "--seconds" ]]; then
    seconds=$2
    shift 2
  fi
  build=${1:-${BRINDLE_BUILD_DIR:-$root/build}}
  [[ -x "$build/brindle" ]] || [[ -x "$build/src/brindle" ]] ||
    { echo "idle_wakeups: build the brindle target first" >&2; exit 1; }
  exec dbus-run-session -- "$0" --inside-session "$build" "$seconds" 2> >(grep -v 'fd limit' >&2)
fi
brindle="$2/brindle"
[[ -x "$brindle" ]] || brindle="$2/src/brindle"
seconds=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-idle.XXXXXX")
apps=()
cleanup() {
  for pid in "${apps[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { echo "idle_wakeups: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
# A runtime folder of its own too: a Brindle running on this desktop holds the lock in the real one.
mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"

"$brindle" --demo ok >/dev/null 2>&1 &
strip=$!
apps+=("$strip")
"$brindle" --status --follow --demo ok >/dev/null 2>&1 &
follower=$!
apps+=("$follower")

for _ in $(seq 600); do
  xdotool search --onlyvisible --classname '^brindle$' >/dev/null 2>&1 && break
  kill -0 "$strip" 2>/dev/null || { echo "idle_wakeups: brindle ended early" >&2; exit 1; }
  sleep 0.05
done
# The first polls, the views' first frames and the strip's first placements are start-up, not rest.
sleep "$(awk -v s="$seconds" 'BEGIN { print (s < 10 ? s : 10) }')"
for pid in "$strip" "$follower"; do
  kill -0 "$pid" 2>/dev/null || { echo "idle_wakeups: a brindle ended early" >&2; exit 1; }
done

# The main thread's task shares the process's id.
switches() { awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
                  END { print v, n }' "/proc/$1/task/$1/status"; }
read -r strip_v0 strip_n0 < <(switches "$strip")
read -r follower_v0 follower_n0 < <(switches "$follower")
sleep "$seconds"
read -r strip_v1 strip_n1 < <(switches "$strip")
read -r follower_v1 follower_n1 < <(switches "$follower")

# Tracing stops the thread at each call it traces, so it goes on in a span of its own.
x_requests() { # pid → writev calls over the span, or "n/a"
  local log="$work/strace.$1"
  if ! command -v strace >/dev/null 2>&1; then echo n/a; return; fi
  timeout --signal=INT "$seconds" strace -e trace=writev -o "$log" -p "$1" 2>"$log.err" || true
  # Where tracing is not allowed (a container without ptrace) there is no count.
  if [[ ! -f "$log" ]] || grep -q 'ptrace\|not permitted' "$log.err"; then echo n/a; return; fi
  grep -c '^writev(' "$log" || true
}
strace_pids=()
x_requests "$strip" >"$work/x.strip" &
strace_pids+=($!)
x_requests "$follower" >"$work/x.follower" &
strace_pids+=($!)
wait "${strace_pids[@]}"

report() { # name voluntary nonvoluntary x
  awk -v name="$1" -v v="$2" -v n="$3" -v x="$4" -v s="$seconds" 'BEGIN {
    m = 60 / s
    printf "%-40s wake-ups %6.1f/min  context switches %6.1f/min  X requests %s\n",
      name, v * m, (v + n) * m, (x == "n/a" ? "n/a" : sprintf("%.1f/min", x * m)) }'
}
echo "main thread, at rest, over ${seconds} s:"
report "brindle --demo ok" $((strip_v1 - strip_v0)) $((strip_n1 - strip_n0)) "$(cat "$work/x.strip")"
report "brindle --status --follow --demo ok" $((follower_v1 - follower_v0)) \
  $((follower_n1 - follower_n0)) "$(cat "$work/x.follower")"
