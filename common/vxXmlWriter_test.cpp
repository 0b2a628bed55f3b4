/*
 * Compares the XML writer's output with expected text byte for byte and its refusals with their
 * exact messages. Each test drives a writer through start tags, attributes, content and end tags,
 * then takes the bytes with AsXml, which also closes the elements still open. Several results go
 * to xmllint as well, so that an expected text that is not XML does not pass unnoticed. A writer
 * used for a second document is Reset first, because it accepts only one root element.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/vxXmlClasses.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// Every document the writer makes must be well-formed XML for an independent parser.
void ExpectXmllintAccepts(const TBytes& xml) {
    if (vxtest::FindProgram("xmllint").empty()) {
        // Only a CI run treats a missing xmllint as a failure; on other machines the check is
        // skipped and the test goes on.
        if (vxtest::UnderCI()) FAIL() << "missing test peer: xmllint";
        return;
    }
    vxtest::TempDir dir;
    const std::string path = dir.File("doc.xml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xmllint opens the file. Binary mode keeps the CR LF pairs as the writer made them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(xml.data()), std::streamsize(xml.size()));
    std::string output;
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", path}, &output), 0) << output << "\n" << Str(xml);
}

// Gives the message of an EInvalidOperation thrown by f. A call that throws nothing yields "(no
// failure)", which equals none of the expected texts, so a missing exception shows as a readable
// mismatch. Other exception types pass through to the test framework.
template <class F> std::string FailureText(F&& f) {
    try {
        f();
    } catch (const EInvalidOperation& e) {
        return UTF8Encode(e.Message());
    }
    return "(no failure)";
}

TEST(TvxXmlWriter, WorkedExampleByteForByte) {
    // The setting changes only the spaces before the param tags. The line breaks between the tags
    // are there in both modes.
    for (bool indent : {true, false}) {
        TvxXmlWriter w(true);
        w.SetIndent(indent);
        w.WriteStartElement(u"command");
        w.WriteAttribute(u"name", u"join");
        w.WriteStartElement(u"param");
        w.WriteAttribute(u"name", u"a&b");
        w.WriteContent(u"1 < 2");
        w.WriteEndElement();
        w.WriteStartElement(u"param");
        w.WriteAttribute(u"name", u"x");
        // This param has neither content nor children, so it ends as "/>" instead of with an end
        // tag of its own.
        w.WriteEndElement();
        // The command element is still open here; its end tag in the expected text comes from
        // AsXml.
        const TBytes xml = w.AsXml();
        const std::string sp = indent ? "  " : "";
        EXPECT_EQ(Str(xml), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<command name=\"join\">\r\n" +
                                sp + "<param name=\"a&amp;b\">1 &lt; 2</param>\r\n" + sp +
                                "<param name=\"x\"/>\r\n"
                                "</command>");
        ExpectXmllintAccepts(xml);
    }
}

TEST(TvxXmlWriter, SmallDocumentsAndEmptyValues) {
    TvxXmlWriter w(false);
    w.WriteStartElement(u"a");
    EXPECT_EQ(Str(w.AsXml()), "\r\n<a/>"); // the line break before every start tag, even the root's

    w.Reset(false);
    w.WriteStartElement(u"a");
    // An attribute with an empty value is left out altogether, and empty content does not count as
    // content, so the element still ends as "<a/>".
    w.WriteAttribute(u"x", u"");
    w.WriteAttribute(u"", u""); // an empty value is tested first: not even the name is checked
    w.WriteContent(u"");
    w.WriteContent(TBytes());
    w.WriteContentBinary(TBytes());
    w.WriteEndElement();
    EXPECT_EQ(Str(w.AsXml()), "\r\n<a/>");

    // The argument decides whether the XML declaration is written: true puts it first, false
    // leaves it out as in the two documents above.
    w.Reset(true);
    w.WriteStartElement(u"ns", u"a");
    // With three strings the order is prefix, local name, value: "xmlns", "ns", "urn:x" becomes
    // xmlns:ns="urn:x".
    w.WriteAttribute(u"xmlns", u"ns", u"urn:x");
    w.WriteAttribute(u"ns", u"v", 7);
    // The largest 64-bit value, 2^64 - 1, would come out as -1 if it passed through a signed type
    // on its way to text.
    w.WriteContent(uint64_t(18446744073709551615ull));
    EXPECT_EQ(Str(w.AsXml()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<ns:a xmlns:ns=\"urn:x\" ns:v=\"7\">18446744073709551615</ns:a>");
    ExpectXmllintAccepts(w.AsXml());
    EXPECT_EQ(w.ToString(), UTF8BytesToString(w.AsXml()));
}

TEST(TvxXmlWriter, EscapesQuotesAndKeepsOtherBytes) {
    TvxXmlWriter w(true);
    w.WriteStartElement(u"e");
    // The five markup characters become entities, while tab, CR and LF stay as raw bytes. The
    // accented letter takes two bytes in UTF-8, C3 A9.
    w.WriteAttribute(u"v", u"it's \"q\" <&> \u00e9\t\r\n");
    w.WriteContent(u"it's \"q\" \u20ac");
    w.WriteEndElement();
    const std::string xml = Str(w.AsXml());
    EXPECT_NE(xml.find("v=\"it&apos;s &quot;q&quot; &lt;&amp;&gt; \xC3\xA9\t\r\n\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(">it&apos;s &quot;q&quot; \xE2\x82\xAC</e>"), std::string::npos) << xml;
    ExpectXmllintAccepts(w.AsXml());
    // The ampersand of the input is escaped once; those belonging to the new entities must not be
    // escaped again, or "&lt;" would turn into "&amp;lt;".
    EXPECT_EQ(Str(TvxXmlWriter::XmlEncode(Bytes("a<b>&'\""))), "a&lt;b&gt;&amp;&apos;&quot;");
    EXPECT_TRUE(TvxXmlWriter::XmlEncode(TBytes()).empty());
}

TEST(TvxXmlWriter, TypedValues) {
    TvxXmlWriter w(false);
    TGUID g;
    // Neither the braces nor the mixed case survive: the writer puts out the GUID in upper case
    // without braces.
    ASSERT_TRUE(TryStringToGUID(u"{0123abcd-4567-89AB-cdef-0123456789ab}", g));
    w.WriteStartElement(u"t");
    w.WriteAttribute(u"i", -42);
    w.WriteAttribute(u"b", true);
    w.WriteAttribute(u"g", g);
    // A value without a time of day is written as the date alone. One second past midnight already
    // brings the long form with milliseconds and "Z".
    w.WriteAttribute(u"d", EncodeDate(2024, 3, 1));
    w.WriteAttribute(u"dt", EncodeDateTime(2024, 3, 1, 0, 0, 1, 0));
    w.WriteContent(EncodeDateTime(1999, 12, 31, 23, 59, 58, 7));
    EXPECT_EQ(Str(w.AsXml()), "\r\n<t i=\"-42\" b=\"True\" g=\"0123ABCD-4567-89AB-CDEF-0123456789AB\" "
                              "d=\"2024-03-01\" dt=\"2024-03-01T00:00:01.000Z\">1999-12-31T23:59:58.007Z</t>");
    EXPECT_EQ(TvxXmlWriter::XmlEncodeBoolean(false), u"False");
    EXPECT_EQ(Str(TvxXmlWriter::XmlEncodeBooleanRaw(true)), "True");
    EXPECT_EQ(TvxXmlWriter::XmlEncodeDateTime(EncodeDate(2024, 3, 1)), u"2024-03-01");
}

TEST(TvxXmlWriter, Base64LinesOf76) {
    // 100 bytes make 34 groups of four Base64 characters, 136 in all: one full line of 76 and a
    // rest of 60, so both kinds of line are covered.
    TBytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    TvxXmlWriter w(false);
    w.WriteStartElement(u"b");
    w.WriteContentBinary(data);
    const std::string xml = Str(w.AsXml());
    // "\r\n<b>" + "\r\n" + 76 + "\r\n" + 60 + "\r\n" + "</b>"
    ASSERT_EQ(xml.size(), 5u + 2 + 76 + 2 + 60 + 2 + 4);
    EXPECT_EQ(xml.substr(5, 2), "\r\n");
    // The first line of data ends at 5 + 2 + 76 = 83, and the second at 83 + 2 + 60 = 145.
    EXPECT_EQ(xml.substr(83, 2), "\r\n");
    EXPECT_EQ(xml.substr(145), "\r\n</b>");
    // 5 is the length of "\r\n<b>", where the content begins. The line breaks within the data and
    // the end tag after it must not disturb the round trip.
    EXPECT_EQ(TvxXmlReader::XmlDecodeBase64(Bytes(xml), 5), data);

    // Indented: lines at the content level, the end tag back at the start tag's column.
    TvxXmlWriter wi(true);
    wi.SetIndent(true);
    wi.WriteStartElement(u"r");
    wi.WriteStartElement(u"b");
    wi.WriteContentBinary(TBytes{1, 2, 3});
    wi.WriteEndElement();
    EXPECT_EQ(Str(wi.AsXml()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n  <b>\r\n    AQID\r\n  </b>\r\n</r>");
    ExpectXmllintAccepts(wi.AsXml());
}

TEST(TvxXmlWriter, IndentCountAndCData) {
    TvxXmlWriter w(false);
    w.SetIndent(true);
    w.SetIndentCount(4);
    w.WriteStartElement(u"a");
    w.WriteStartElement(u"b");
    w.WriteStartElement(u"c");
    // CDATA content is not escaped and stays on the line of its tags, unlike the Base64 content
    // above, even with indentation on.
    w.WriteContentCDATA(Bytes("x<y&z"));
    EXPECT_EQ(Str(w.AsXml()), "\r\n<a>\r\n    <b>\r\n        <c><![CDATA[x<y&z]]></c>\r\n    </b>\r\n</a>");
    ExpectXmllintAccepts(w.AsXml());
    // AsXml closed everything; the writer can be reset and reused with its settings.
    w.Reset(false);
    w.WriteStartElement(u"z");
    EXPECT_EQ(Str(w.AsXml()), "\r\n<z/>");
}

TEST(TvxXmlWriter, WriteElementClosesOnFailure) {
    TvxXmlWriter w(false);
    w.WriteElement(u"a", [](TvxXmlWriter& lw) {
        lw.WriteElement(u"b", nullptr);
        // The exception must reach the caller, but only after c has been closed; otherwise the end
        // tags that follow would belong to the wrong elements.
        EXPECT_THROW(lw.WriteElement(u"c", [](TvxXmlWriter&) { throw EAbort(u"stop"); }), EAbort);
    });
    EXPECT_EQ(Str(w.AsXml()), "\r\n<a>\r\n<b/>\r\n<c/>\r\n</a>");
}

TEST(TvxXmlWriter, OrderFailuresLeaveOutputUnchanged) {
    // Setup brings a writer into a state, Fail makes the one call that must be refused there, and
    // Text is the message expected from it.
    struct TCase {
        const char* Text;
        std::function<void(TvxXmlWriter&)> Setup, Fail;
    };
    const TCase cases[] = {
        {"XML Element name may not be empty", [](TvxXmlWriter&) {}, [](TvxXmlWriter& w) { w.WriteStartElement(u""); }},
        {"Cannot add more than 1 root node",
         [](TvxXmlWriter& w) {
             w.WriteStartElement(u"a");
             w.WriteEndElement();
         },
         [](TvxXmlWriter& w) { w.WriteStartElement(u"b"); }},
        {"XML Attribute name may not be empty", [](TvxXmlWriter& w) { w.WriteStartElement(u"a"); },
         [](TvxXmlWriter& w) { w.WriteAttribute(u"", u"v"); }},
        {"XML Attribute can only be added to an Element",
         [](TvxXmlWriter& w) {
             w.WriteStartElement(u"a");
             // Content ends the start tag, so from here on there is no place left for an
             // attribute.
             w.WriteContent(u"x");
         },
         [](TvxXmlWriter& w) { w.WriteAttribute(u"n", u"v"); }},
        {"XML Attribute can only be added to an Element", [](TvxXmlWriter&) {},
         [](TvxXmlWriter& w) { w.WriteAttribute(u"n", 1); }},
        {"XML Content can only be added to an Element", [](TvxXmlWriter&) {},
         [](TvxXmlWriter& w) { w.WriteContent(u"x"); }},
        {"XML Content can only be added to an Element",
         [](TvxXmlWriter& w) {
             w.WriteStartElement(u"a");
             w.WriteStartElement(u"b");
             // Although a is still open, content is refused once a child element has been written
             // into it.
             w.WriteEndElement();
         },
         [](TvxXmlWriter& w) { w.WriteContentBinary(TBytes{1}); }},
        {"XML End Element does not match XML Start Element", [](TvxXmlWriter&) {},
         [](TvxXmlWriter& w) { w.WriteEndElement(); }},
    };
    for (const TCase& c : cases) {
        TvxXmlWriter w(true);
        c.Setup(w);
        const TBytes before = w.AsXml(); // closes what is open; failures are judged on the closed state too
        // The first writer was closed by AsXml, so a second one is brought to the same state for
        // the refused call to meet.
        TvxXmlWriter w2(true);
        c.Setup(w2);
        const TvxXmlWriteState state = w2.GetWriteState();
        EXPECT_EQ(FailureText([&] { c.Fail(w2); }), c.Text);
        EXPECT_EQ(w2.GetWriteState(), state);
        // Both documents are closed in the same way, so equal bytes show that the refused call
        // wrote nothing before it threw.
        EXPECT_EQ(w2.AsXml(), before) << c.Text;
    }
}

} // namespace
