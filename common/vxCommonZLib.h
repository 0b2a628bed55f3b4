// zlib (RFC 1950) compression of byte-array values that commands and records define as compressed.
#pragma once

#include <cstddef>

#include "platform/rtl/SysUtils.h"

VX_DECLARE_EXCEPTION(EZLibError, Exception);
VX_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
VX_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// Compressed values come from peers: inflating stops here so that a small bomb cannot exhaust memory.
inline constexpr size_t cMaxInflatedSize = size_t(64) << 20;

// Deflate with the zlib header and Adler-32 trailer at the default level; empty in, empty out.
TBytes CompressBytes(const TBytes& lData);
// Inflates a zlib stream; empty in, empty out. A damaged or truncated stream, or one that inflates
// beyond lMaxSize bytes, raises EZDecompressionError.
TBytes DecompressBytes(const TBytes& lData, size_t lMaxSize = cMaxInflatedSize);
