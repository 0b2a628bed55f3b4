/*
 * Checks the command messages byte for byte and then as data: lists and sessions build them, the
 * text is compared whole, and the readers take messages apart again. Because the comparison covers
 * line breaks, indentation and attribute order, a change of layout fails here even when the XML
 * still means the same. The fixture at the end runs a pipe server in the same process and compares
 * what arrives with the request the session kept.
 */
#include "client/logic/pipes/Shared.XMLCommon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "client/logic/pipes/Shared.XMLSession.h"
#include "common/vxTestScopes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Threads.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

std::string Text(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

const char* const cDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Given in upper case with braces, while messages carry the lower-case form without them, so the
// expected texts also prove the conversion.
const TGUID cGuid = StringToGUID(u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

// Every message the tests build must be XML that another parser accepts.
void ExpectWellFormed(const std::string& lXml) {
    // Without xmllint the check is skipped on an ordinary machine but fails under CI, so a missing
    // tool cannot go unnoticed there.
    if (vxtest::FindProgram("xmllint").empty()) {
        if (vxtest::UnderCI()) ADD_FAILURE() << "xmllint is missing";
        return;
    }
    vxtest::TempDir dir;
    const std::string file = dir.File("m.xml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it. Binary mode keeps the "\r\n" pairs as they were written.
    std::ofstream(file, std::ios::binary) << lXml;
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", file}), 0) << lXml;
}

} // namespace

TEST(CommandMessage, EmptyListsGiveTheDeclarationAndAnEmptyRoot) {
    TvxSerializer s(false); // the declaration is written whatever the constructor was given
    TvxAttributeList a;
    const std::string xml = Text(s.Serialize(a, nullptr));
    EXPECT_EQ(xml, std::string(cDecl) + "\r\n<command/>");
    ExpectWellFormed(xml);
}

TEST(CommandMessage, ListsWriteTheirValuesExactly) {
    TvxAttributeList a;
    a.Add(u"name", u"SetTobrelContacts");
    a.Add(u"AsyncResult", 42);
    // The lists write a boolean as 1 or 0; the session writer uses words instead, as its own test
    // below shows.
    a.Add(u"Flag", true);
    a.Add(u"Id", cGuid);
    a.Add(u"When", EncodeDateTime(2026, 3, 4, 5, 6, 7, 89));
    a.Add(u"Empty", u""); // an empty value is left out
    TvxParamList p;
    p.Add(u"Text", u"a<b & \"c\" 'd'>");
    p.Add(u"Count", -5);
    p.Add(u"Off", false);
    // Parameters only point at their streams, so both streams have to outlive the Serialize call.
    // An empty one gives an element without content.
    TMemoryStream none;
    p.Add(u"NoPicture", &none);
    TMemoryStream data;
    const std::string raw(60, 'x'); // 80 Base64 characters: two lines
    data.WriteBuffer(raw.data(), int64_t(raw.size()));
    // The returned definition belongs to the list, and Serialize frees it, so pic must not be used
    // after that call.
    TXMLNodeDef* pic = p.Add(u"Picture", &data);
    pic->FAttrList->Add(u"DisplayName", u"Ann");
    TvxSerializer s(true);
    const std::string xml = Text(s.Serialize(a, &p));
    std::string b64;
    // Three 'x' bytes encode to "eHh4", so 60 bytes give 20 groups. Lines break after 76
    // characters, which leaves 4 for the second line.
    for (int i = 0; i < 20; ++i)
        b64 += "eHh4";
    const std::string expected = std::string(cDecl) +
                                 "\r\n<command name=\"SetTobrelContacts\" AsyncResult=\"42\" Flag=\"1\" "
                                 "Id=\"6f9619ff-8b86-d011-b42d-00c04fc964ff\" When=\"2026-03-04T05:06:07.089\">"
                                 "\r\n  <param name=\"Text\">a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;</param>"
                                 "\r\n  <param name=\"Count\">-5</param>"
                                 "\r\n  <param name=\"Off\">0</param>"
                                 "\r\n  <param name=\"NoPicture\"/>"
                                 "\r\n  <param name=\"Picture\" DisplayName=\"Ann\">"
                                 "\r\n    " +
                                 b64.substr(0, 76) + "\r\n    " + b64.substr(76) +
                                 "\r\n  </param>"
                                 "\r\n</command>";
    EXPECT_EQ(xml, expected);
    ExpectWellFormed(xml);

    // The list yields its children once; its entries stay until cleared.
    EXPECT_EQ(p.GetCount(), 5);
    EXPECT_EQ(p.GetNodeDef(0), nullptr);
    // The attributes are written again, but entries whose definition is gone add no element.
    EXPECT_EQ(Text(s.Serialize(a, &p)).find("<param"), std::string::npos);

    // And it reads back: the five entities, the binary content, the values.
    TvxDeserializer d;
    // The lists write "param" elements while the deserializer looks for "elem" by default; without
    // this line the lookups below would find nothing.
    d.FNodeName = u"param";
    EXPECT_EQ(d.Deserialize(Bytes(expected)), 0);
    EXPECT_EQ(d.GetNodeValueAsString(d.GetRoot(), u"text"), u"a<b & \"c\" 'd'>");
    EXPECT_EQ(d.GetNodeValueAsInteger(d.GetRoot(), u"COUNT"), -5);
    EXPECT_FALSE(d.GetNodeValueAsBool(d.GetRoot(), u"Off"));
    TMemoryStream back;
    EXPECT_TRUE(d.GetNodeValueAsStream(d.GetRoot(), u"Picture", back));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Memory()), size_t(back.GetSize())), raw);
    // The stream still holds the 60 bytes of Picture, so the size of 0 shows that the reader
    // replaces old content. An element without content still answers true; an absent one answers
    // false.
    EXPECT_TRUE(d.GetNodeValueAsStream(d.GetRoot(), u"NoPicture", back));
    EXPECT_EQ(back.GetSize(), 0);
    EXPECT_FALSE(d.GetNodeValueAsStream(d.GetRoot(), u"Absent", back));
}

