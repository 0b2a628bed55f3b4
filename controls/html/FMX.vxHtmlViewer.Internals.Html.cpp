/*
 * Implements an element as a lower-cased name with a case-insensitive attribute dictionary;
 * reading a value by name goes through one index search, and the void test compares the name with
 * a fixed list.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Html.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr std::u16string_view cVoidElements[] = {u"area", u"base",  u"basefont", u"br",   u"col",  u"frame", u"hr",
                                                 u"img",  u"input", u"isindex",  u"link", u"meta", u"param"};

} // namespace

TvxHtmlTag::TvxHtmlTag(const String& AName) : FName(LowerCase(AName)) {}

TvxHtmlTag::TvxHtmlTag(const String& AName, TvxSimpleCIStringDictionary AAttributes)
    : FName(LowerCase(AName)), FAttributes(std::move(AAttributes)) {}

bool TvxHtmlTag::IsVoidElement() const {
    return IsVoidElementName(FName);
}

// An attribute that is present but empty yields its empty value, not the default.
String TvxHtmlTag::GetAttribute(const String& AName, const String& ADefault) const {
    const String* value = FindAttribute(AName);
    return value ? *value : ADefault;
}

// The pointer leads into the tag's own dictionary, so it must not outlive the tag.
const String* TvxHtmlTag::FindAttribute(const String& AName) const {
    const int i = FAttributes.IndexOf(AName);
    return i >= 0 ? &FAttributes.Values(i) : nullptr;
}

bool IsVoidElementName(const String& AName) {
    return std::any_of(std::begin(cVoidElements), std::end(cVoidElements),
                       [&](std::u16string_view name) { return SameTextAs(AName, name); });
}
