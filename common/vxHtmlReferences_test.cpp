#include "common/vxHtmlReferences.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

TEST(HtmlReferences, EachReferenceIsDecodedOnceAndTheRestStaysAsItStands) {
    const struct {
        const char16_t* Html;
        const char16_t* Text;
    } cases[] = {
        {u"&lt;a&gt; &amp; &quot;q&quot; &apos;s&apos;", u"<a> & \"q\" 's'"},
        {u"&amp;lt; &amp;#65;", u"&lt; &#65;"},
        {u"&eacute;&Eacute;&euro;&thetasym;&nbsp;", u"\u00E9\u00C9\u20AC\u03D1 "},
        {u"&#65;&#x42;&#X43;&#128512;&#x1F600;", u"ABC\U0001F600\U0001F600"},
        // Numbers of no character: zero, a surrogate half, beyond Unicode.
        {u"&#0;&#xD800;&#x110000;", u"\uFFFD\uFFFD\uFFFD"},
        // No reference: no ";", an unknown or wrongly cased name, no digits, a ";" too far to end one.
        {u"&amp &bogus; &EURO; &#; &#x; &#12a; &", u"&amp &bogus; &EURO; &#; &#x; &#12a; &"},
        {u"&averyveryverylongname;", u"&averyveryverylongname;"},
        {u"&&amp;", u"&&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHtmlReferences(c.Html), c.Text) << UTF8Encode(c.Html);
}

// Escaped text reads back as typed, markup and references in it too.
TEST(HtmlReferences, EscapedTextDecodesToItselfAndNothingInItIsMarkup) {
    const String typed = u"<b a='1'>AT&amp;T \"q\" &#65; \u00E9</b>";
    const String escaped = HtmlEscapeText(typed);
    EXPECT_EQ(escaped, u"&lt;b a=&#39;1&#39;&gt;AT&amp;amp;T &quot;q&quot; &amp;#65; \u00E9&lt;/b&gt;");
    EXPECT_EQ(escaped.find_first_of(u"<>\"'"), String::npos);
    EXPECT_EQ(DecodeHtmlReferences(escaped), typed);
    EXPECT_EQ(HtmlEscapeText(u""), u"");
}
