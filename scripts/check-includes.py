#!/usr/bin/env python3
"""Only platform/ includes the system and third-party libraries that it wraps.

Each folder of platform/ replaces one platform and is the only code that includes the library behind it,
so the rest of the system stays portable and every program links only what it uses. This check reads the
#include lines of the tracked C and C++ files and fails on a wrapped library included elsewhere, on an X11
header included from a header (its macros break the code that includes it), and on an allowance below
that no longer matches anything (so the list cannot go stale).
"""
import fnmatch
import re
import subprocess
import sys

# The libraries that live behind platform/, by the include paths that name them.
LIBRARIES = {
    "X11": r"X11/.*",
    "Qt": r"(Qt\w*/.*|Q[A-Z]\w*)",
    "OpenSSL": r"openssl/.*",
    "curl": r"curl/.*",
    "sockets": r"(sys/socket\.h|netinet/.*|arpa/.*|netdb\.h|sys/un\.h|ifaddrs\.h|net/if\.h)",
    "PulseAudio": r"pulse/.*",
    "FFmpeg": r"lib(avcodec|avformat|avutil|avfilter|avdevice|swresample|swscale)/.*",
    "GLib/GIO": r"(glib\.h|glib-object\.h|glib/.*|gio/.*|gobject/.*)",
    "libsecret": r"libsecret/.*",
    "ICU": r"unicode/.*",
    "backward/libdw": r"(backward\.hpp|elfutils/.*|libdw\.h|dwarf\.h)",
    "zlib": r"zlib\.h",
    "libpng": r"png\.h",
    "libjpeg-turbo": r"(turbojpeg|jpeglib)\.h",
    "Opus": r"opus/.*",
    "webrtc-audio-processing": r"webrtc/.*",
    "speexdsp": r"speex/.*",
    "udev": r"libudev\.h",
    "GSSAPI": r"gssapi(\.h|/.*)",
    "x264": r"x264(_config)?\.h",
    "Duktape": r"duk(tape|_config)\.h",
    "pacparser": r"pacparser\.h",
    "PCRE2": r"pcre2(posix)?\.h",
    "MuPDF": r"mupdf/.*",
}

# (files, library, why): the places outside platform/ allowed by design.
ALLOWED = [
    ("common/vxCommonZLib.cpp", "zlib", "zlib is a dependency bound directly by its unit, not a platform"),
    ("media/audio/vxAudioCodecOpus.cpp", "Opus",
     "libopus is a dependency bound at run time by its unit; its header only gives the bound functions' types"),
    ("net/vxPacParser.Duktape.cpp", "Duktape", "Duktape is the PAC engine, a dependency bound directly by its unit"),
    ("net/vxPacParser.PacParser.cpp", "pacparser",
     "pacparser is the fallback PAC engine bound at run time by its unit; its header only gives the bound functions' types"),
    ("net/helper/vxPacHelper.cpp", "pacparser",
     "the helper process runs the fallback PAC engine bound at run time; its header only gives the bound functions' types"),
    ("*_test.cpp", "sockets", "a test plays the raw peer on the wire or inspects a handle from outside"),
    ("bench/video_bench.cpp", "FFmpeg", "the benchmark holds our colour conversion against libswscale's"),
    ("bench/live_share_bench.cpp", "X11", "the benchmark draws the window it captures on an X server of its own"),
    ("bench/recorder_bench.cpp", "X11", "the benchmark moves the window it records on an X server of its own"),
    ("testing/*", "sockets", "the test support finds free ports and starts peers"),
    ("testing/presence_server/vxPresenceServer.cpp", "OpenSSL",
     "the presence server's own HTTP stack (cpp-httplib over OpenSSL) takes the meeting server's TLS policy"),
    ("fuzz/LoopbackPeer.h", "sockets", "the fuzz targets of proxy clients play the proxy on a loopback port"),
    ("bench/*", "zlib", "the bitmap codec's benchmark compares it with zlib, libpng and libjpeg-turbo"),
    ("bench/*", "libpng", "the bitmap codec's benchmark compares it with zlib, libpng and libjpeg-turbo"),
    ("bench/*", "libjpeg-turbo", "the bitmap codec's benchmark compares it with zlib, libpng and libjpeg-turbo"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCES = ("*.c", "*.cc", "*.cpp", "*.h", "*.hpp")


def library_of(path):
    for name, pattern in LIBRARIES.items():
        if re.fullmatch(pattern, path):
            return name
    return None


def main():
    files = subprocess.run(["git", "ls-files", "--", *SOURCES], check=True, capture_output=True,
                           text=True).stdout.split()
    used = set()
    faults = []
    for file in files:
        with open(file, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                library = match and library_of(match.group(1))
                if not library:
                    continue
                where = f"{file}:{number}: {match.group(1)}"
                if library == "X11" and file.endswith((".h", ".hpp")):
                    faults.append(f"{where}: X11 headers only in .cpp files")
                if file.startswith("platform/"):
                    continue
                allowance = next((a for a in ALLOWED if a[1] == library and fnmatch.fnmatch(file, a[0])), None)
                if allowance:
                    used.add(allowance)
                else:
                    faults.append(f"{where}: {library} belongs behind platform/")
    for allowance in ALLOWED:
        if allowance not in used:
            faults.append(f"scripts/check-includes.py: the allowance {allowance[0]} ({allowance[1]}) is unused")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    print(f"check-includes: {len(files)} files, wrapped libraries only under platform/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
