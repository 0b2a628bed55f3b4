/*
 * Collects small helpers for presence texts, line ends, contact pictures, streams, locale names
 * and window effects. They keep no state between calls except the built-in pictures, which are
 * drawn and encoded once on first use. LoadPictureOrDefault falls back on those pictures. The
 * presence routines run inside GuardedRoutine and name a fall-back value there.
 */
#include "contacts/logic/LQ.Common.h"

#include <clocale>
#include <cstring>
#include <thread>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/gettext/Gettext.h"

namespace {

const char16_t cRandomChars[] = u"abcdefghijklmnopqrstuvwxyz0123456789";

// A plain square in its own colour, so each fall-back is told apart in a list.
TBytes MakeBuiltInPicture(TAlphaColor lColor) {
    TBitmap bitmap(48, 48);
    bitmap.Clear(lColor);
    TBytesStream stream;
    bitmap.SaveToStream(stream);
    // Copied out because the stream's memory goes away with the stream.
    TBytes out(stream.Memory(), stream.Memory() + stream.GetSize());
    return out;
}

} // namespace

// Looks the word up by turning each listed state into its word, so both directions share one
// table. csNA is not in the list and is never returned.
TPresenceState InternalStatusStrToStatusType(const String& lWord) {
    return GuardedRoutine(u"InternalStatusStrToStatusType", csDefault, [&] {
        const String word = LowerCase(lWord);
        for (TPresenceState s : {csOnline, csBusy, csAway, csInvisible, csOffline, csPending})
            if (word == StatusTypeToInternalStatusStr(s)) return s;
        return csDefault;
    });
}

String PresenceStateToUIString(TPresenceState lState) {
    return GuardedRoutine(u"PresenceStateToUIString", String(), [&]() -> String {
        switch (lState) {
        case csOnline:
        // Shown like csOnline; the two cannot be told apart by their text.
        case csNA:
            return Tr(u"Online");
        case csBusy:
            return Tr(u"Busy");
        case csAway:
            return Tr(u"Away");
        case csInvisible:
            return Tr(u"Appear offline");
        case csOffline:
            return Tr(u"Offline");
        case csDefault:
            return Tr(u"Appear as Last Login Status");
        case csPending:
            return Tr(u"Pending approval");
        }
        return {};
    });
}

// "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is. The check looks at the input, so "\n\n"
// becomes two full pairs.
String ConvertDisplayMessage(const String& lText) {
    String out;
    out.reserve(lText.size());
    for (size_t i = 0; i < lText.size(); ++i) {
        if (lText[i] == u'\n' && (i == 0 || lText[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(lText[i]);
    }
    return out;
}

const TBytes& BuiltInPicture(TLQBuiltInPicture lPicture) {
    // The order must follow TLQBuiltInPicture, whose values are used as the index.
    static const TBytes pictures[] = {MakeBuiltInPicture(0xFFE0E0E0), MakeBuiltInPicture(0xFF8CB4D2),
                                      MakeBuiltInPicture(0xFFB0B0B0), MakeBuiltInPicture(0xFF707070)};
    return pictures[lPicture];
}

// lDefault chooses the fall-back only when a picture is expected but is missing or does not load.
// False therefore covers a loaded picture as well as the other two fall-backs.
bool LoadPictureOrDefault(TBitmap& lBitmap, TStream* lPicture, bool lHasPicture, bool lDefault) {
    auto load = [&lBitmap](const TBytes& lBytes) {
        TBytesStream stream(lBytes);
        lBitmap.LoadFromStream(stream);
    };
    if (!lHasPicture) {
        load(BuiltInPicture(bpNoPicture));
        return false;
    }
    // Fewer than two bytes count as no picture; otherwise the stream is rewound, as its position
    // may be anywhere.
    if (lPicture && lPicture->GetSize() >= 2) {
        lPicture->SetPosition(0);
        if (lBitmap.LoadFromStream(*lPicture)) return false;
    }
    load(BuiltInPicture(lDefault ? bpDefaultPicture : bpUnknownPicture));
    return lDefault;
}

bool BytesToMemoryStream(const TBytes& lBytes, TMemoryStream* lStream) {
    // Empty input leaves the stream's old content in place.
    if (!lStream || lBytes.empty()) return false;
    lStream->Clear();
    lStream->WriteBuffer(lBytes.data(), int64_t(lBytes.size()));
    lStream->SetPosition(0);
    return true;
}

void CopyMemoryStream(TStream& lSource, TMemoryStream& lTarget) {
    // Clearing the target would otherwise wipe the source before it is read.
    if (&lSource == &lTarget) return;
    lSource.SetPosition(0);
    lTarget.Clear();
    lTarget.LoadFromStream(lSource);
}

String GetURLTail(const String& lText) {
    const size_t at = lText.rfind(u'/');
    return at == String::npos ? lText : lText.substr(at);
}

// The character array ends with a zero, so its size is 37 and the subtraction leaves the 36 real
// characters. A length of zero or less gives an empty text.
String RandomString(int32_t lLength) {
    String out;
    for (int32_t i = 0; i < lLength; ++i)
        out.push_back(cRandomChars[SystemRandomRange(uint32_t(std::size(cRandomChars) - 1))]);
    return out;
}

void GetLocaleName(String& lText) {
    // "de_AT.UTF-8" -> "de-AT"
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    std::string locale = name ? name : "";
    // These names carry no language, so the LANG variable is asked instead.
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        const char* lang = std::getenv("LANG");
        locale = lang ? lang : "";
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    const size_t sep = locale.find('_');
    // The hyphen is there even without a country: "de" gives "de-", and an empty locale gives "-".
    lText = UTF8Decode(sep == std::string::npos ? locale + "-" : locale.substr(0, sep) + "-" + locale.substr(sep + 1));
}

// Each jolt starts from the position read here, so the window ends where it began: from 100, 100
// it goes to 110, 110 and back. The call blocks for at least 40 ms a round while messages are
// still processed.
void ShakeForm(TCommonCustomForm& lForm, int32_t lCount) {
    static const int kSteps[4][2] = {{10, 10}, {-10, -10}, {10, -10}, {-10, 10}};
    const int left = lForm.GetLeft(), top = lForm.GetTop(), width = lForm.GetWidth(), height = lForm.GetHeight();
    for (int32_t n = 0; n < lCount; ++n)
        for (const auto& step : kSteps) {
            lForm.SetBounds(left + step[0], top + step[1], width, height);
            lForm.Invalidate();
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lForm.SetBounds(left, top, width, height);
            lForm.Invalidate();
            ProcessMessages();
        }
}

void ShowCommunicationError() {
    ShowMessage(Tr(u"Unable to communicate with server.") + u" " + Tr(u"Please try again."));
}

void SetFormTop(TCommonCustomForm& lForm, int32_t lValue) {
    lForm.SetTop(lValue);
}

void SetFormLeft(TCommonCustomForm& lForm, int32_t lValue) {
    lForm.SetLeft(lValue);
}
