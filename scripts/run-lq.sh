#!/usr/bin/env bash
# Installs what is needed, builds the contact-list program, the conference client it starts for meetings and the
# local presence and meeting servers (release build, no tests), starts the meeting server with the meeting "demo"
# and the demo users' rooms and the presence server with the demo users Alice and Bob (each the other's contact,
# their meeting rooms on that meeting server), and runs Alice's `lq`
# in a fresh profile that names the presence server. It prints both demo passwords and the command that starts
# Bob's `lq` with a profile of its own. Both servers stop when `lq` ends. VX_BUILD_DIR names the build folder,
# VX_JOBS the parallel build jobs; arguments go to `lq`.
set -euo pipefail
cd "$(dirname "$0")/.."

# lq is an X11 program: without a display it could only fail, and only after the whole build.
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; }; then
    echo "run-lq.sh: no X display${DISPLAY:+ at $DISPLAY}: run it in a desktop session, or as: xvfb-run -a scripts/run-lq.sh" >&2
    exit 1
fi

scripts/install-deps.sh
build=$(realpath -m "${VX_BUILD_DIR:-build/release}")
# A folder configured before keeps its configuration (the build re-runs cmake when the lists change).
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "${VX_JOBS:-$(nproc)}" --target lq hx presence-server meeting-server

# Both servers speak TLS with a certificate of their own for this run, which the programs trust through
# SSL_CERT_FILE. It lives as long as this script, and so as long as the servers and Alice's program.
work=$(mktemp -d "${TMPDIR:-/tmp}/vx-run-lq.XXXXXX")
meeting="" presence="" client=""
stop() {
    for p in $client $presence $meeting; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
# Ended by a signal (a closed terminal, kill), the script still stops everything and removes the folder.
trap 'exit 143' TERM HUP
trap 'exit 130' INT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# The port a server prints once it listens; empty when it ended or did not say so in time.
listening() { # <log> <pid> <server name>
    local port=""
    for _ in $(seq 1 100); do
        port=$(sed -n "s/^$3 listening on [^:]*:\([0-9][0-9]*\)$/\1/p" "$1" | head -n 1)
        [ -n "$port" ] && break
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
    echo "$port"
}

# The logs are made here: a server's own redirection opens its log only once its process runs, after the
# first look for its port.
: >"$work/meeting.log"
: >"$work/presence.log"
"$build/testing/meeting_server/meeting-server" --port 0 --certificate "$work/cert.pem" --key "$work/key.pem" \
    --meeting demo --meeting room-alice@local --meeting room-bob@local >"$work/meeting.log" 2>&1 &
meeting=$!
meeting_port=$(listening "$work/meeting.log" "$meeting" meeting-server)
if [ -z "$meeting_port" ]; then
    echo "run-lq.sh: the meeting server did not start:" >&2
    cat "$work/meeting.log" >&2
    exit 1
fi
"$build/testing/presence_server/presence-server" --port 0 --certificate "$work/cert.pem" --key "$work/key.pem" \
    --account alice@local:alice:Alice --contacts bob@local --account bob@local:bob:Bob --contacts alice@local \
    --mutual alice@local,bob@local --meeting-server "127.0.0.1:$meeting_port" --meeting demo \
    >"$work/presence.log" 2>&1 &
presence=$!
presence_port=$(listening "$work/presence.log" "$presence" presence-server)
if [ -z "$presence_port" ]; then
    echo "run-lq.sh: the presence server did not start:" >&2
    cat "$work/presence.log" >&2
    exit 1
fi

# A profile: its data folder names the presence server, so the program asks no access point for it.
profile() { # <folder>
    mkdir -p "$1/data/Halvern/Quorvane" "$1/run"
    chmod 700 "$1/run"
    printf '[Server]\nname=https://127.0.0.1:%s/aps/\n' "$presence_port" >"$1/data/Halvern/Quorvane/quorvane.ini"
}
profile "$work/alice"
profile "$work/bob"

echo "The presence server runs on 127.0.0.1:$presence_port, the meeting server on 127.0.0.1:$meeting_port."
echo "Demo users: alice@local with the password \"alice\", bob@local with the password \"bob\"."
echo "Alice's lq starts now; while it runs, Bob's starts with a profile of its own with:"
echo "    SSL_CERT_FILE=$work/cert.pem XDG_DATA_HOME=$work/bob/data XDG_RUNTIME_DIR=$work/bob/run $build/contacts/lq USERNAME=bob@local"
# In the background, so that a signal to the script is handled at once rather than after the program ends.
SSL_CERT_FILE="$work/cert.pem" XDG_DATA_HOME="$work/alice/data" XDG_RUNTIME_DIR="$work/alice/run" \
    "$build/contacts/lq" USERNAME=alice@local "$@" &
client=$!
status=0
wait "$client" || status=$?
client=""
exit "$status"
