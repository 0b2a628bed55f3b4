/*
 * Pins down how both XML trees load, search and convert, and how the editable one is changed and
 * saved. Small documents go in as byte strings, and the checks compare names, values, failure
 * texts or the exact bytes written. One table of broken documents runs through both trees, so
 * their failure messages have to stay identical. Other tests save from the editable tree and load
 * the result again, which lets a change in the writer show up on the reading side too. Some tests
 * reuse one document for several loads, so the order of their steps matters.
 */
#include "common/vxXmlClasses.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

// Copies the bytes unchanged, so the test text must already be UTF-8.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}
std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

// Turns a failure into its text so that tests can compare messages exactly. If nothing is raised,
// the placeholder makes the comparison fail with a readable result. Anything not derived from
// Exception passes through to the test framework.
template <class F> std::string FailureText(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return UTF8Encode(e.Message());
    }
    return "(no failure)";
}

// Joins the child names without a separator, which stays unambiguous only for one-letter names. It
// also exercises the range-for support of the editable element.
std::string Names(const TvxXmlElementEx* e) {
    std::string s;
    for (auto* c : *e)
        s += UTF8Encode(c->GetName());
    return s;
}

// ---------------------------------------------------------------- read-only tree

TEST(TvxXmlDocument, PositionsNamesAttributesAndContent) {
    TvxXmlDocument doc;
    // The root carries one attribute for each conversion tested, plus a date with month 13 that
    // cannot be converted. The children cover escaped text, an empty element, CDATA and base64.
    doc.LoadFromXml(Bytes("<?xml version=\"1.0\"?>\r\n<p:cmd p:name=\"join\" n=\"5\" d=\"1.25\" t=\"2024-03-01\" "
                          "b=\"T\" g=\"0123ABCD-4567-89AB-CDEF-0123456789AB\" bad=\"2024-13-01\">\r\n"
                          "  <param name=\"a&amp;b\">1 &lt; 2</param>\r\n  <param name=\"x\"/>\r\n"
                          "  <blob><![CDATA[<raw>]]></blob><bin>AQID</bin>\r\n</p:cmd>"));
    TvxXmlElement* root = doc.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetName(), u"p:cmd");
    EXPECT_EQ(root->GetNameOnly(), u"cmd");
    EXPECT_EQ(root->GetNamespace(), u"p");
    ASSERT_EQ(root->GetAttributeCount(), 7);
    EXPECT_EQ(root->GetAttributeNames(0), u"p:name");
    EXPECT_EQ(root->GetAttributeNamesOnly(0), u"name");
    EXPECT_EQ(root->GetAttributeValues(0), u"join");
    EXPECT_EQ(root->GetAttributeAsInteger(u"n"), 5);
    EXPECT_DOUBLE_EQ(root->GetAttributeAsDouble(u"d"), 1.25);
    EXPECT_EQ(root->GetAttributeAsDateTime(u"t"), EncodeDate(2024, 3, 1));
    EXPECT_EQ(root->GetAttributeAsDateTime(u"bad"), TDateTime()); // unconvertible texts never fail in the trees
    EXPECT_TRUE(root->GetAttributeAsBoolean(u"b"));
    // Compared through the writer's encoder, which gives upper-case digits without braces, the
    // same form the attribute has in the text.
    EXPECT_EQ(TvxXmlWriter::XmlEncodeGuid(root->GetAttributeAsGuid(u"g")), u"0123ABCD-4567-89AB-CDEF-0123456789AB");
    EXPECT_EQ(root->GetAttributeAsString(u"name"), u""); // qualified unless namespaces are ignored
    EXPECT_EQ(root->GetAttributeAsString(u"missing"), u"");
    EXPECT_EQ(FailureText([&] { root->GetAttributeNames(7); }), "List index out of bounds (7)");

    // The line breaks and spaces between the elements do not count as children: the four are two
    // param elements, blob and bin.
    ASSERT_EQ(root->GetChildCount(), 4);
    TvxXmlElement* p0 = root->GetChildren(0);
    EXPECT_EQ(p0->GetParent(), root);
    EXPECT_EQ(p0->GetAttributeAsString(u"name"), u"a&b");
    EXPECT_EQ(p0->GetContentAsString(), u"1 < 2");
    EXPECT_EQ(root->GetChildren(1)->GetContentAsString(), u"");
    EXPECT_EQ(root->GetChildren(2)->GetContentAsString(), u"<raw>");
    // The base64 digits A, Q, I, D stand for 0, 16, 8, 3; their 24 bits split into the bytes 1, 2,
    // 3.
    EXPECT_EQ(root->GetChildren(3)->GetContentAsBinary(), (TBytes{1, 2, 3}));
    EXPECT_EQ(FailureText([&] { root->GetChildren(-1); }), "List index out of bounds (-1)");
    // Reading positions in any order keeps each element's own answer.
    EXPECT_EQ(root->GetAttributeValues(0), u"join");
    EXPECT_EQ(p0->GetName(), u"param");

    // The options are switched on after loading, and the elements already fetched must follow them
    // without a reload.
    doc.SetIgnoreNamespaces(true);
    EXPECT_EQ(root->GetAttributeAsString(u"name"), u"join");
    doc.SetIgnoreCase(true);
    EXPECT_EQ(root->GetAttributeAsString(u"NAME"), u"join");
    EXPECT_EQ(root->ElementByName(u"PARAM"), p0);

    // The test macro evaluates each argument once, so n++ advances by one per child and ends as
    // the number of children visited.
    int n = 0;
    auto en = root->GetEnumerator();
    while (en.MoveNext())
        EXPECT_EQ(en.GetCurrent(), root->GetChildren(n++));
    EXPECT_EQ(n, 4);
}

