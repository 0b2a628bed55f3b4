/*
 * Checks the mail address parser and the helpers built on it through tables of texts and expected
 * results. Single addresses go through the parser, the strict validity check and the record form;
 * lists go through the list check and the string list. Separate cases cover the derived texts, the
 * exception messages, the insertion order and null lists.
 */
#include "client/logic/pipes/Shared.MailAddress.h"

#include <gtest/gtest.h>

namespace {
// The three expected parts are compared only when Parses is true, whereas ValidEmail is checked
// for every row.
struct TSingleCase {
    const char16_t* Text;
    bool Parses;
    const char16_t* UserName;
    const char16_t* DomainName;
    const char16_t* DisplayName;
    bool ValidEmail;
};

const TSingleCase cSingle[] = {
    {u"a@b.c", true, u"a", u"b.c", u"", true},
    {u"a@b", true, u"a", u"b", u"", true},
    {u"<a@b.c>", true, u"a", u"b.c", u"", false},
    {u"Ann <a@b.c>", true, u"a", u"b.c", u"Ann", false},
    {u"  Ann  Lee\t<a@b.c>", true, u"a", u"b.c", u"Ann  Lee", false},
    {u"\"Lee, Ann\" <a@b.c>", true, u"a", u"b.c", u"Lee, Ann", false},
    {u"\"J\u00f6rg\" <j@b.c>", true, u"j", u"b.c", u"J\u00f6rg", false},
    {u"J\u00f6rg (work) <j@b.c>", true, u"j", u"b.c", u"J\u00f6rg", false},
    {u"J\u00f6rg (w) Lee <j@b.c>", true, u"j", u"b.c", u"J\u00f6rg (w) Lee", false},
    {u"b a@c.d", true, u"a", u"c.d", u"b", false},
    // A display name that cannot be read leaves the address without one.
    {u"Ann \"x\" <a@b.c>", true, u"a", u"b.c", u"", false},
    {u"\"a b\"@b.c", true, u"\"a b\"", u"b.c", u"", false},
    {u"\"a\\\"b\"@c.d", true, u"\"a\\\"b\"", u"c.d", u"", false},
    {u"(note) a@b.c", true, u"a", u"b.c", u"", false},
    {u"a@b.c (home)", true, u"a", u"b.c", u"", false},
    {u"a(x(y)z)@b.c", true, u"a", u"b.c", u"", false},
    {u"a.@b.c", true, u"a.", u"b.c", u"", true},
    {u"a..b@c.", true, u"a..b", u"c.", u"", true},
    {u"a@[127.0.0.1]", true, u"a", u"[127.0.0.1]", u"", true},
    {u"a@[1 .\\]2]", true, u"a", u"[1 .\\]2]", u"", true},
    // Refused.
    {u"", false, u"", u"", u"", false},
    {u" ", false, u"", u"", u"", false},
    {u"(only a comment)", false, u"", u"", u"", false},
    {u"a", false, u"", u"", u"", false},
    {u"@b.c", false, u"", u"", u"", false},
    {u"a@", false, u"", u"", u"", false},
    {u".a@b.c", false, u"", u"", u"", false},
    {u"a@.b.c", false, u"", u"", u"", false},
    {u"a@b.c)", false, u"", u"", u"", false},
    {u"a@b.c>", false, u"", u"", u"", false},
    {u"<a@b.c", false, u"", u"", u"", false},
    {u"a,b@c.d", false, u"", u"", u"", false},
    {u"\u00e4@b.c", false, u"", u"", u"", false},
    {u"a@b\u00e4.c", false, u"", u"", u"", false},
    {u"a@b.c\u00e4", false, u"", u"", u"", false},
    {u"\"\u00e4\"@b.c", false, u"", u"", u"", false},
    {u"a@[1\u00e42]", false, u"", u"", u"", false},
    {u"a@[12", false, u"", u"", u"", false},
    {u"\"a@b.c", true, u"a", u"b.c", u"", false},
    {u"\"a\"\"b\"@c.d", true, u"\"b\"", u"c.d", u"a", false},
    {u"\"a\nb\"@c.d", false, u"", u"", u"", false},
};
} // namespace

