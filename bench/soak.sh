#!/usr/bin/env bash
# Whether Brindle stays flat over a long run against a proxy that misbehaves:
#
#   bench/soak.sh [MINUTES] [build dir]        (default 10 minutes)
#
# Runs `brindle` on an X server of its own (Xvfb) with fresh settings and a private session bus,
# polling every 200 ms (BRINDLE_TICK_MS), against `brindle-proxy` whose accounts move on every
# second (use, tokens, sign-ins that run out and come back) and whose account list turns every
# 5 s to the next of: served, 500, garbage, a cut body, slow; every 3 minutes the proxy is also
# stopped for 20 s. Prints the resident memory and CPU time of brindle one minute in and at the
# end, every 10 minutes in between, and the size of the data folder. Needs Xvfb and
# dbus-run-session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1-}" != "--inside-session" ]]; then
  minutes=${1:-10}
  build=${2:-${BRINDLE_BUILD_DIR:-$root/build}}
  for program in brindle tests/fake_proxy/brindle-proxy; do
    [[ -x "$build/$program" ]] || { echo "soak: build $program first" >&2; exit 1; }
  done
  exec dbus-run-session -- "$0" --inside-session "$minutes" "$build" 2> >(grep -v 'fd limit' >&2)
fi
minutes=$2
brindle="$3/brindle"
proxy="$3/tests/fake_proxy/brindle-proxy"

work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-soak.XXXXXX")
cleanup() {
  for pid in "${app:-}" "${proxy_pid:-}" "${xvfb:-}"; do
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
# A runtime folder of its own: a Brindle running on this desktop holds the instance lock in the real one.
mkdir -m 700 "$work/runtime"
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" \
  BRINDLE_TICK_MS=200

port=$(( 20000 + RANDOM % 20000 ))
mkdir -p "$work/config/Brindle" "$work/proxy"
printf '{"baseURL": "http://127.0.0.1:%d", "runsProxy": false}\n' "$port" \
  >"$work/config/Brindle/settings.json"
cat >"$work/proxy/accounts.json" <<'JSON'
[
  {"id": "codex-1", "provider": "codex", "kind": "oauth", "email": "one@example.com",
   "quota": {"windows": [{"name": "5h", "used": 10}, {"name": "week", "used": 20}]},
   "counters": {"input_tokens": 1000},
   "usage_by_model": {"gpt-5": {"input": 100000, "output": 20000}}},
  {"id": "claude-1", "provider": "claude", "kind": "oauth", "email": "two@example.com",
   "quota": {"windows": [{"name": "5h", "used": 5}, {"name": "week", "used": 60}]},
   "counters": {"input_tokens": 5000},
   "usage_by_model": {"claude-sonnet-4-5": {"input": 50000, "output": 9000}}},
  {"id": "codex-2", "provider": "codex", "kind": "oauth", "label": "spare",
   "quota": {"windows": [{"name": "week", "used": 95}]}}
]
JSON
printf 'port: %d\naccounts: accounts.json\ndrift: 1000\nflap: 5000\n' "$port" \
  >"$work/proxy/config.yaml"

start_proxy() {
  "$proxy" --config "$work/proxy/config.yaml" serve >>"$work/proxy.log" 2>&1 &
  proxy_pid=$!
}
start_proxy

"$brindle" >"$work/brindle.log" 2>&1 &
app=$!

ticks=$(getconf CLK_TCK)
report() {
  local rss cpu
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app/status")
  cpu=$(awk -v t="$ticks" '{printf "%.1f", ($14 + $15) / t}' "/proc/$app/stat")
  printf '%-10s resident %6.1f MB   cpu %7s s   data folder %s bytes (%s files)\n' "$1" \
    "$(echo "$rss / 1024" | bc -l)" "$cpu" "$(du -sb "$work/data/Brindle" 2>/dev/null | cut -f1)" \
    "$(ls "$work/data/Brindle" 2>/dev/null | wc -l)"
}

end=$(( SECONDS + minutes * 60 ))
next_down=$(( SECONDS + 180 ))
next_report=$(( SECONDS + 60 ))
(( minutes > 1 )) || next_report=$end
while (( SECONDS < end )); do
  kill -0 "$app" 2>/dev/null || { echo "soak: brindle exited" >&2; tail "$work/brindle.log" >&2; exit 1; }
  if (( SECONDS >= next_report )); then
    report "$(( SECONDS / 60 )) min"
    next_report=$(( next_report + 600 ))
  fi
  if (( SECONDS >= next_down )); then
    kill "$proxy_pid"; wait "$proxy_pid" 2>/dev/null || true
    sleep 20
    start_proxy
    next_down=$(( SECONDS + 180 ))
  fi
  sleep 1
done
report "end ($minutes min)"
ls -la "$work/data/Brindle"