TEST(TvxXmlDocument, LoadingRules) {
    // Each text has to match in full. The first two rows differ in whether the first root has
    // children, since a second root must be noticed in both cases. Likewise, a stray end tag is
    // tried before and after a complete root, and so is CDATA outside the root.
    const std::pair<const char*, const char*> failures[] = {
        {"<a><b/></a><c/>", "Invalid XML document: document cannot have multiple root nodes"},
        {"<a/><b/>", "Invalid XML document: document cannot have multiple root nodes"},
        {"</a>", "Invalid XML document: end element without start element"},
        {"<a/></a>", "Invalid XML document: end element without start element"},
        {"<![CDATA[x]]><a/>", "Invalid XML data"},
        {"<a/><![CDATA[x]]>", "Invalid XML data"},
        {"<a><b x=1/></a>", "Invalid XML attribute: quote expected"},
        // A document cut off anywhere after its root opened.
        {"<a><b>", "Invalid XML document: the document ends inside an element"},
        {"<a><b/>", "Invalid XML document: the document ends inside an element"},
        {"<a x=\"1", "Invalid XML document: the document ends inside an element"},
        {"<a><b>text", "Invalid XML document: the document ends inside an element"},
        {"<a", "Invalid XML document: the document ends inside an element"},
    };
    for (const auto& failure : failures) {
        const char* xml = failure.first; // named, not bound: clang 14 cannot capture a structured binding
        const char* text = failure.second;
        // Fresh documents for every row, because a failed load leaves a partial tree behind that
        // could affect the next case.
        TvxXmlDocument doc;
        EXPECT_EQ(FailureText([&] { doc.LoadFromXml(Bytes(xml)); }), text) << xml;
        TvxXmlDocumentEx ex;
        EXPECT_EQ(FailureText([&] { ex.LoadFromXml(Bytes(xml)); }), text) << xml;
    }

    TvxXmlDocument doc;
    // The end tag named c closes b, because an end tag simply ends the innermost open element. The
    // tag named a then closes the root, leaving b as its one child.
    doc.LoadFromXml(Bytes("<a><b></c></a>")); // end tags are not matched
    ASSERT_EQ(doc.GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(doc.GetRoot()->GetChildren(0)->GetName(), u"b");
    EXPECT_THROW(doc.LoadFromXml(Bytes("<a><b>")), EInvalidOperation);
    EXPECT_EQ(doc.GetRoot()->GetChildren(0)->GetName(), u"b") << "what was read stays, as with every failure";
    // The comment splits the text into two pieces, and the later piece replaces the earlier one
    // instead of being appended.
    doc.LoadFromXml(Bytes("<a>x<!--c-->y</a>"));
    EXPECT_EQ(doc.GetRoot()->GetContentAsString(), u"y");
    // An empty byte array counts as a document without elements and clears the tree, unlike an
    // empty stream, which leaves the tree alone.
    doc.LoadFromXml(TBytes());
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // A failed load keeps what was built so far.
    EXPECT_THROW(doc.LoadFromXml(Bytes("<a><b/></a>x")), EInvalidOperation);
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), 1);

    EXPECT_EQ(FailureText([] { TvxXmlElement e; }), "Do not create an XML element directly");
    EXPECT_EQ(FailureText([] { TvxXmlElementEx e; }), "Do not create an XML element directly");
}

