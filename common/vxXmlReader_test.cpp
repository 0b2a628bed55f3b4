/*
 * Pins down what the XML reader accepts, reports and refuses, using small literal documents and a
 * few very large ones. Bytes turns a literal into input, and Nodes runs a reader over it and
 * flattens the nodes, or the error that stopped them, into one line of text that the table-driven
 * tests compare. The other tests step a reader by hand for typed values or call the static
 * decoders directly. Dates, GUIDs and Base64 are also taken from the writer's output, so a format
 * change on one side shows up here as a failed round trip.
 */
#include <gtest/gtest.h>

#include "common/vxXmlClasses.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Copies by length and not up to a terminator, so the zero bytes in the UTF-16 and embedded-zero
// inputs reach the reader.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}
std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

// The node sequence as text: E<name> A<name>=<value> C<value> /<name>; "!<message>" when Read raises.
std::string Nodes(const std::string& xml) {
    std::string out;
    TvxXmlReader r;
    try {
        // Stands inside the try because SetXml itself raises for an empty document, before the
        // first Read.
        r.SetXml(Bytes(xml));
        while (r.Read()) {
            if (!out.empty()) out += ' ';
            switch (r.GetNodeType()) {
            case ntElement:
                out += "E" + UTF8Encode(r.GetName());
                break;
            case ntAttribute:
                out += "A" + UTF8Encode(r.GetName()) + "=" + UTF8Encode(r.GetValue());
                break;
            case ntContent:
                out += "C" + UTF8Encode(r.GetValue());
                break;
            case ntEndElement:
                // An element closed by "/>" yields an end node without a name, so a bare "/" in an
                // expected trace stands for "/>" and "/a" for a written end tag.
                out += "/" + UTF8Encode(r.GetName());
                break;
            default:
                // No expected trace contains a question mark, so a successful Read that leaves
                // another node type fails the comparison.
                out += "?";
                break;
            }
        }
    } catch (const EInvalidOperation& e) {
        // Nodes read before the failure stay in the trace: "<a><?pi" gives "Ea !..." while a
        // failure on the very first node gives "!..." with no space.
        out += (out.empty() ? "!" : " !") + UTF8Encode(e.Message());
    }
    return out;
}

TEST(TvxXmlReader, NodeSequences) {
    // Several rows fix behaviour that a general XML parser would not share. End tag names are not
    // matched against start tags, text is refused once a child element has closed, whitespace-only
    // content is dropped, numeric references stay undecoded, and input that stops inside a start
    // tag or an attribute value ends quietly.
    const std::pair<const char*, const char*> cases[] = {
        {"<a x=\"1\">text<b/></a>", "Ea Ax=1 Ctext Eb / /a"},
        {"<a x=\"1\"><b/>text</a>", "Ea Ax=1 Eb / !Invalid XML data"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", "Ea /"},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding = ' UTF-8'?>\r\n<a/>", "Ea /"},
        {"<?xml version=\"1.0\" encoding?><a/>", "Ea /"}, // "encoding" without "=" is ignored
        {"<a>  x  </a>", "Ea C  x   /a"},
        {"<a>   </a>", "Ea /a"},
        {"<a>x<!-- c -->y</a>", "Ea Cx Cy /a"},
        {"<a><b></c></a>", "Ea Eb /c /a"},
        {"<a v='say \"hi\"' w=\"it's\"/>", "Ea Av=say \"hi\" Aw=it's /"},
        {"<a v=\"a &amp; b &#38; c\"/>", "Ea Av=a & b &#38; c /"},
        {"<a  x = \"1\"y='2'  />", "Ea Ax=1 Ay=2 /"},
        {"<n:a n:x=\"1\"/>", "En:a An:x=1 /"},
        {"<!DOCTYPE a><?pi stuff?><a><![CDATA[<b>&amp;]]></a><!--end-->", "Ea C<b>&amp; /a"},
        {"<a>&lt;tag&gt; &quot;&apos;</a>", "Ea C<tag> \"' /a"},
        {"<a", "Ea"},
        {"<a x=\"unterminated", "Ea Ax=unterminated"},
    };
    for (const auto& [xml, nodes] : cases)
        EXPECT_EQ(Nodes(xml), nodes) << xml;
    // The explicit length 9 is needed because a plain literal would be cut at the zero byte.
    // Reading ends at that byte: x is still reported, the b element after it is not.
    EXPECT_EQ(Nodes(std::string("<a>x\0<b/>", 9)), "Ea Cx");
}

