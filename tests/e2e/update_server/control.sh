#!/usr/bin/env bash
# Starts or stops the tests' update server (a CTest fixture):
#   control.sh start DIR RELEASE OTHER    serves in the background, DIR/port names its port,
#                                         DIR/release.sig the release's signature (test key)
#   control.sh stop DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=$2
case $1 in
  start)
    mkdir -p "$dir"
    "$0" stop "$dir"
    rm -f "$dir/port"
    setsid python3 "$here/update_server.py" --release "$3" --other "$4" \
      --key "$here/test_release_key.pem" --sign "$here/../../../scripts/sign-release.sh" \
      --port-file "$dir/port" --log-file "$dir/requests.log" </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pid"
    for ((i = 0; i < 100; i++)); do
      [ -s "$dir/port" ] && exit 0
      sleep 0.1
    done
    echo "update server did not start; see $dir/server.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      pid=$(cat "$dir/pid")
      # Only our own server: the process must still run update_server.py.
      if grep -q update_server.py "/proc/$pid/cmdline" 2>/dev/null; then kill "$pid"; fi
      rm -f "$dir/pid"
    fi
    exit 0
    ;;
esac
exit 2