TEST(CommandMessage, SessionWriterUsesItsOwnForms) {
    TvxPipeXmlSession session;
    // Has to be set before Init, which writes it into the root's start tag.
    session.FAsyncResult = u"12";
    session.Init(u"ConferenceOpen");
    session.Add(u"On", true);
    session.Add(u"Id", cGuid, false);
    // The last argument decides about a null GUID: false drops the element, true writes it as
    // zeros.
    session.Add(u"NullId", TGUID(), false); // nothing
    session.Add(u"NullIdKept", TGUID(), true);
    // Midnight counts as having no time of day, so only the date is written; the next value has a
    // time and gets the "Z" form.
    session.Add(u"Day", EncodeDate(2026, 12, 17));
    session.Add(u"At", EncodeDateTime(2026, 12, 17, 8, 9, 10, 11));
    // Bytes passed to Add become escaped text, x&y turning into x&amp;y, while AddBinary writes
    // Base64 on a line of its own.
    session.Add(u"elem", u"Raw", Bytes("x&y"));
    session.AddBinary(u"Bin", Bytes("abc"));
    // EndElement may only follow a start that succeeded; after a null result it would close the
    // root instead.
    if (TvxXmlWriter* w = session.StartElement(u"Item", u"Group")) {
        w->WriteAttribute(u"Kind", 3);
        session.EndElement();
    }
    // Any message is longer than one byte, so this limit finishes the text for GetRequest without
    // needing a server.
    EXPECT_EQ(session.Send(1), TvxPipeXmlSession::cSendTooLarge); // closes the root, sends nothing
    const std::string xml = Text(session.GetRequest());
    EXPECT_EQ(xml, std::string(cDecl) + "\r\n<command name=\"ConferenceOpen\" AsyncResult=\"12\">"
                                        "\r\n  <param name=\"On\">True</param>"
                                        "\r\n  <param name=\"Id\">6f9619ff-8b86-d011-b42d-00c04fc964ff</param>"
                                        "\r\n  <param name=\"NullIdKept\">00000000-0000-0000-0000-000000000000</param>"
                                        "\r\n  <param name=\"Day\">2026-12-17</param>"
                                        "\r\n  <param name=\"At\">2026-12-17T08:09:10.011Z</param>"
                                        "\r\n  <elem name=\"Raw\">x&amp;y</elem>"
                                        "\r\n  <param name=\"Bin\">\r\n    YWJj\r\n  </param>"
                                        "\r\n  <Item name=\"Group\" Kind=\"3\"/>"
                                        "\r\n</command>");
    ExpectWellFormed(xml);
}

TEST(CommandMessage, InitWithoutANameOpensNoRoot) {
    TvxPipeXmlSession session;
    session.Init(u"");
    session.Add(u"A", 1);
    {
        // The first parameter became the document's root; a second has nowhere to go.
        vxtest::ExpectLoggedExceptions logged(u"Add B", 1);
        // The writer's exception is logged under the place and name, "Add B", and goes no further,
        // so the first element stays intact.
        session.Add(u"B", 2);
    }
    session.Send(1);
    EXPECT_EQ(Text(session.GetRequest()), std::string(cDecl) + "\r\n<param name=\"A\">1</param>");
}