TEST(TvxXmlReader, ErrorTexts) {
    using namespace std::string_literals;
    // The inputs are std::string with the s suffix because the UTF-16 rows contain zero bytes. The
    // declaration rows show that a single space or line break in front is enough to make it count
    // as nested, and that its name is matched in any case.
    const std::pair<std::string, const char*> cases[] = {
        {"", "!Cannot parse empty XML"},
        {"\xFF\xFE<\0a\0"s, "!Unsupported XML encoding"},
        {"\xFE\xFF\0<\0a"s, "!Unsupported XML encoding"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "!Unsupported XML encoding"},
        {"<?xml version=\"1.0\"", "!Invalid XML declaration"},
        {" <?xml version=\"1.0\"?><a/>", "!Invalid XML document: nested XML declarations are not supported"},
        {"\r\n<?xml version=\"1.0\"?><a/>", "!Invalid XML document: nested XML declarations are not supported"},
        {"<a><?XML version=\"1.0\"?></a>", "Ea !Invalid XML document: nested XML declarations are not supported"},
        {"<a><!-- open", "Ea !Invalid XML comment"},
        {"<!DOCTYPE a", "!Invalid XML DTD"},
        {"<a><?pi", "Ea !Invalid XML processing instruction"},
        {"<a><![CDATA[x]]", "Ea !Invalid XML CDATA section"},
        {"<1a/>", "!Invalid XML name"},
        {"<a><![CDATX[x]]></a>", "Ea !Invalid XML name"},
        {"<a 1=\"x\"/>", "Ea !Invalid XML name"},
        {"<a\xC3\xA9/>", "Ea !Invalid XML name"}, // non-ASCII name characters
        {"<a></a >", "Ea !Invalid XML end element: \">\" expected"},
        {"<a/ >", "Ea !Invalid XML end element: \">\" expected"},
        {"<a x/>", "Ea !Invalid XML attribute: \"=\" expected"},
        {"<a x=", "Ea !Invalid XML attribute: value expected"},
        {"<a x= \t", "Ea !Invalid XML attribute: value expected"},
        {"<a x=1/>", "Ea !Invalid XML attribute: quote expected"},
        {"<a <b/>", "Ea !Invalid XML document: \"<\" not allowed within element"},
        {"text<a/>", "!Invalid XML data"},
        {"<a/>text", "Ea / !Invalid XML data"},
    };
    for (const auto& [xml, nodes] : cases)
        EXPECT_EQ(Nodes(xml), nodes) << xml;
}

TEST(TvxXmlReader, NamesAndTypedValues) {
    TvxXmlReader r;
    // One attribute per conversion, read strictly in this order by the next() calls below.
    // Inserting or moving one shifts every later expectation.
    r.SetXml(Bytes("<p:root p:a=\"$1F\" b=\"-7\" c=\"0x10\" d=\"1.5\" e=\"abc\" f=\"yes\" "
                   "g=\"0123ABCD456789abCDEF0123456789AB\" h=\"{0123ABCD-4567-89AB-CDEF-0123456789AB}\" "
                   "i=\"18446744073709551615\" j=\"-9223372036854775808\"/>"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.GetName(), u"p:root");
    EXPECT_EQ(r.GetNameOnly(), u"root");
    EXPECT_EQ(r.GetNamespace(), u"p");
    EXPECT_EQ(r.GetValue(), u"");
    // Uses EXPECT and not ASSERT, so a failed Read is recorded but the remaining checks still run,
    // then against the wrong node.
    auto next = [&] { EXPECT_TRUE(r.Read()); };
    next();
    EXPECT_EQ(r.GetNameOnly(), u"a");
    // A dollar sign marks hexadecimal: $1F is 1 * 16 + 15 = 31. The 0x prefix further down works
    // alike.
    EXPECT_EQ(r.GetValueAsInteger(), 31);
    next();
    EXPECT_EQ(r.GetValueAsInteger(), -7);
    EXPECT_EQ(r.GetValueAsInt64(), -7);
    // A negative number does not wrap around to a huge unsigned one, it reads as 0.
    EXPECT_EQ(r.GetValueAsUInt64(), 0u);
    next();
    EXPECT_EQ(r.GetValueAsInteger(), 16);
    next();
    EXPECT_DOUBLE_EQ(r.GetValueAsDouble(), 1.5);
    next();
    // Text that does not convert gives the zero value of each type and raises nothing, so a caller
    // can't tell "abc" from "0" by the result.
    EXPECT_EQ(r.GetValueAsInteger(), 0);
    EXPECT_EQ(r.GetValueAsDouble(), 0.0);
    EXPECT_FALSE(r.GetValueAsBoolean());
    EXPECT_TRUE(r.GetValueAsGuid().IsEmpty());
    next();
    EXPECT_TRUE(r.GetValueAsBoolean());
    next();
    // The 32-digit form in mixed case and the braced 38-character form must give the same GUID.
    // The writer then returns it in upper case with hyphens.
    const TGUID g32 = r.GetValueAsGuid();
    next();
    EXPECT_EQ(r.GetValueAsGuid(), g32);
    EXPECT_EQ(TvxXmlWriter::XmlEncodeGuid(g32), u"0123ABCD-4567-89AB-CDEF-0123456789AB");
    next();
    // The largest unsigned and the smallest signed 64-bit values, where a conversion through a
    // narrower or a floating type would lose digits.
    EXPECT_EQ(r.GetValueAsUInt64(), 18446744073709551615ull);
    next();
    EXPECT_EQ(r.GetValueAsInt64(), INT64_MIN);
}

TEST(TvxXmlReader, XmlDecode) {
    // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and is not decoded again to "<". An
    // unknown name is left as it stands and does not swallow the entity after it: "&foo&amp;"
    // gives "&foo&".
    const std::pair<const char*, const char*> cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"&AMP; &#10; &#x41; &nbsp;", "&AMP; &#10; &#x41; &nbsp;"},
        {"a & b", "a & b"},
        {"&foo&amp;", "&foo&"},
        {"x &lt", "x &lt"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Str(TvxXmlReader::XmlDecode(Bytes(in))), out) << in;
}