TEST(TvxXmlDocument, DefaultsAndLookups) {
    TvxXmlDocument doc;
    // The names a and d each occur both directly under r and one level deeper, so the result shows
    // which search order was used.
    doc.LoadFromXml(Bytes("<r><a v=\"1\" s=\"abc\"/><b k=\"Key\"><a id=\"deep\"/></b><a v=\"2\"/>"
                          "<c><d id=\"x\"/></c><d id=\"y\"/></r>"));
    TvxXmlElement* r = doc.GetRoot();
    TvxXmlElement* a = r->ElementByName(u"a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->AttributeAsIntegerDef(u"v", 5), 1);
    EXPECT_EQ(a->AttributeAsIntegerDef(u"w", 5), 5);
    EXPECT_EQ(a->AttributeAsIntegerDef(u"s", 5), 0); // present but not a number: the conversion's fallback
    EXPECT_EQ(a->AttributeAsStringDef(u"w", u"def"), u"def");
    EXPECT_TRUE(a->AttributeAsBooleanDef(u"w", true));
    EXPECT_DOUBLE_EQ(a->AttributeAsDoubleDef(u"w", 2.5), 2.5);
    EXPECT_TRUE(a->HasAttribute(u"s"));
    // Names are case-sensitive by default, in contrast to the attribute values in the
    // ElementByAttribute checks below.
    EXPECT_FALSE(a->HasAttribute(u"S"));

    auto list = r->ElementsByName(u"a");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(r->ElementsByName(u"zz"), nullptr); // null, not an empty list

    // Recursive name search tries all direct children before any grandchild.
    EXPECT_EQ(r->ElementByName(u"d", true)->GetAttributeAsString(u"id"), u"y");
    EXPECT_EQ(r->ElementByName(u"d", false)->GetAttributeAsString(u"id"), u"y");
    EXPECT_EQ(r->GetChildren(1)->ElementByName(u"zz", true), nullptr);
    // Attribute search is depth-first in document order; values compare ignoring case.
    EXPECT_EQ(r->ElementByAttribute(u"d", u"id", u"X", true)->GetParent()->GetName(), u"c");
    // Without recursion only the direct d is considered, and its id is y, so there is no match.
    EXPECT_EQ(r->ElementByAttribute(u"d", u"id", u"X", false), nullptr);
    EXPECT_EQ(r->ElementByAttribute(u"b", u"k", u"kEY", false), r->GetChildren(1));
    // The first a has no id attribute, so the search goes on into b and finds the nested one
    // before it reaches the second direct a.
    EXPECT_EQ(r->ElementByAttribute(u"a", u"id", u"deep", true)->GetParent(), r->GetChildren(1));
}

TEST(TvxXmlDocument, StreamsAndFiles) {
    vxtest::TempDir dir;
    const std::string path = dir.File("d.xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded. The text starts with a UTF-8 byte order mark, which must not disturb parsing,
    // and the bytes C3 A9 must arrive as the single character U+00E9.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF<a><b>\xC3\xA9</b></a>";
    TvxXmlDocument doc;
    doc.LoadFromFile(FromNativePath(path));
    EXPECT_EQ(doc.GetRoot()->GetChildren(0)->GetContentAsString(), u"\u00e9");
    TBytesStream empty;
    doc.LoadFromStream(empty); // an empty stream changes nothing
    EXPECT_NE(doc.GetRoot(), nullptr);
    TBytesStream s(Bytes("<z/>"));
    // Reading from here would deliver just the last two characters, which are not a document.
    s.SetPosition(2); // read whole from position 0
    doc.LoadFromStream(s);
    EXPECT_EQ(doc.GetRoot()->GetName(), u"z");
    EXPECT_THROW(doc.LoadFromFile(FromNativePath(dir.File("missing.xml"))), EFOpenError);
}

TEST(TvxXmlDocument, DeepNestingIsRefused) {
    // The first string nests exactly cMaxXmlDepth elements, the deepest that is accepted; one more
    // pair around it makes 1001 and must fail.
    std::string ok, deep;
    for (int i = 0; i < cMaxXmlDepth; ++i)
        ok += "<a>";
    for (int i = 0; i < cMaxXmlDepth; ++i)
        ok += "</a>";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    TvxXmlDocument doc;
    doc.LoadFromXml(Bytes(ok));
    EXPECT_EQ(FailureText([&] { doc.LoadFromXml(Bytes("<a>" + ok + "</a>")); }),
              "Invalid XML document: elements nested too deeply");
    // These 200000 elements are never closed, but the load has to end in an ordinary exception
    // instead of exhausting the stack.
    EXPECT_THROW(doc.LoadFromXml(Bytes(deep)), EInvalidOperation);
    TvxXmlDocumentEx ex;
    ex.LoadFromXml(Bytes(ok));
    // Saving walks the tree recursively, so this checks that the deepest tree that loads can also
    // be written.
    EXPECT_FALSE(ex.SaveToXml(true, true).empty());
    EXPECT_THROW(ex.LoadFromXml(Bytes(deep)), EInvalidOperation);
}

// ---------------------------------------------------------------- editable tree

TEST(TvxXmlDocumentEx, BuildSaveAndXmlEscapes) {
    // This constructor creates the root as well, so elements can be added right away.
    TvxXmlDocumentEx doc(u"settings");
    TvxXmlElementEx* root = doc.GetRoot();
    TvxXmlElementEx* e = root->AddElement(u"e");
    e->SetContentAsString(u"a<b");
    // Content is escaped as soon as it is set, which the raw bytes show, while the string getter
    // undoes the escaping.
    EXPECT_EQ(Str(e->GetContent()), "a&lt;b");
    EXPECT_EQ(e->GetContentAsString(), u"a<b");
    TvxXmlElementEx* o = root->AddElement(u"x", u"option");
    o->AddAttribute(u"name", u"n1");
    o->AddAttribute(u"x", u"v", u"it's");
    o->SetAttributeAsInteger(u"i", -3);
    // The largest 32-bit unsigned value, which would come back as -1 if it passed through a signed
    // integer.
    o->SetAttributeAsCardinal(u"c", 4294967295u);
    o->SetAttributeAsBoolean(u"b", true);
    o->SetAttributeAsDateTime(u"d", EncodeDateTime(2024, 3, 1, 12, 0, 0, 0));
    o->AddAttribute(u"empty", u"");
    o->AddAttribute(u"name", u"n2"); // replaces
    // Seven names remain from eight calls, because the second name replaced the first. The empty
    // attribute is included in this count although the saved text below leaves it out.
    EXPECT_EQ(o->GetAttributeCount(), 7);
    EXPECT_EQ(o->GetAttributeAsString(u"name"), u"n2");
    EXPECT_EQ(o->GetAttributeAsInteger(u"i"), -3);
    EXPECT_EQ(o->GetAttributeAsCardinal(u"c"), 4294967295u);
    EXPECT_EQ(o->GetAttributeNamesOnly(1), u"v");
    EXPECT_EQ(o->GetNameOnly(), u"option");
    EXPECT_EQ(o->GetNamespace(), u"x");
    // Checks the exact bytes: name keeps its first place with the new value, the apostrophe is
    // escaped, the element without content uses the short form, and no line break follows the
    // root's end tag.
    EXPECT_EQ(Str(doc.SaveToXml(true, true)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings>\r\n  <e>a&lt;b</e>\r\n"
              "  <x:option name=\"n2\" x:v=\"it&apos;s\" i=\"-3\" c=\"4294967295\" b=\"True\" "
              "d=\"2024-03-01T12:00:00.000Z\"/>\r\n</settings>");
    // Without indentation the line breaks remain and only the leading spaces go. The break in
    // front of the root is written even when no declaration precedes it.
    EXPECT_EQ(Str(doc.SaveToXml(false, false)),
              "\r\n<settings>\r\n<e>a&lt;b</e>\r\n<x:option name=\"n2\" x:v=\"it&apos;s\" i=\"-3\" c=\"4294967295\" "
              "b=\"True\" d=\"2024-03-01T12:00:00.000Z\"/>\r\n</settings>");
    // One copy of each name per document.
    root->AddElement(u"e");
    root->AddElement(u"e")->AddAttribute(u"name", u"z");
    EXPECT_EQ(doc.GetSharedStringCount(), 10); // settings e x:option name x:v i c b d empty

    root->GetChildren(0)->Delete();
    // There were four children: the first e, the option and two more e elements.
    EXPECT_EQ(root->GetChildCount(), 3);
    // Deleting the root empties the document, so root, e and o must not be used after this.
    root->Delete();
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_EQ(Str(doc.SaveToXml(true, true)), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(Str(doc.SaveToXml(true, false)), "");
}

TEST(TvxXmlDocumentEx, LoadDuplicatesContentAndCData) {
    TvxXmlDocumentEx doc;
    // The attribute x occurs twice on purpose: loading must keep one entry, in the first position
    // but with the second value.
    doc.LoadFromXml(Bytes("<a x=\"1\" x=\"2\" y=\"&lt;\"><c><![CDATA[1<2]]></c><d>p&amp;q</d></a>"));
    TvxXmlElementEx* a = doc.GetRoot();
    ASSERT_EQ(a->GetAttributeCount(), 2);
    EXPECT_EQ(a->GetAttributeAsString(u"x"), u"2");
    EXPECT_EQ(a->GetAttributeAsString(u"y"), u"<");
    EXPECT_EQ(Str(a->GetChildren(0)->GetContent()), "1&lt;2"); // CDATA is kept as escaped content
    EXPECT_EQ(a->GetChildren(1)->GetContentAsString(), u"p&q");
    EXPECT_EQ(Str(doc.SaveToXml(false, false)),
              "\r\n<a x=\"2\" y=\"&lt;\">\r\n<c>1&lt;2</c>\r\n<d>p&amp;q</d>\r\n</a>");

    // Many attributes, many repeated: the last value wins and loading stays linear.
    std::string big = "<a";
    // Gives 5000 names, each repeated 20 times. The last i with remainder 7 is 19 * 5000 + 7 =
    // 95007, which is the value expected for k7. Its index stays 7, because repeats do not move an
    // attribute.
    for (int i = 0; i < 100000; ++i)
        big += " k" + std::to_string(i % 5000) + "=\"" + std::to_string(i) + "\"";
    big += "/>";
    doc.LoadFromXml(Bytes(big));
    ASSERT_EQ(doc.GetRoot()->GetAttributeCount(), 5000);
    EXPECT_EQ(doc.GetRoot()->GetAttributeAsString(u"k7"), u"95007");
    EXPECT_EQ(doc.GetRoot()->GetAttributeNames(7), u"k7");
}

TEST(TvxXmlDocumentEx, MoveElement) {
    struct TCase {
        int From, To;
        const char* Result;
    };
    // The target index refers to the list before the move. Moving 0 to 3 puts A in front of D and
    // gives BCAD, while 0 to 4 puts it last. Moving 1 to 2 puts B in front of C, where it already
    // stands, so nothing changes.
    const TCase cases[] = {{0, 3, "BCAD"}, {3, 0, "DABC"}, {0, 4, "BCDA"},
                           {2, 2, "ABCD"}, {1, 2, "ABCD"}, {2, 1, "ACBD"}};
    for (const TCase& c : cases) {
        TvxXmlDocumentEx doc(u"r");
        for (const char16_t* n : {u"A", u"B", u"C", u"D"})
            doc.GetRoot()->AddElement(n);
        doc.GetRoot()->MoveElement(c.From, c.To);
        EXPECT_EQ(Names(doc.GetRoot()), c.Result) << c.From << "->" << c.To;
    }
    TvxXmlDocumentEx doc(u"r");
    doc.GetRoot()->AddElement(u"A");
    // With one child, the source index must be 0, but the target may be 0 or 1 because the count
    // itself means the end. That makes 2 the first target refused.
    EXPECT_THROW(doc.GetRoot()->MoveElement(1, 0), EArgumentOutOfRangeException);
    EXPECT_THROW(doc.GetRoot()->MoveElement(0, 2), EArgumentOutOfRangeException);
    EXPECT_THROW(doc.GetRoot()->MoveElement(-1, 0), EArgumentOutOfRangeException);
    EXPECT_EQ(FailureText([&] { doc.GetRoot()->DeleteElement(1); }), "List index out of bounds (1)");
    EXPECT_EQ(FailureText([&] { doc.GetRoot()->GetChildren(1); }), "List index out of bounds (1)");
    TvxXmlDocumentEx other(u"o");
    doc.GetRoot()->DeleteElement(other.GetRoot()); // not a child: nothing happens
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), 1);
    doc.GetRoot()->DeleteElement(0);
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0);
}

TEST(TvxXmlDocumentEx, TypedContentAndLookups) {
    TvxXmlDocumentEx doc(u"r");
    TvxXmlElementEx* r = doc.GetRoot();
    TGUID g;
    ASSERT_TRUE(TryStringToGUID(u"{00112233-4455-6677-8899-AABBCCDDEEFF}", g));
    r->AddElement(u"i")->SetContentAsInteger(-12);
    // Larger than 2147483647, so the value survives only if writing and reading both treat it as
    // unsigned.
    r->AddElement(u"c")->SetContentAsCardinal(4000000000u);
    r->AddElement(u"d")->SetContentAsDateTime(EncodeDate(2020, 2, 29));
    r->AddElement(u"g")->SetContentAsGuid(g);
    r->AddElement(u"b")->SetContentAsBoolean(false);
    // Holds the values 255 down to 136, so each byte has its top bit set and any mix-up with
    // signed characters would show.
    TBytes blob(120);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = uint8_t(255 - i);
    r->AddElement(u"bin")->SetContentAsBinary(blob);
    TvxXmlElementEx* ns = r->AddElement(u"p", u"q");
    ns->AddAttribute(u"p", u"id", u"Mixed");

    TvxXmlDocumentEx back;
    // The typed values are read from a reloaded copy, so both directions of each conversion are
    // checked together with escaping and layout.
    back.LoadFromXml(doc.SaveToXml(true, true));
    TvxXmlElementEx* b = back.GetRoot();
    EXPECT_EQ(b->ElementByName(u"i")->GetContentAsInteger(), -12);
    EXPECT_EQ(b->ElementByName(u"c")->GetContentAsCardinal(), 4000000000u);
    EXPECT_EQ(b->ElementByName(u"d")->GetContentAsDateTime(), EncodeDate(2020, 2, 29));
    EXPECT_EQ(b->ElementByName(u"g")->GetContentAsGuid(), g);
    EXPECT_FALSE(b->ElementByName(u"b")->GetContentAsBoolean());
    EXPECT_EQ(b->ElementByName(u"bin")->GetContentAsBinary(), blob);
    // The element is stored as p:q, so the short name finds nothing until namespaces are ignored
    // further down.
    EXPECT_EQ(b->ElementByName(u"q"), nullptr);
    // The namespaced element was added seventh, hence index 6. Its value Mixed matches although
    // the case differs.
    EXPECT_EQ(b->ElementByAttribute(u"p:q", u"p:id", u"MIXED", false), b->GetChildren(6));
    back.SetIgnoreNamespaces(true);
    EXPECT_EQ(b->ElementByName(u"q"), b->GetChildren(6));
    EXPECT_EQ(b->GetChildren(6)->GetAttributeAsString(u"id"), u"Mixed");
    EXPECT_EQ(b->ElementsByName(u"zz"), nullptr);
    EXPECT_EQ(b->ElementsByName(u"i")->size(), 1u);
    // Starts at a value no match can return, so the check for 0 proves that the index was set.
    int32_t index = -1;
    EXPECT_TRUE(b->GetChildren(6)->FindAttribute(u"id", index));
    EXPECT_EQ(index, 0);

    // Binary content: a line break, then lines of 76, each ending in a line break.
    const std::string stored = Str(r->ElementByName(u"bin")->GetContent());
    // 120 bytes make 160 base64 characters, split into 76, 76 and 8. Each line gains a two-byte
    // line break, giving 78, 78 and 10, and the leading break adds 2, for 168 in total.
    EXPECT_EQ(stored.size(), 2u + 78 + 78 + 10);
    // Setting empty data must also remove the old content and must not leave the leading line
    // break behind.
    r->ElementByName(u"bin")->SetContentAsBinary(TBytes());
    EXPECT_TRUE(r->ElementByName(u"bin")->GetContent().empty());
    EXPECT_TRUE(r->ElementByName(u"bin")->GetContentAsBinary().empty());
}

TEST(TvxXmlDocumentEx, RoundTripsAndFiles) {
    // Laid out exactly as the writer does it, with two spaces per level, CRLF breaks and no break
    // at the end, because the test compares it byte for byte with the saved text.
    const std::string source = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<HX>\r\n"
                               "  <option name=\"Lang\" value=\"de \u00e9 &amp; &quot;x&quot;\"/>\r\n"
                               "  <account dn=\"cn=u\">\r\n    <option name=\"List\">\r\n"
                               "      <item value=\"1\"/>\r\n      <item value=\"2\"/>\r\n    </option>\r\n"
                               "  </account>\r\n  <text>a &lt; b</text>\r\n</HX>";
    TvxXmlDocumentEx doc;
    doc.LoadFromXml(Bytes(source));
    EXPECT_EQ(Str(doc.SaveToXml(true, true)), source); // indented documents of our own survive unchanged

    vxtest::TempDir dir;
    const String file = dir.UPath() + u"s.xml";
    doc.SaveToFile(file, true);
    TvxXmlDocumentEx again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.SaveToXml(true, true), doc.SaveToXml(true, true));
    // The read-only tree loads the same file, which checks that both trees agree on what the
    // writer produces, including the escaped ampersand and quotes.
    TvxXmlDocument ro;
    ro.LoadFromFile(file);
    EXPECT_EQ(ro.GetRoot()->ElementByName(u"option")->GetAttributeAsString(u"value"), u"de \u00e9 & \"x\"");

    TBytesStream stream;
    doc.SaveToStream(stream, false);
    EXPECT_EQ(stream.Bytes(), doc.SaveToXml(false, true));
    TvxXmlDocumentEx fromStream;
    // No rewind is needed after saving, because loading reads the stream from position 0.
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(fromStream.SaveToXml(true, true), doc.SaveToXml(true, true));

    // Mixed text and children gain the writer's line break and indentation at each save and reload.
    TvxXmlDocumentEx mixed(u"m");
    mixed.GetRoot()->SetContentAsString(u"t");
    mixed.GetRoot()->AddElement(u"c");
    TvxXmlDocumentEx reloaded;
    reloaded.LoadFromXml(mixed.SaveToXml(true, true));
    EXPECT_EQ(reloaded.GetRoot()->GetContentAsString(), u"t\r\n  ");

    // The missing directory must be reported as an exception when the file is created, not
    // silently ignored.
    EXPECT_THROW(doc.SaveToFile(dir.UPath() + u"no/such/dir/s.xml", true), EFCreateError);
}

} // namespace
