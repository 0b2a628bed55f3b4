// The clipboard: Unicode text, 32-bit bitmaps and data of the program's own named formats, shared with
// other programs. One instance serves the process, on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/vxBitmap.h"

class TvxClipboard : public TObject {
    struct TPrivate {};

  public:
    // Raises: the one instance comes from Clipboard.
    TvxClipboard();
    explicit TvxClipboard(TPrivate) {}

    // The id of a named format, learned on first use and then kept.
    uint32_t FindFormat(const String& lName);
    void Clear();
    String GetText();
    bool HasText();
    void SetText(const String& lText);
    bool HasCustomData(const String& lName);
    // Adds the data beside what the clipboard holds (text, a bitmap, other formats).
    void PutCustomData(const String& lName, const TBytes& lData);
    bool GetCustomData(const String& lName, TBytes& lData);
    bool HasBitmap();
    // A new bitmap owned by the caller, or null; never raises.
    std::unique_ptr<TvxBitmap> GetBitmap();
    // Never raises.
    void SetBitmap(TvxBitmap* lBitmap);

    // The format the device-independent bitmap travels under between our programs.
    static const char16_t* const cDibFormat;
    // The clipboard type a format name travels under.
    static String FormatMimeType(const String& lName);
    // A BMP file made of the 14-byte file header and a clipboard device-independent bitmap; empty when
    // the bitmap's header is cut short.
    static TBytes BmpFileFromDib(const TBytes& lDib);
    static TBytes DibFromBitmap(TvxBitmap& lBitmap);

  private:
    friend TvxClipboard& Clipboard();
    std::map<String, uint32_t> FRegisteredFormats; // main thread
};

TvxClipboard& Clipboard();
