// Elements and character references.
#include "controls/html/FMX.vxHtmlViewer.Internals.Html.h"

#include <gtest/gtest.h>

namespace {

TEST(VxHtmlTags, CharacterReferences) {
    struct {
        const char16_t* FText;
        String FDecoded;
    } const cases[] = {
        // Basic references are decoded last and once.
        {u"&#65;&#x42;&amp;lt;", u"AB&lt;"},
        {u"&#38;lt;", u"<"},
        {u"&nbsp;&trade;&euro;", u" \u2122\u20ac"},
        {u"&Agrave;&agrave;", u"\u00c0\u00e0"},
        {u"&apos;&lsquo;&rdquo;", u"''\""},
        {u"&#X2a", u"*"},
        {u"&#;x", String(1, u'\0') + u"x"},
        {u"&#x", String(1, u'\0') + u"x"},
        // Codes keep 16 bits however long the digits run.
        {u"&#65601;", u"A"},
        // Names are case-sensitive, one to six characters long, and the unknown or dropped ones stay.
        {u"&TRADE; &bogus; &thetasym; &rArr; &", u"&TRADE; &bogus; &thetasym; &rArr; &"},
        {u"a &lt;b&gt; &quot;c&quot;", u"a <b> \"c\""},
        {u"no references", u"no references"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlDecode(c.FText), c.FDecoded) << UTF8Encode(c.FText);
    }
    // A run of digits of any length decodes to one character.
    uint32_t code = 0;
    for (char16_t d : String(u"99999999999999999999999"))
        code = (code * 10 + uint32_t(d - u'0')) & 0xFFFF;
    EXPECT_EQ(HtmlDecode(u"&#99999999999999999999999;"), String(1, char16_t(code)));
    EXPECT_EQ(HtmlEncode(u"<a href=\"x&y\">"), u"&lt;a href=&quot;x&amp;y&quot;&gt;");
}

TEST(VxHtmlTags, ElementsAndAttributes) {
    TvxSimpleCIStringDictionary attributes;
    attributes.Add(u"href", u"x.html");
    TvxHtmlTag tag(u"A", attributes);
    attributes.Add(u"id", u"late");
    EXPECT_EQ(tag.GetName(), u"a");
    EXPECT_TRUE(tag.HasAttributes());
    EXPECT_TRUE(tag.HasAttribute(u"HREF"));
    EXPECT_FALSE(tag.HasAttribute(u"id")); // the tag took a copy
    EXPECT_EQ(tag.GetAttribute(u"Href", u"-"), u"x.html");
    EXPECT_EQ(tag.GetAttribute(u"title", u"-"), u"-");
    TvxSimpleCIStringDictionary copy = tag.GetAttributes();
    copy.AddOrSetValue(u"href", u"changed");
    EXPECT_EQ(tag.GetAttribute(u"href", {}), u"x.html");
    EXPECT_FALSE(TvxHtmlTag(u"p").HasAttributes());
    EXPECT_TRUE(TvxHtmlTag(u"BR").IsVoidElement());
    EXPECT_FALSE(TvxHtmlTag(u"div").IsVoidElement());
    for (const char16_t* name : {u"area", u"basefont", u"ISINDEX", u"param", u"col"})
        EXPECT_TRUE(IsVoidElementName(name)) << UTF8Encode(name);
    EXPECT_FALSE(IsVoidElementName(u"source"));
}

} // namespace