TEST(CommandMessage, ReadersAcceptEveryWrittenForm) {
    // The whole text has to match an accepted form: "10" begins with a 1 and is still false.
    struct {
        const char* Content;
        bool Boolean;
    } booleans[] = {{"1", true},  {"True", true},   {"yes", true}, {"T", true}, {"y", true},
                    {"0", false}, {"False", false}, {"x", false},  {"", false}, {"10", false}};
    for (const auto& c : booleans) {
        TvxPipeXmlSession session;
        String error;
        const std::string xml = std::string("<command><elem name=\"V\">") + c.Content + "</elem></command>";
        ASSERT_EQ(session.Receive(Bytes(xml), error), 0);
        // Asking for "v" when the element is named "V" also checks that the session compares names
        // ignoring case.
        EXPECT_EQ(session.AsBoolean(u"v"), c.Boolean) << c.Content;
        TvxDeserializer d;
        // The same text goes through the second reader, so the two cannot drift apart in what they
        // take for true.
        d.Deserialize(Bytes(xml));
        EXPECT_EQ(d.GetNodeValueAsBool(d.GetRoot(), u"V"), c.Boolean) << c.Content;
    }
    // Hyphens, braces and letter case are optional. The fourth text is one digit short and gives
    // the null GUID rather than an exception.
    struct {
        const char* Content;
        bool Same;
    } guids[] = {{"6f9619ff8b86d011b42d00c04fc964ff", true},
                 {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
                 {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", true},
                 {"6f9619ff-8b86-d011-b42d-00c04fc964f", false},
                 {"", false}};
    for (const auto& c : guids) {
        TvxPipeXmlSession session;
        String error;
        session.Receive(Bytes(std::string("<command><elem name=\"Id\">") + c.Content + "</elem></command>"), error);
        EXPECT_EQ(session.AsGuid(u"Id"), c.Same ? cGuid : TGUID()) << c.Content;
    }
    // Session readers look only among the root's own children.
    TvxPipeXmlSession session;
    String error;
    session.Receive(Bytes("<command><x><elem name=\"Deep\">5</elem></x><elem name=\"N\">z</elem></command>"), error);
    EXPECT_FALSE(session.Exist(u"Deep"));
    EXPECT_EQ(session.AsInteger(u"N"), 0);
    EXPECT_EQ(session.AsString(u"Deep"), u"");
    // The deserializer searches the whole subtree, depth first.
    TvxDeserializer d;
    // Both names match ignoring case. The nested 5 comes first in document order, so a search by
    // levels would wrongly give 6.
    d.Deserialize(Bytes("<command><x><elem name=\"Deep\">5</elem></x><elem name=\"deep\">6</elem></command>"));
    EXPECT_EQ(d.GetNodeValueAsInteger(d.GetRoot(), u"DEEP"), 5);
}

TEST(CommandMessage, DateTimeIsCutAtFixedPlaces) {
    TvxDeserializer d;
    d.Deserialize(Bytes("<command><elem name=\"A\">2026-12-17T08:09:10.011</elem>"
                        "<elem name=\"B\">2026-12-17</elem><elem name=\"C\"/>"
                        "<elem name=\"D\">2026-13-17</elem></command>"));
    EXPECT_EQ(d.GetNodeValueAsDateTime(d.GetRoot(), u"A"), EncodeDateTime(2026, 12, 17, 8, 9, 10, 11));
    // Time fields missing from the text count as zero, so a bare date reads as midnight.
    EXPECT_EQ(d.GetNodeValueAsDateTime(d.GetRoot(), u"B"), EncodeDate(2026, 12, 17));
    EXPECT_EQ(d.GetNodeValueAsDateTime(d.GetRoot(), u"C"), TDateTime());
    // Month 13 raises, unlike the integer reader, which turns bad text into 0.
    EXPECT_THROW(d.GetNodeValueAsDateTime(d.GetRoot(), u"D"), EConvertError);
}

TEST(CommandMessage, ReceiveAnswersByTheContent) {
    // Empty input gives -99 and text that is not well-formed gives -2; otherwise the result is the
    // root's errorCode, or 0 when that is missing or not a number.
    struct {
        const char* Xml;
        int32_t Result;
    } cases[] = {
        {"", -99},
        {"<command/>", 0},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><command name=\"X\" errorCode=\"7\"/>", 7},
        {"<command errorCode=\"-3\"><elem name=\"a\">1</elem></command>", -3},
        {"<command errorCode=\"seven\"/>", 0},
        {"<command><elem></command>", -2},
        {"<command name=\"x/>", -2},
        {"<command></command></command>", -2},
        {"<command><elem/>", -2},
    };
    for (const auto& c : cases) {
        // Has to exist before Receive runs, since it counts what is logged during its lifetime:
        // one exception for a refused text, none for the others.
        vxtest::ExpectLoggedExceptions logged(u"Receive() XmlDocument.LoadFromXml", c.Result == -2 ? 1 : 0);
        TvxPipeXmlSession session;
        String error;
        EXPECT_EQ(session.Receive(Bytes(c.Xml), error), c.Result) << c.Xml;
        // The error text is filled for -2 alone; the -99 of empty input leaves it empty.
        EXPECT_EQ(error.empty(), c.Result != -2) << c.Xml;
    }
    // The deserializer swallows what does not load and reads errorCode the same way.
    TvxDeserializer d;
    EXPECT_EQ(d.Deserialize(Bytes("<command errorCode=\"9\"/>")), 9);
    // A session differs here: its Receive clears the document when a text is refused.
    EXPECT_EQ(d.Deserialize(Bytes("<command errorCode=\"3\"><x></command>")), 9); // refused: the last one stays
    TvxDeserializer fresh;
    EXPECT_EQ(fresh.Deserialize(Bytes("not xml")), 0);
}

// A server on a pipe of its own, in this process, counting what reaches it.
class SessionSend : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the server is activated, so that the server and the clients of this test meet
        // in its own directory.
        FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str());
        FServer.reset(TvxPipeServer::CreateUnowned());
        FServer->SetPipeName(cLQPipeName);
        // Connected before activation, so no message can arrive without a receiver.
        FServer->OnPipeMessage = MakeMethod(this, &SessionSend::Message);
        FServer->SetActive(true);
    }
    // The server calls back into this object and FReceived is destroyed before FServer, so the
    // server has to be gone before the members are.
    void TearDown() override { FServer.reset(); }
    void Message(TObject*, uintptr_t, TStream& s) {
        std::string t(size_t(s.GetSize()), '\0');
        s.ReadBuffer(t.data(), int64_t(t.size()));
        FReceived.push_back(t);
    }
    // Fills a session with a message whose size grows with lSize. The callback does not run here
    // but at the first Send that gets past the size check, when the client is created.
    static void Prepare(TvxPipeXmlSession& lSession, size_t lSize) {
        lSession.FOnPipesCreate = [](TvxPipeClient* c) { c->SetPipeName(cLQPipeName); };
        lSession.Init(u"Note");
        String text(lSize, u'x');
        lSession.Add(u"Text", text);
    }
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
    std::unique_ptr<TvxPipeServer> FServer;
    std::vector<std::string> FReceived;
};

