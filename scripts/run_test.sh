#!/usr/bin/env bash
# scripts/run.sh: on a machine without a usable X display it says in one line what to do and stops before it
# installs or builds anything; with one it builds only the two programs it runs and prints a second client's
# command that works from any folder while the first client runs; ended by a signal it stops both programs.
# The build and the two programs are stand-ins here (cmake, hx and meeting-server on PATH and in the build
# folder), so the script's own steps are checked in seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL ($1): $2" >&2
    cat "$tmp/out" "$tmp/err" >&2
    exit 1
}

displays=("")
# A display that nobody serves; only xdpyinfo (x11-utils) can tell it from a live one.
command -v xdpyinfo >/dev/null && displays+=(":97531")
for display in "${displays[@]}"; do
    case="DISPLAY='$display'"
    rc=0
    # timeout ends the whole process group, so a script that went on to build leaves nothing running.
    env -u WAYLAND_DISPLAY DISPLAY="$display" VX_BUILD_DIR="$tmp/build" timeout 30 "$here/run.sh" \
        >"$tmp/out" 2>"$tmp/err" </dev/null || rc=$?
    [ "$rc" -eq 1 ] || fail "$case" "exit status $rc (124: it went on to install or build)"
    [ ! -s "$tmp/out" ] || fail "$case" "it printed more than the one line"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "$case" "not one line"
    grep -q "desktop session" "$tmp/err" && grep -q "xvfb-run" "$tmp/err" || fail "$case" "no advice"
    [ ! -e "$tmp/build" ] || fail "$case" "the build folder was made"
done

# With a display: stand-ins for xdpyinfo and cmake; cmake's build "makes" the two programs. Every package
# counts as installed, so the test never runs apt-get.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/xdpyinfo"
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$tmp/bin/dpkg-query"
chmod +x "$tmp/bin/dpkg-query"
cat >"$tmp/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$VX_TEST_LOG/cmake.log"
[ "$1" = --build ] || exit 0
mkdir -p "$2/client" "$2/testing/meeting_server"
printf '#!/bin/sh\necho $$ >"$VX_TEST_LOG/server.pid"\necho "meeting-server listening on 127.0.0.1:4242"\nexec sleep 60\n' \
    >"$2/testing/meeting_server/meeting-server"
cat >"$2/client/hx" <<'HX'
#!/bin/sh
{ echo "args $*"; echo "cert $SSL_CERT_FILE"; [ -s "$SSL_CERT_FILE" ] && echo "cert-present"; } >"$VX_TEST_LOG/hx.tmp"
echo $$ >"$VX_TEST_LOG/hx.pid"
mv "$VX_TEST_LOG/hx.tmp" "$VX_TEST_LOG/hx.log"
[ -z "$VX_TEST_HX_STAYS" ] || exec sleep 60
HX
chmod +x "$2/client/hx" "$2/testing/meeting_server/meeting-server"
FAKE
chmod +x "$tmp/bin/xdpyinfo" "$tmp/bin/cmake"
case="with a display"
rc=0
(cd / && env DISPLAY=:1 PATH="$tmp/bin:$PATH" VX_TEST_LOG="$tmp" VX_BUILD_DIR="$tmp/build" VX_JOBS=2 \
    timeout 60 "$here/run.sh" --extra >"$tmp/out" 2>"$tmp/err" </dev/null) || rc=$?
[ "$rc" -eq 0 ] || fail "$case" "exit status $rc"
grep -qx -- "--build $tmp/build -j 2 --target hx meeting-server" "$tmp/cmake.log" || fail "$case" "it built more"
[ "$(grep -c -- "--target hx meeting-server" "$tmp/cmake.log")" -eq 1 ] || fail "$case" "more than one build"
# The loader's setup host comes with its own build; without its programs the client still runs.
grep -qx -- "--build $tmp/build -j 2 --target lq loader vxsetup vxsetup-pack setup-host" "$tmp/cmake.log" ||
    fail "$case" "the loader's programs were not built"
link="http://127.0.0.1/join?dn=demo&ports=4242"
# The first client is the host, "Ada"; the printed command names the second "Bob".
grep -qx "args /URL=$link&usercn=Ada --extra" "$tmp/hx.log" || fail "$case" "the client was not started with the link"
grep -qx "cert-present" "$tmp/hx.log" || fail "$case" "no certificate while the client ran"
second=$(grep -- "/client/hx \"/URL=" "$tmp/out") || fail "$case" "no command for a second client"
cert=$(sed -n 's/^cert //p' "$tmp/hx.log")
[[ "$second" == *"SSL_CERT_FILE=$cert "* ]] || fail "$case" "the second client trusts another certificate"
[[ "$second" == *" $tmp/build/client/hx \"/URL=$link&usercn=Bob\""* ]] || fail "$case" "hx is not named by its absolute path"
[ ! -e "$cert" ] || fail "$case" "the certificate outlived the script"
server=$(cat "$tmp/server.pid")
if kill -0 "$server" 2>/dev/null; then
    kill "$server"
    fail "$case" "the server still ran after the client"
fi

# Ended by a signal while the client runs, the script stops the client and the server and removes the folder.
case="ended by a signal"
rm -f "$tmp/hx.log" "$tmp/server.pid"
# The signal goes to the script alone (the stand-in client ends by itself after 60 s at the latest).
DISPLAY=:1 PATH="$tmp/bin:$PATH" VX_TEST_LOG="$tmp" VX_BUILD_DIR="$tmp/build" VX_TEST_HX_STAYS=1 \
    "$here/run.sh" >"$tmp/out" 2>"$tmp/err" </dev/null &
script=$!
for _ in $(seq 1 300); do
    [ -e "$tmp/hx.log" ] && break
    sleep 0.1
done
[ -e "$tmp/hx.log" ] || fail "$case" "the client never started"
kill -TERM "$script"
rc=0
wait "$script" || rc=$?
[ "$rc" -eq 143 ] || fail "$case" "exit status $rc"
left=""
for p in "$(cat "$tmp/hx.pid")" "$(cat "$tmp/server.pid")"; do
    kill -0 "$p" 2>/dev/null && left+=" $p" && kill "$p"
done
[ -z "$left" ] || fail "$case" "processes$left outlived the script"
cert=$(sed -n 's/^cert //p' "$tmp/hx.log")
[ ! -e "$(dirname "$cert")" ] || fail "$case" "the certificate folder outlived the script"
echo "ok: $((${#displays[@]} + 2)) cases"
