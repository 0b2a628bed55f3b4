// On the desktop clipboard the formats are MIME types: a format name that is one travels as it is,
// any other under "application/x-vx-" and the name. The device-independent bitmap goes beside a
// picture in the desktop's image types, so that other programs can paste it too.
#include "common/desktop/vxCommonClipboard.h"

#include <cstring>

#include "common/desktop/vxBitmap.Desktop.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/rtl/Classes.h"

namespace {

// Registered format ids start where Windows starts them.
const uint32_t cFirstRegisteredFormat = 0xC000;
// The smallest header BmpFileFromDib accepts, and the one DibFromBitmap writes.
const uint32_t cBitmapInfoHeaderSize = 40;
const uint32_t cBmpFileHeaderSize = 14;
const uint32_t cBiBitFields = 3;

// Assembles the value low byte first, whatever the machine's byte order or alignment. Nothing
// checks the range here: the caller must make sure that pos + 4 bytes exist.
uint32_t ReadU32(const TBytes& b, size_t pos) {
    return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
}
uint16_t ReadU16(const TBytes& b, size_t pos) {
    return uint16_t(b[pos] | b[pos + 1] << 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

} // namespace

const char16_t* const TvxClipboard::cDibFormat = u"application/x-vx-dib";

TvxClipboard::TvxClipboard() {
    throw EInvalidOperation(u"Don't create a TvxClipboard manually. Use the Clipboard function instead.");
}

TvxClipboard& Clipboard() {
    // Built on the first call through the TPrivate constructor, since the default one throws.
    static TvxClipboard cClipboard(TvxClipboard::TPrivate{});
    return cClipboard;
}

String TvxClipboard::FormatMimeType(const String& lName) {
    // "image/png" stays as it is, while "notes" becomes "application/x-vx-notes".
    return lName.find(u'/') != String::npos ? lName : u"application/x-vx-" + lName;
}

// Returns the id a name already has, or registers it under the next one. The id comes from the
// map's size: 0xC000 for an empty map, then 0xC001. Erasing entries would make ids repeat.
uint32_t TvxClipboard::FindFormat(const String& lName) {
    const auto it = FRegisteredFormats.find(lName);
    if (it != FRegisteredFormats.end()) return it->second;
    const uint32_t id = cFirstRegisteredFormat + uint32_t(FRegisteredFormats.size());
    FRegisteredFormats.emplace(lName, id);
    return id;
}

void TvxClipboard::Clear() {
    SysClipboardClear();
}

String TvxClipboard::GetText() {
    return SysClipboardGetText();
}

bool TvxClipboard::HasText() {
    return !GetText().empty();
}

void TvxClipboard::SetText(const String& lText) {
    SysClipboardSetText(lText);
}

bool TvxClipboard::HasCustomData(const String& lName) {
    if (lName.empty()) return false;
    // Called for its side effect: the name gets registered even if the clipboard holds nothing
    // under it.
    FindFormat(lName);
    return SysClipboardHasFormat(FormatMimeType(lName));
}

void TvxClipboard::PutCustomData(const String& lName, const TBytes& lData) {
    if (lName.empty() || lData.empty()) return;
    FindFormat(lName);
    SysClipboardAddData(FormatMimeType(lName), lData);
}

bool TvxClipboard::GetCustomData(const String& lName, TBytes& lData) {
    lData.clear();
    if (lName.empty()) return false;
    FindFormat(lName);
    const String mime = FormatMimeType(lName);
    if (!SysClipboardHasFormat(mime)) return false;
    lData = SysClipboardGetData(mime);
    // An entry that is present but empty counts as missing, in line with PutCustomData, which
    // refuses empty data.
    return !lData.empty();
}

bool TvxClipboard::HasBitmap() {
    return SysClipboardHasFormat(cDibFormat) || SysClipboardHasImage();
}

// Puts the 14-byte file header in front of a device-independent bitmap so that an image reader can
// take it. The result is empty if the header is cut short or the pixels would start beyond the
// end. A 3 x 2 picture from DibFromBitmap has 40 + 24 bytes, which gives a pixel offset of 54 and
// a file of 78 bytes.
TBytes TvxClipboard::BmpFileFromDib(const TBytes& lDib) {
    if (lDib.size() < cBitmapInfoHeaderSize) return {};
    const uint32_t headerSize = ReadU32(lDib, 0);
    if (headerSize < cBitmapInfoHeaderSize || headerSize > lDib.size()) return {};
    const uint16_t bitCount = ReadU16(lDib, 14);
    const uint32_t compression = ReadU32(lDib, 16);
    uint32_t colours = ReadU32(lDib, 32);
    // Zero stands for a full palette at these depths: 8 bits give 256 entries, 1024 bytes.
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    // In 32 bits a colour count of 0x40000000 would wrap to 0 here and slip past the offset check
    // below.
    uint64_t extra = uint64_t(colours) * 4;
    // Larger headers hold the masks within themselves, so headerSize already covers them.
    if (headerSize == cBitmapInfoHeaderSize && compression == cBiBitFields) extra = 12; // three colour masks
    const uint64_t offset = cBmpFileHeaderSize + headerSize + extra;
    if (offset > cBmpFileHeaderSize + lDib.size()) return {};
    TBytes file(cBmpFileHeaderSize + lDib.size());
    // 19778 is 0x4D42, and its low byte, 0x42 or 'B', is written first.
    PutU16(&file[0], 19778); // "BM"
    PutU32(&file[2], uint32_t(file.size()));
    PutU32(&file[10], uint32_t(offset));
    std::memcpy(&file[cBmpFileHeaderSize], lDib.data(), lDib.size());
    return file;
}

// Prefers the device-independent bitmap over the desktop's image; if the former is there but
// malformed, the image is not tried. Null covers both an empty clipboard and a failed decoding.
std::unique_ptr<TvxBitmap> TvxClipboard::GetBitmap() {
    try {
        TBytes file;
        if (SysClipboardHasFormat(cDibFormat))
            file = BmpFileFromDib(SysClipboardGetData(cDibFormat));
        else if (SysClipboardHasImage())
            file = SysClipboardGetImageAsBmp(); // a picture another program put there
        if (file.empty()) return nullptr;
        TBytesStream stream(file);
        stream.SetPosition(0);
        return std::unique_ptr<TvxBitmap>(TvxBitmap::CreateFromStream(stream));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The bitmap's rows bottom-up (the positive height of the header says so), each width x 4 bytes.
TBytes TvxClipboard::DibFromBitmap(TvxBitmap& lBitmap) {
    // The 64-bit type keeps the size product below from overflowing 32 bits.
    const int64_t width = lBitmap.Width(), height = lBitmap.Height();
    if (width * height * 4 <= 0) return {};
    TBytes dib(size_t(cBitmapInfoHeaderSize + width * height * 4), 0);
    PutU32(&dib[0], cBitmapInfoHeaderSize);
    PutU32(&dib[4], uint32_t(width));
    PutU32(&dib[8], uint32_t(height));
    PutU16(&dib[12], 1);
    // The header fields after this stay zero, meaning uncompressed pixels and no palette. Rows of
    // 32-bit pixels are multiples of four bytes, so they need no padding.
    PutU16(&dib[14], 32);
    TBitmapData map;
    if (!lBitmap.Map(TMapAccess::Read, map)) return {};
    const size_t rowBytes = size_t(width) * 4;
    // The first row written is the picture's last: with a height of 2, row 0 takes mapped row 1.
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(&dib[cBitmapInfoHeaderSize + size_t(y) * rowBytes],
                    map.Data + size_t(height - 1 - y) * size_t(map.Pitch), rowBytes);
    lBitmap.Unmap(map);
    return dib;
}

// Prepares both forms before touching the clipboard, so a null or empty bitmap, or a failed
// conversion, leaves its contents alone. Exceptions end here, and the caller gets no sign of
// failure.
void TvxClipboard::SetBitmap(TvxBitmap* lBitmap) {
    try {
        if (!lBitmap) return;
        const TBytes dib = DibFromBitmap(*lBitmap);
        TBitmap picture;
        if (dib.empty() || !CopyToToolkitBitmap(*lBitmap, picture)) return;
        SysClipboardSetDataAndImage(cDibFormat, dib, picture);
    } catch (const std::exception&) {
    }
}
