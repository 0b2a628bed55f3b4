// Addresses in texts become links; a link reports its clicks and shows the hand cursor.
#include "controls/FMX.vxLinkableText.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"
#include "platform/regex/RegularExpressions.h"

namespace {

String Link(const String& AAddress) {
    return u"<a href=\"" + AAddress + u"\">" + AAddress + u"</a>";
}

TEST(VxLinkableText, WhatBecomesALink) {
    struct {
        String Text;
        String Marked; // empty: no link, the text paints as plain text
    } const cases[] = {
        {u"see http://example.com/a?b=1&c=2 now", u"see " + Link(u"http://example.com/a?b=1&amp;c=2") + u" now"},
        {u"https://x.org", Link(u"https://x.org")},
        {u"get ftp://files.example.com/f.zip", u"get " + Link(u"ftp://files.example.com/f.zip")},
        // Brackets and the comma belong to the address characters.
        {u"(https://a.b/c)", u"(" + Link(u"https://a.b/c)")},
        {u"http://a.b, https://c.d", Link(u"http://a.b,") + u" " + Link(u"https://c.d")},
        {u"http://a.b ; https://c.d", Link(u"http://a.b") + u" ; " + Link(u"https://c.d")},
        // Glued to a word (letters of any script, digits) an address stays text.
        {u"xhttp://example.com", u""},
        {u"1ftp://host/file", u""},
        {u"\u00E9http://example.com", u""},
        {u"x http://a.b yhttp://c.d", u"x " + Link(u"http://a.b") + u" yhttp://c.d"},
        // No scheme, another scheme or no address after it: no link.
        {u"www.example.com", u""},
        {u"someone@example.com", u""},
        {u"mailto:someone@example.com", u""},
        {u"HTTP://EXAMPLE.COM", u""},
        {u"http://", u""},
        {u"http:/x.y", u""},
        {u"no addresses here", u""},
        {u"", u""},
        // Word characters are ASCII ones: the address ends at the first other letter.
        {u"https://example.com/p\u00E4ge", Link(u"https://example.com/p") + u"\u00E4ge"},
        // Markup and entities around and inside links are shown as typed.
        {u"<b>x</b> & http://a.b/<i>", u"&lt;b&gt;x&lt;/b&gt; &amp; " + Link(u"http://a.b/") + u"&lt;i&gt;"},
        {u"AT&amp;T http://a.b/?q=1&amp;b=2 &#x202E;\"x\"",
         u"AT&amp;amp;T " + Link(u"http://a.b/?q=1&amp;amp;b=2") + u" &amp;#x202E;&quot;x&quot;"},
        {u"http://a.b/'x'", Link(u"http://a.b/&#39;x&#39;")},
        // A lone surrogate in the text does not stop the search.
        {String(u"\xD800 http://a.b"), String(u"\xD800 ") + Link(u"http://a.b")},
    };
    TvxLinkableText text;
    for (const auto& c : cases) {
        text.SetText(c.Text);
        EXPECT_EQ(UTF8Encode(text.GetTextUrl()), UTF8Encode(c.Marked)) << UTF8Encode(c.Text);
        EXPECT_EQ(text.GetText(), c.Text);
    }
}

TEST(VxLinkableText, ABadPatternIsRefusedWithItsPosition) {
    try {
        TRegEx bad(u"(ab");
        FAIL() << "no error";
    } catch (const ERegularExpressionError& e) {
        EXPECT_NE(e.Message().find(u"offset 3"), String::npos) << UTF8Encode(e.Message());
    }
    // Empty matches are never reported with roNotEmpty, and never loop without it.
    EXPECT_EQ(TRegEx(u"x*", {roNotEmpty}).Matches(u"axxb").size(), 1u);
    EXPECT_EQ(TRegEx(u"x*").Matches(u"ab").size(), 3u);
}

struct VxLinkableTextOnAForm : fmxtest::TFormTest {
    TvxLinkableText* Text = nullptr;
    std::vector<std::string> Events;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 60);
        Text = new TvxLinkableText(&Form);
        Text->SetBounds(0, 0, 400, 40);
        Text->HorzTextAlign = TTextAlign::Leading;
        Text->SetParent(&Form);
        Text->SetOnAnchorClick([this](TObject*, const String& a) { Events.push_back("click " + UTF8Encode(a)); });
        Text->SetOnRightClick([this](TObject*, bool url, const String& a) {
            Events.push_back(std::string("right ") + (url ? "url " : "text ") + UTF8Encode(a));
        });
    }
    void Press(TMouseButton AButton, float X, float Y) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(AButton, {AButton == mbLeft ? ssLeft : ssRight}, X, Y);
        Form.MouseUp(AButton, {}, X, Y);
    }
};

