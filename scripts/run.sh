#!/usr/bin/env bash
# Installs what is needed, builds the conference client and the local meeting server (release build, no
# tests), starts the server with one meeting and the client joined to it, and prints the join link with the
# command for a second client. The server stops when the client ends. VX_MEETING names the meeting ("demo"),
# VX_NAME the first client's attendee ("Ada") and VX_SECOND_NAME the second one's ("Bob"), VX_BUILD_DIR the
# build folder, VX_JOBS the parallel build jobs; arguments go to the client. On a computer without a camera
# each client gets a short clip of its own as its camera (VX_VIDEO_CAPTURE_FILE, unless it is set already).
set -euo pipefail
cd "$(dirname "$0")/.."

# hx is an X11 program: without a display it could only fail, and only after the whole build.
if [ -z "${DISPLAY:-}" ] || { command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; }; then
    echo "run.sh: no X display${DISPLAY:+ at $DISPLAY}: run it in a desktop session, or as: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

scripts/install-deps.sh
build=$(realpath -m "${VX_BUILD_DIR:-build/release}")
# A folder configured before keeps its configuration (the build re-runs cmake when the lists change).
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "${VX_JOBS:-$(nproc)}" --target hx meeting-server

meeting=${VX_MEETING:-demo}
# The client speaks TLS on every port but 80: the server gets a certificate of its own for this run, which
# the clients trust through SSL_CERT_FILE. It lives as long as this script, and so as long as the server
# and the first client.
work=$(mktemp -d "${TMPDIR:-/tmp}/vx-run.XXXXXX")
server="" client=""
stop() {
    for p in $client $server ${setup_host:-}; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
# Ended by a signal (a closed terminal, kill), the script still stops both programs and removes the folder.
trap 'exit 143' TERM HUP
trap 'exit 130' INT
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
server_log="$work/server.log"
# Made here: the server's own redirection opens it only once its process runs, after the first look below.
: >"$server_log"
"$build/testing/meeting_server/meeting-server" --port 0 --certificate "$work/cert.pem" --key "$work/key.pem" \
    --meeting "$meeting" >"$server_log" 2>&1 &
server=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^meeting-server listening on [^:]*:\([0-9][0-9]*\)$/\1/p' "$server_log")
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run.sh: the meeting server did not start:" >&2
    cat "$server_log" >&2
    exit 1
fi
# A join link's query value: all but the unreserved characters percent-encoded.
query_value() {
    local text=$1 out="" ch i
    local LC_ALL=C
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        case $ch in
        [A-Za-z0-9._~-]) out+=$ch ;;
        *) out+=$(printf '%%%02X' "'$ch") ;;
        esac
    done
    printf '%s' "$out"
}
link="http://127.0.0.1/join?dn=$(query_value "$meeting")&ports=${port}"
first_name=${VX_NAME:-Ada}
second_name=${VX_SECOND_NAME:-Bob}
# Without a camera the demo would show no video at all: each client plays a clip of its own as its camera.
first_camera=() second_camera=""
if [ -z "${VX_VIDEO_CAPTURE_FILE:-}" ] && ! compgen -G "/dev/video*" >/dev/null; then
    make_clip() {
        ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$1=size=640x480:rate=15" -t 4 -c:v ffv1 "$2"
    }
    if make_clip testsrc "$work/camera-1.mkv" && make_clip testsrc2 "$work/camera-2.mkv"; then
        first_camera=("VX_VIDEO_CAPTURE_FILE=$work/camera-1.mkv")
        second_camera="VX_VIDEO_CAPTURE_FILE=$work/camera-2.mkv "
    fi
fi
echo "Meeting \"$meeting\" runs on 127.0.0.1:$port. Its join link:"
echo "    $link"
echo "While this client runs, a second one joins it with (one client runs per user and profile, so it gets a"
echo "profile of its own; usercn= in the link is the name the others see):"
echo "    ${second_camera}SSL_CERT_FILE=$work/cert.pem XDG_DATA_HOME=\$(mktemp -d) XDG_RUNTIME_DIR=\$(mktemp -d)" \
    "$build/client/hx \"/URL=$link&usercn=$(query_value "$second_name")\""
# ---- The loader's way in: a setup of this build, signed for this run, served by a local HTTPS host; the
# loader command installs hx from it into a fresh folder and starts it in the meeting.
setup_host=""
serve_setup() {
    cmake --build "$build" -j "${VX_JOBS:-$(nproc)}" --target lq loader vxsetup vxsetup-pack setup-host || return 1
    local pki="$work/codesign" site="$work/site" setup_port=""
    mkdir -p "$pki" "$site/setup" "$work/programs"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
        >"$pki/signer.ext"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Demo Code Signing Class 3 CA" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$pki/ca.key" -out "$pki/ca.crt" 2>/dev/null &&
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/C=US/O=Demo Maker, Inc./CN=Demo Maker, Inc." -keyout "$pki/signer.key" -out "$pki/signer.csr" \
            2>/dev/null &&
        openssl x509 -req -in "$pki/signer.csr" -CA "$pki/ca.crt" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
            -extfile "$pki/signer.ext" -out "$pki/signer.crt" 2>/dev/null || return 1
    : >"$work/setup-host.log"
    "$build/testing/setup_host/setup-host" --port 0 --root "$site" --certificate "$work/cert.pem" \
        --key "$work/key.pem" >"$work/setup-host.log" 2>&1 &
    setup_host=$!
    for _ in $(seq 1 100); do
        setup_port=$(sed -n 's/^setup-host listening on [^:]*:\([0-9][0-9]*\)$/\1/p' "$work/setup-host.log")
        [ -n "$setup_port" ] && break
        kill -0 "$setup_host" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -n "$setup_port" ] || return 1
    cat >"$work/loader.conf" <<CONF
ServiceHost=127.0.0.1:$setup_port
TrustBundle=$pki/ca.crt
SignerName=CN=Demo Maker\, Inc.,O=Demo Maker\, Inc.,C=US
Issuer=Demo Code Signing Class 3
Subject=Demo Maker, Inc.
InstallBase=$work/programs
CAFile=$work/cert.pem
CONF
    scripts/make-setup.sh --build "$build" --no-build --out "$site/setup" --conf "$work/loader.conf" \
        --bundle "$pki/ca.crt" --key "$pki/signer.key" --cert "$pki/signer.crt" --chain "$pki/ca.crt" >/dev/null ||
        return 1
    echo "The loader installs hx from the local setup host into a fresh folder and starts it in the meeting:"
    echo "    SSL_CERT_FILE=$work/cert.pem VX_LOADER_SETTINGS=$work/loader.conf XDG_DATA_HOME=\$(mktemp -d)" \
        "XDG_RUNTIME_DIR=\$(mktemp -d) $build/loader/loader" \
        "\"/URL=https://127.0.0.1:$setup_port/join?dn=${meeting}&ports=${port}&version=$(cat "$site/setup/hxsetup.version")&setup=setup/hxsetup&pfpath=vx&shellexec=hx\""
}
serve_setup || echo "run.sh: the loader's setup host could not be set up; the client runs without it" >&2
# ---- end of the loader's way in
# In the background, so that a signal to the script is handled at once rather than after the client ends.
env "${first_camera[@]}" SSL_CERT_FILE="$work/cert.pem" "$build/client/hx" "/URL=$link&usercn=$(query_value "$first_name")" "$@" &
client=$!
status=0
wait "$client" || status=$?
client=""
exit "$status"
