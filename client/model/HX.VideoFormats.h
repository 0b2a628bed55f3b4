// The video format list of the configuration server and the rows the format dialog shows: "major.minor" versions,
// the server entries that apply to the running system, the file names that may be written into the video-format
// folder, and the escaped name of a file on the server.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

struct TFormatVersion {
    int32_t Major = 0, Minor = 0;
};
// Two decimal integers split at the first "."; text after a second "." is ignored; a missing or bad part keeps the
// default's.
TFormatVersion ParseFormatVersion(const String& lText, TFormatVersion lDefault);
// Higher major, or the same major and a higher minor.
bool IsNewerVersion(TFormatVersion lCandidate, TFormatVersion lCurrent);

// A name that stays inside the folder: not empty, no path separator, no drive, not "." or "..".
bool IsPlainFileName(const String& lName);

struct TServerFormat {
    String FileName;
    String Name;
    TFormatVersion MinVersion;
    TFormatVersion MaxVersion; // a major of 0: no limit
    String Version;            // as the server wrote it ("1.0" when absent)
    String CaptureFormat;
    String Date;
};

// The server's list is at most this large; a larger answer is not read at all.
inline constexpr size_t cMaxFormatListBytes = 1 << 20;
// The entries of the document's root in order, with their defaults; children without a plain file name are left
// out. A document that does not parse gives none.
std::vector<TServerFormat> ParseServerFormats(const TBytes& lXml);
// Whether an entry applies to the running system's version.
bool FormatAppliesTo(const TServerFormat& lFormat, TFormatVersion lRunning);

// The file name escaped by RFC 3986 rules (unreserved characters kept, every other UTF-8 byte as %XX).
String EscapeUriComponent(const String& lText);
