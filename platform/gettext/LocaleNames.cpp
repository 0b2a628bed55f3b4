// ICU's available locales and their display names in themselves.
#include "platform/gettext/LocaleNames.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace {

// Built once: the available locales and their languages, lower-cased with "_" between the parts.
const std::set<std::string>& KnownLocales() {
    static const std::set<std::string> known = [] {
        std::set<std::string> s;
        for (int32_t i = 0, n = uloc_countAvailable(); i < n; ++i) {
            std::string id = uloc_getAvailable(i);
            std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            s.insert(id);
            // "de_at" also adds "de"; an id without "_" is inserted twice, which the set absorbs.
            s.insert(id.substr(0, id.find('_')));
        }
        return s;
    }();
    return known;
}

String FromUChars(const UChar* lText, int32_t lLength) {
    return String(reinterpret_cast<const char16_t*>(lText), size_t(std::max(lLength, 0)));
}

} // namespace

bool LocaleNativeName(const String& lCulture, String& lName) {
    std::string id = ToNativePath(lCulture);
    std::replace(id.begin(), id.end(), '-', '_');
    // The lower-cased copy serves only the lookup, so "DE-at" is found as well; ICU gets the id in
    // the caller's case.
    std::string key = id;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // ICU does not fail for an unknown locale but hands back its code as the name, so the id is
    // checked first.
    if (id.empty() || !KnownLocales().count(key)) return false;
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const bool regional = id.find('_') != std::string::npos;
    // The id is passed twice: as the locale to name and as the language to name it in.
    const int32_t length = regional ? uloc_getDisplayName(id.c_str(), id.c_str(), buffer, 256, &status)
                                    : uloc_getDisplayLanguage(id.c_str(), id.c_str(), buffer, 256, &status);
    // A name longer than the buffer sets a failure status, so a clipped name is never returned.
    if (U_FAILURE(status) || length <= 0) return false;
    lName = FromUChars(buffer, std::min(length, int32_t(256)));
    return true;
}
