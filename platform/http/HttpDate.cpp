#include "platform/http/HttpDate.h"

#include <curl/curl.h>

#include "platform/rtl/DateUtils.h"

bool TryDecodeHttpDate(const String& lText, TDateTime& lUTC) {
    // libcurl's parser reads every form of RFC 9110 and answers -1 for anything else.
    const std::string text = UTF8Encode(lText);
    if (text.empty() || text.size() > 128) return false;
    const time_t t = curl_getdate(text.c_str(), nullptr);
    if (t == static_cast<time_t>(-1)) return false;
    lUTC = UnixToDateTime(static_cast<int64_t>(t));
    return true;
}
