#!/usr/bin/env bash
# How quickly the strip shows and what it costs at rest:
#
#   bench/strip_startup.sh [build dir]
#
# Starts `brindle --demo ok` on an X server of its own (Xvfb) with fresh settings and a private
# session bus, and prints the time until the strip's window is shown, the resident memory 10 s
# after the start, and the CPU time the program uses over the following 60 idle seconds; then, on
# the same X server, opens and closes the bubble ten times (bench_bubble, when it is built) and
# prints the frames per second during the motion, the worst frame and the memory with it open.
# Needs Xvfb, xdotool and dbus-run-session; takes a little over a minute.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1-}" != "--inside-session" ]]; then
  build=${1:-${BRINDLE_BUILD_DIR:-$root/build}}
  [[ -x "$build/brindle" ]] || { echo "strip_startup: build the brindle target first" >&2; exit 1; }
  exec dbus-run-session -- "$0" --inside-session "$build" 2> >(grep -v 'fd limit' >&2)
fi
brindle="$2/brindle"

work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-bench.XXXXXX")
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
# A runtime folder of its own too: a Brindle running on this desktop holds the lock in the real one.
mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
now() { date +%s.%N; }

start=$(now)
"$brindle" --demo ok >/dev/null 2>&1 &
app=$!
until xdotool search --onlyvisible --classname '^brindle$' >/dev/null 2>&1; do
  kill -0 "$app" 2>/dev/null || { echo "strip_startup: brindle ended early" >&2; exit 1; }
  sleep 0.005
done
shown=$(now)

sleep "$(awk -v s="$start" -v n="$(now)" 'BEGIN { d = 10 - (n - s); print (d > 0 ? d : 0) }')"
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")
before=$(cpu "$app")
sleep 60
after=$(cpu "$app")

awk -v a="$start" -v b="$shown" 'BEGIN { printf "time to the strip shown:      %.0f ms\n", (b - a) * 1000 }'
awk -v r="$rss" 'BEGIN { printf "resident memory after 10 s:  %.1f MB\n", r / 1024 }'
awk -v a="$before" -v b="$after" 'BEGIN { printf "CPU time over 60 idle s:     %.2f s (%.2f%% of one core)\n", b - a, (b - a) / 60 * 100 }'

bubble="$2/bench/bench_bubble"
if [[ -x "$bubble" ]]; then
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=
  QT_QPA_PLATFORM=xcb "$bubble" --benchmark_format=json 2>/dev/null >"$work/bubble.json"
  awk -F'[:,]' '
    /"fps"/            { printf "bubble frames per second:    %.0f\n", $2 }
    /"worst_gap_ms"/   { printf "bubble worst frame gap:      %.1f ms\n", $2 }
    /"worst_draw_ms"/  { printf "bubble worst frame drawn in: %.1f ms\n", $2 }
    /"frames_over_25ms"/ { printf "bubble frames over 25 ms:    %d\n", $2 }
    /"rss_open_mb"/    { printf "resident with the bubble:    %.1f MB\n", $2 }' "$work/bubble.json"
fi