TEST(MailAddress, SingleAddresses) {
    for (const TSingleCase& c : cSingle) {
        const String text = c.Text;
        SCOPED_TRACE(UTF8Encode(text));
        TMailAddress a;
        // A wrong verdict ends the whole test, since the comparisons below rely on the parsed
        // fields.
        ASSERT_EQ(TMailAddressParser::ParseSingleAddress(text, a), c.Parses);
        EXPECT_EQ(TMailAddressOps::IsValidEmail(text), c.ValidEmail);
        if (!c.Parses) continue;
        EXPECT_EQ(a.FUserName, c.UserName);
        EXPECT_EQ(a.FDomainName, c.DomainName);
        EXPECT_EQ(a.FDisplayName, c.DisplayName);
        TMailAddressRecord r;
        ASSERT_TRUE(TMailAddressOps::ParseToString(text, r));
        EXPECT_EQ(r.Address, a.FUserName + u"@" + a.FDomainName);
        EXPECT_EQ(r.SmtpAddress, u"<" + r.Address + u">");
        EXPECT_EQ(r.DisplayName, a.FDisplayName);
    }
}

TEST(MailAddress, DerivedTexts) {
    EXPECT_EQ(TMailAddress(u"\"a b\"@c.d").NormalizedAddress(), u"a b@c.d");
    // The three-part constructor stores its arguments without parsing. That is how a doubled quote
    // reaches NormalizedAddress in one piece: of the two inner quotes the first is dropped and the
    // second kept.
    EXPECT_EQ(TMailAddress(u"\"a\"\"b\"", u"c.d", u"").NormalizedAddress(), u"a\"b@c.d");
    EXPECT_EQ(TMailAddress(String(1, u'"'), u"c.d", u"").NormalizedAddress(), u"\"@c.d"); // too short to unquote
    // ToString puts quotes around a display name even when the parsed text had none.
    EXPECT_EQ(TMailAddress(u"Ann <a@b.c>").ToString(), u"\"Ann\" <a@b.c>");
    EXPECT_EQ(TMailAddress(u"<a@b.c>").ToString(), u"a@b.c");
    // Returns an empty string when the constructor does not throw, so a missing exception shows up
    // as a text mismatch.
    auto message = [](const String& t) {
        try {
            TMailAddress a(t);
        } catch (const EArgumentException& e) {
            return e.Message();
        }
        return String();
    };
    EXPECT_EQ(message(u""), u"MailAddress is Empty.");
    EXPECT_EQ(message(u"a@"), u"MailAddress is Invalid.");
}

TEST(MailAddress, Lists) {
    struct {
        const char16_t* Text;
        bool Valid;
        std::vector<String> Normalized;
    } cases[] = {
        {u"", true, {}},
        {u";;", true, {}},
        {u",\r\n", true, {}},
        {u" ", false, {}},
        {u"a@b.c", true, {u"a@b.c"}},
        {u"a@b.c; d@e.f", true, {u"a@b.c", u"d@e.f"}},
        {u"a@b.c\r\nd@e.f\r\n", true, {u"a@b.c", u"d@e.f"}},
        {u"a@b.c,", true, {u"a@b.c"}},
        {u"Ann <a@b.c>, \"Lee, Bo\" <b@c.d>;\"x y\"@e.f", true, {u"a@b.c", u"b@c.d", u"x y@e.f"}},
        // What stands after a failing address is kept by the string list.
        {u"bad, a@b.c", false, {u"a@b.c"}},
        {u"a@b.c, Ann \"x\" <d@e.f>", false, {u"d@e.f"}},
    };
    for (const auto& c : cases) {
        const String text = c.Text;
        SCOPED_TRACE(UTF8Encode(text));
        EXPECT_EQ(TMailAddressOps::IsValidEmailList(text), c.Valid);
        TStringList strings(true);
        EXPECT_EQ(TMailAddressOps::ParseToStringList(text, &strings, true), !c.Normalized.empty());
        std::vector<String> got;
        for (int i = 0; i < strings.GetCount(); ++i) {
            got.push_back(strings.Get(i));
            auto* copy = dynamic_cast<TMailAddress*>(strings.GetObject(i));
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->NormalizedAddress(), strings.Get(i));
        }
        EXPECT_EQ(got, c.Normalized);
    }
    // Display names come through in text order, and new addresses go in front of what the list held.
    TMailAddressList list;
    list.push_back(std::make_unique<TMailAddress>(u"old", u"x.y", u""));
    ASSERT_TRUE(TMailAddressOps::ParseToMultipleAddress(u"Ann <a@b.c>; \"Lee, Bo\" <b@c.d>", &list));
    // The size must hold before the elements are indexed below.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->FDisplayName, u"Ann");
    EXPECT_EQ(list[1]->FDisplayName, u"Lee, Bo");
    EXPECT_EQ(list[2]->FUserName, u"old");
    EXPECT_FALSE(TMailAddressParser::ParseMultipleAddresses(u"a@b.c", nullptr));
    EXPECT_FALSE(TMailAddressOps::ParseToStringList(u"a@b.c", nullptr, false));
}