TEST(TvxXmlReader, XmlDecodeDateTimeByPosition) {
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024-03-01"), EncodeDate(2024, 3, 1));
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024-03-01T10:20:30.456Z"),
              EncodeDateTime(2024, 3, 1, 10, 20, 30, 456));
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024"), EncodeDate(2024, 1, 1));
    // A year that is not four digits gives the zero date, whereas the impossible but numeric dates
    // below raise.
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"20x4-01-01"), TDateTime());
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"202"), TDateTime());
    // Separators are not looked at; missing minutes drop the hour; partial milliseconds count by place.
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024/03/01 10:20:30,4"), EncodeDateTime(2024, 3, 1, 10, 20, 30, 400));
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024-03-01T10:2"), EncodeDate(2024, 3, 1));
    // The zone offset is ignored, not applied: the hour stays 10.
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024-03-01T10:20:30.45+02:00"),
              EncodeDateTime(2024, 3, 1, 10, 20, 30, 450));
    // A one-digit month shifts the rest. The two month positions hold "3-", which is no number, so
    // month and day both fall back to 1.
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(u"2024-3-01"), EncodeDate(2024, 1, 1));
    EXPECT_THROW(TvxXmlReader::XmlDecodeDateTime(u"2024-13-01"), EConvertError);
    EXPECT_THROW(TvxXmlReader::XmlDecodeDateTime(u"0000-01-01"), EConvertError);
    // What the writer writes comes back.
    const TDateTime t = EncodeDateTime(2031, 7, 9, 8, 7, 6, 5);
    // The 5 milliseconds matter here: they are written as .005, and a reader that ignored the
    // place of the digits would get this wrong.
    EXPECT_EQ(TvxXmlReader::XmlDecodeDateTime(TvxXmlWriter::XmlEncodeDateTime(t)), t);
}

TEST(TvxXmlReader, BooleansAndBase64) {
    for (const char16_t* t : {u"1", u"True", u"true", u"YES", u"yes", u"T", u"y"})
        EXPECT_TRUE(TvxXmlReader::XmlDecodeBoolean(String(t))) << UTF8Encode(t);
    // Neither a non-zero number such as -1 or 2 nor a true with a leading space counts as true:
    // the text is compared untrimmed with a fixed set of words.
    for (const char16_t* f : {u"0", u"no", u"", u"False", u"-1", u"2", u" true"})
        EXPECT_FALSE(TvxXmlReader::XmlDecodeBoolean(String(f))) << UTF8Encode(f);
    EXPECT_TRUE(TvxXmlReader::XmlDecodeBoolean(Bytes("Y")));
    EXPECT_FALSE(TvxXmlReader::XmlDecodeBoolean(TBytes()));

    const TBytes data = Bytes("any carnal pleasure.");
    TvxXmlWriter w(false);
    w.SetIndent(true);
    w.WriteStartElement(u"r");
    w.WriteStartElement(u"b");
    // 200 bytes become 268 Base64 characters, which the writer spreads over indented lines of 76,
    // 76, 76 and 40. The decoder has to skip those breaks and spaces.
    w.WriteContentBinary(TBytes(200, 0xA5));
    w.WriteEndElement();
    w.WriteStartElement(u"c");
    w.WriteContentCDATA(Bytes("YW55"));
    TvxXmlReader r;
    // The elements r and c are still open here, and AsXml closes them.
    r.SetXml(w.AsXml());
    std::vector<TBytes> contents;
    while (r.Read())
        if (r.GetNodeType() == ntContent) contents.push_back(r.GetValueAsBinary());
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0], TBytes(200, 0xA5));
    EXPECT_TRUE(contents[1].empty()); // Base64 inside CDATA reads as empty

    // Position 3 skips the leading "xx ", the line break inside the data is passed over, and the
    // characters from "<" on add nothing to the result.
    EXPECT_EQ(Str(TvxXmlReader::XmlDecodeBase64(Bytes("xx YW55IGNh\r\ncm5hbCBwbGVhc3VyZS4=<zz"), 3)), Str(data));
    EXPECT_EQ(Str(TvxXmlReader::XmlDecodeBase64(Bytes("YW55IGNhcm5hbCBwbGVhc3VyZQ=="), 0)), "any carnal pleasure");
    EXPECT_EQ(Str(TvxXmlReader::XmlDecodeBase64(Bytes("YW55IGNhcm5hbCBwbGVhc3Vy"), 0)), "any carnal pleasur");
    // Missing padding is tolerated. Two characters carry 12 bits, enough for one byte, while the
    // single one below carries 6 and gives nothing.
    EXPECT_EQ(Str(TvxXmlReader::XmlDecodeBase64(Bytes("YQ"), 0)), "a");
    EXPECT_TRUE(TvxXmlReader::XmlDecodeBase64(Bytes("Y"), 0).empty());
    // A start position before the text or at its end gives an empty result and no error.
    EXPECT_TRUE(TvxXmlReader::XmlDecodeBase64(Bytes("YW55"), -1).empty());
    EXPECT_TRUE(TvxXmlReader::XmlDecodeBase64(Bytes("YW55"), 4).empty());
}

