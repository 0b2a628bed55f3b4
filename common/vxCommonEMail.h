// Hands a new message with a subject and a body to the user's mail program, for the user to address
// and send.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// lFormat 1: lBody is HTML (the mail program gets its text); any other value: plain text.
// True when the message was handed over; false with lErrorMsg set otherwise.
bool SendEMail(const String& lSubject, const String& lBody, uint8_t lFormat, String& lErrorMsg);
// The simple HTML to text conversion: line breaks and tags dropped, blanks before breaks and tags
// dropped, the six common entities replaced.
String HtmlToPlainText(const String& lHtml);
