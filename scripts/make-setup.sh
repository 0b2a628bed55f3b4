#!/usr/bin/env bash
# Makes the setup the loader downloads: hx and lq with what they need at run time and the loader with its
# settings, packed into one setup program (the format is in loader/setup/Setup.Archive.h), its version
# file and, with a signing key, its detached CMS signature.
#
#   scripts/make-setup.sh [--build DIR] [--out DIR] [--conf loader.conf] [--bundle roots.pem]
#                         [--key signer.key --cert signer.crt [--chain authorities.pem]] [--no-build]
#
# --build: the build folder (build/release); --out: where the setup goes (<build>/setup); --conf and
# --bundle: the loader's settings and the code-signing trust bundle, installed beside the loader;
# --key/--cert/--chain: the signer's key and certificate and the authorities the signature carries.
# Writes <out>/hxsetup, <out>/hxsetup.version and, when signing, <out>/hxsetup.sig.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release out="" conf="" bundle="" key="" cert="" chain="" compile=1
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --conf) conf=$2; shift 2 ;;
    --bundle) bundle=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --chain) chain=$2; shift 2 ;;
    --no-build) compile=0; shift ;;
    *) echo "make-setup.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
build=$(realpath -m "$build")
out=$(realpath -m "${out:-$build/setup}")
if [ -n "$key" ] && [ -z "$cert" ]; then
    echo "make-setup.sh: --key needs --cert" >&2
    exit 2
fi
if [ "$compile" = 1 ]; then
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "${VX_JOBS:-$(nproc)}" --target hx lq loader vxsetup vxsetup-pack
fi
# The programs' own version, as their program bodies state it.
version=$(sed -n 's/^VX_PROGRAM_VERSION(\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\));.*/\1.\2.\3.\4/p' \
    "$root/client/hx_main.cpp")
[ -n "$version" ] || { echo "make-setup.sh: no version in client/hx_main.cpp" >&2; exit 1; }

mkdir -p "$out"
stage=$(mktemp -d "$out/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
install -m 0755 "$build/client/hx" "$build/client/vx_pac_helper" "$build/contacts/lq" "$build/loader/loader" \
    "$stage/"
# The key-tone sounds, when the build made them.
[ -d "$build/client/wav" ] && cp -r "$build/client/wav" "$stage/wav"
[ -n "$conf" ] && install -m 0644 "$conf" "$stage/loader.conf"
[ -n "$bundle" ] && install -m 0644 "$bundle" "$stage/codesign-roots.pem"
chmod -R go-w "$stage"

"$build/loader/setup/vxsetup-pack" --stub "$build/loader/setup/vxsetup" --version "$version" \
    --program hx --program lq --program loader --out "$out/hxsetup.new" "$stage"
mv -f "$out/hxsetup.new" "$out/hxsetup"
echo "$version" >"$out/hxsetup.version"
rm -f "$out/hxsetup.sig"
if [ -n "$key" ]; then
    openssl cms -sign -binary -in "$out/hxsetup" -signer "$cert" -inkey "$key" ${chain:+-certfile "$chain"} \
        -md sha256 -outform DER -out "$out/hxsetup.sig"
fi
echo "make-setup.sh: $out/hxsetup (version $version)${key:+, signed in hxsetup.sig}"