TEST_F(SessionSend, ALimitBelowTheMessageSendsNothing) {
    TvxPipeXmlSession session;
    Prepare(session, 50);
    // The declaration takes 38 bytes and the text 50; with the tags around them the message passes
    // 100.
    EXPECT_EQ(session.Send(100), TvxPipeXmlSession::cSendTooLarge);
    EXPECT_GT(session.GetRequest().size(), 100u);
    EXPECT_EQ(session.GetPipeClient(), nullptr); // not even connected
    // A limit of 0 means no limit. The refused message is still in the writer, so it can be sent
    // without building it again.
    EXPECT_EQ(session.Send(0), TvxPipeXmlSession::cSendOk);
    // Send returns before the server has handled the message, so the test has to wait for its
    // arrival.
    ASSERT_TRUE(RunUntil([&] { return FReceived.size() == 1; }, 5000));
    EXPECT_EQ(FReceived[0], Text(session.GetRequest()));
    EXPECT_EQ(FServer->GetClientCount(), 1);
}

TEST_F(SessionSend, NoServerGivesNotConnectedWithinTheDefaultWait) {
    // Removes the server that SetUp started, so the client has nothing to connect to.
    FServer.reset();
    TvxPipeXmlSession session;
    Prepare(session, 10);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Send(0), TvxPipeXmlSession::cSendNotConnected);
    // The extra two seconds leave room for a slow machine; the wait itself is bounded by
    // cDefaultPipeTimeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(cDefaultPipeTimeout + 2000));
}