TEST(TvxXmlReader, HostileInputEndsInErrorsNotCrashes) {
    // Deep nesting: the reader keeps no stack, so any depth costs nothing.
    std::string deep;
    for (int i = 0; i < 300000; ++i)
        deep += "<a>";
    TvxXmlReader r;
    r.SetXml(Bytes(deep));
    int n = 0;
    while (r.Read())
        ++n;
    // One node per start tag: elements left open at the end of the input produce neither end nodes
    // nor an error.
    EXPECT_EQ(n, 300000);

    // A huge number of attributes in one start tag.
    std::string attrs = "<a";
    for (int i = 0; i < 200000; ++i)
        attrs += " x" + std::to_string(i) + "='" + std::to_string(i) + "'";
    attrs += "/>";
    r.SetXml(Bytes(attrs));
    n = 0;
    while (r.Read())
        ++n;
    // 200000 attributes plus the element and its end node.
    EXPECT_EQ(n, 200002);

    // Unterminated constructs at every point of a document, and invalid UTF-8.
    const std::string doc = "<?xml version=\"1.0\"?><r a=\"1\" b='&amp;'><!--c--><?p?><x><![CDATA[d]]></x>t&lt;</r>";
    for (size_t cut = 1; cut < doc.size(); ++cut)
        Nodes(doc.substr(0, cut));
    // Invalid UTF-8 in values becomes U+FFFD; in names it is refused.
    const std::string bad = Nodes("<a v=\"\xFF\xFE\xC0\x80\">\xED\xA0\x80\xF8</a>");
    // Just the start, the end and the presence of a replacement character are checked, which
    // leaves open how many of them a broken sequence yields.
    EXPECT_EQ(bad.substr(0, 6), "Ea Av=") << bad;
    EXPECT_NE(bad.find("\xEF\xBF\xBD"), std::string::npos) << bad;
    EXPECT_EQ(bad.substr(bad.size() - 3), " /a") << bad;
    EXPECT_EQ(Nodes("<\xFF/>"), "!Invalid XML name");

    // Many '&' before one ';' decode in linear time.
    std::string amps(300000, '&');
    amps += "amp;";
    // The last "&" joins with "amp;" into one "&" and the 299999 before it stay, which makes
    // 300000 again.
    EXPECT_EQ(TvxXmlReader::XmlDecode(Bytes(amps)), Bytes(std::string(300000, '&')));
}

TEST(TvxXmlReader, RereadAfterSetXmlAndBeforeIt) {
    TvxXmlReader r;
    // Without a document Read reports the end and does not raise, unlike SetXml with empty input.
    EXPECT_FALSE(r.Read());
    EXPECT_EQ(r.GetNodeType(), ntNone);
    EXPECT_EQ(r.GetName(), u"");
    r.SetXml(Bytes("<a/>"));
    EXPECT_EQ(r.GetNodeType(), ntNone);
    ASSERT_TRUE(r.Read());
    // Replaces the document while the first one still has its end node pending. The next node must
    // be the new b, not the rest of a.
    r.SetXml(Bytes("<b/>"));
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.GetName(), u"b");
    EXPECT_THROW(r.SetXml(TBytes()), EInvalidOperation);
    // After the failed SetXml the end node of b must not appear: the old document is given up even
    // though the new one was refused.
    EXPECT_FALSE(r.Read());
}

} // namespace