TEST_F(VxLinkableTextOnAForm, ALinkReportsClicksAndShowsTheHandAndTheRestOfTheTextDoesNot) {
    Text->SetText(u"http://example.com is where it is");
    Form.MouseMove({}, 5, 20);
    EXPECT_EQ(Text->GetCursor(), crHandPoint);
    Form.MouseMove({}, 390, 20);
    EXPECT_EQ(Text->GetCursor(), crDefault);

    Press(mbLeft, 5, 20);
    Press(mbLeft, 390, 20);
    Press(mbRight, 5, 20);
    Press(mbRight, 390, 20);
    EXPECT_EQ(Events,
              (std::vector<std::string>{"click http://example.com", "right url http://example.com", "right text "}));

    // Drawn in the link colour.
    Text->SetURLColor(TAlphaColors::Red);
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("vx-linkabletext.png")));
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const TAlphaColor c = shot->GetPixel(x, y);
            red += RedOf(c) > 200 && GreenOf(c) < 80 && BlueOf(c) < 80;
        }
    EXPECT_GT(red, 20);
}

TEST_F(VxLinkableTextOnAForm, EntitiesStayTextAndALinkOpensTheAddressAsTyped) {
    Text->SetText(u"http://a.b/?q=1&amp;b=2 is it");
    Press(mbLeft, 5, 20);
    EXPECT_EQ(Events, (std::vector<std::string>{"click http://a.b/?q=1&amp;b=2"}));
    // Typed entities are drawn as their characters, not as what they would stand for.
    const auto draw = [&](const String& AText) {
        Text->SetText(AText);
        return Form.MakeScreenshot(1);
    };
    const auto differs = [](const auto& a, const auto& b) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
                if (a->GetPixel(x, y) != b->GetPixel(x, y)) return true;
        return false;
    };
    const auto typed = draw(u"AT&amp;T &#x202E;xy http://a.b");
    typed->SaveToFile(UTF8Decode(fmxtest::Artefact("vx-linkabletext-entities.png")));
    EXPECT_TRUE(differs(typed, draw(u"AT&T \u202Exy http://a.b")));
    EXPECT_FALSE(differs(typed, draw(u"AT&amp;T &#x202E;xy http://a.b")));
}

TEST_F(VxLinkableTextOnAForm, WithoutAddressesItIsAPlainText) {
    Text->SetText(u"nothing to follow <b>here</b>");
    auto* plain = new TText(&Form);
    plain->SetBounds(0, 0, 400, 40);
    plain->HorzTextAlign = TTextAlign::Leading;
    plain->SetText(Text->GetText());
    Text->SetVisible(false);
    plain->SetParent(&Form);
    auto expected = Form.MakeScreenshot(1);
    plain->SetVisible(false);
    Text->SetVisible(true);
    auto shot = Form.MakeScreenshot(1);
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            differ += shot->GetPixel(x, y) != expected->GetPixel(x, y);
    EXPECT_EQ(differ, 0);

    Form.MouseMove({}, 5, 20);
    EXPECT_EQ(Text->GetCursor(), crDefault);
    Press(mbLeft, 5, 20);
    Press(mbRight, 5, 20);
    EXPECT_EQ(Events, (std::vector<std::string>{"right text "}));
}

} // namespace
