/*
 * Turns the server's XML list into entries and decides which of them suit a system version.
 * ParseServerFormats drops children without a plain file name and fills in defaults, reading
 * versions through ParseFormatVersion; FormatAppliesTo then compares them with the running
 * version. Bad input yields defaults or an empty list instead of an exception from the parser.
 */
#include "client/model/HX.VideoFormats.h"

#include "common/vxXmlClasses.h"

namespace {

// Writes lValue only on success, which is how a caller's default survives a bad part.
bool ParsePart(const String& lText, int32_t& lValue) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int32_t.
    if (lText.empty() || lText.size() > 9) return false;
    int32_t v = 0;
    for (char16_t c : lText) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    lValue = v;
    return true;
}

} // namespace

TFormatVersion ParseFormatVersion(const String& lText, TFormatVersion lDefault) {
    TFormatVersion v = lDefault;
    const size_t dot = lText.find(u'.');
    // Without a dot, substr takes the whole text, so "3" sets the major and leaves the default
    // minor.
    ParsePart(Trim(lText.substr(0, dot)), v.Major);
    if (dot != String::npos) {
        String minor = lText.substr(dot + 1);
        minor = minor.substr(0, minor.find(u'.'));
        ParsePart(Trim(minor), v.Minor);
    }
    return v;
}

bool IsNewerVersion(TFormatVersion lCandidate, TFormatVersion lCurrent) {
    return lCandidate.Major > lCurrent.Major ||
           (lCandidate.Major == lCurrent.Major && lCandidate.Minor > lCurrent.Minor);
}

bool IsPlainFileName(const String& lName) {
    if (lName.empty() || lName == u"." || lName == u"..") return false;
    for (char16_t c : lName)
        if (c == u'/' || c == u'\\' || c == u':' || c == 0) return false;
    return true;
}

std::vector<TServerFormat> ParseServerFormats(const TBytes& lXml) {
    std::vector<TServerFormat> out;
    if (lXml.empty() || lXml.size() > cMaxFormatListBytes) return out;
    TvxXmlDocument doc;
    try {
        doc.LoadFromXml(lXml);
    } catch (const Exception&) {
        return out;
    }
    const TvxXmlElement* root = doc.GetRoot();
    for (int32_t i = 0; root && i < root->GetChildCount(); ++i) {
        const TvxXmlElement* e = root->GetChildren(i);
        if (!e || !e->HasAttribute(u"filename")) continue;
        TServerFormat f;
        f.FileName = e->GetAttributeAsString(u"filename");
        if (!IsPlainFileName(f.FileName)) continue;
        // An entry without a name shows its file name without the extension: "cam.xvf" becomes
        // "cam".
        f.Name = e->AttributeAsStringDef(u"name", ChangeFileExt(f.FileName, u""));
        f.MinVersion = ParseFormatVersion(e->AttributeAsStringDef(u"minwinversion", u""), {0, 0});
        f.MaxVersion = ParseFormatVersion(e->AttributeAsStringDef(u"maxwinversion", u""), {0, 0});
        f.Version = e->AttributeAsStringDef(u"version", u"1.0");
        f.CaptureFormat = e->AttributeAsStringDef(u"captureformat", u"");
        f.Date = e->AttributeAsStringDef(u"date", u"");
        out.push_back(std::move(f));
    }
    return out;
}

bool FormatAppliesTo(const TServerFormat& lFormat, TFormatVersion lRunning) {
    if (IsNewerVersion(lFormat.MinVersion, lRunning)) return false;
    // Both limits are inclusive. A maximum of 6.1 excludes 10.0, while a major of 0, also the
    // result of an absent attribute, excludes nothing.
    if (lFormat.MaxVersion.Major > 0 && IsNewerVersion(lRunning, lFormat.MaxVersion)) return false;
    return true;
}

String EscapeUriComponent(const String& lText) {
    static const char cHex[] = "0123456789ABCDEF";
    String out;
    // Unsigned bytes keep b >> 4 within 0 to 15 for bytes from 0x80 up.
    for (unsigned char b : UTF8Encode(lText)) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += char16_t(b);
        } else {
            out += u'%';
            out += char16_t(cHex[b >> 4]);
            out += char16_t(cHex[b & 15]);
        }
    }
    return out;
}
