// The character references of HTML text ("&amp;", "&eacute;", "&#233;"): one table of named references and
// the ways this system decodes them, for every reader of HTML from the e-mail text up to the HTML viewer.
#pragma once

#include <string_view>

#include "platform/rtl/Types.h"

// The named references: the character entities of HTML 4.01 without the four basic names (quot, amp, lt, gt),
// plus "apos"; "nbsp" is a plain space here and "lsquo" and "rdquo" the plain quotes. Case-sensitive.
bool FindNamedHtmlReference(std::u16string_view AName, char16_t& AChar);

// One reference at AText[APos] == '&' appended to AOut: a name of the table or one of the four basic ones, or
// the number of a character ("&#233;", "&#xE9;"), ended by ";". A number that names no character (0, a
// surrogate half, beyond Unicode) gives U+FFFD. The length read; 0 for no reference, and nothing appended.
size_t DecodeHtmlReference(std::u16string_view AText, size_t APos, String& AOut);
// Every reference of the text decoded once: "&amp;lt;" gives "&lt;". What is no reference stays as it stands.
String DecodeHtmlReferences(std::u16string_view AText);

// The HTML viewer's decode, in three steps in this order: numeric references (kept to 16 bits, ";" optional),
// then the table's names of at most six letters, then the four basic names.
String HtmlDecode(const String& AText);
String HtmlEncode(const String& AText);

// Text shown as typed in HTML, in an element or a quoted attribute: "&", "<", ">", '"' and "'" become references.
String HtmlEscapeText(std::u16string_view AText);
