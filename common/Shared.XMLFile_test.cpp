/*
 * Checks the settings-file layer from the bottom up: raw reads and writes on an in-memory tree,
 * then saving and loading in temporary folders, then the typed settings and the meeting server's
 * document on top of them. The fixtures build on one another, so a value set through a typed
 * setting lands in the same tree that the raw calls inspect. A test subclass of the file object
 * counts save attempts, injects failures and records the pauses, which lets the retry path run
 * without waiting. Expected failures end up in the log or are swallowed by the save, so the checks
 * look at files, counters and values more than at exceptions.
 */
#include "common/Shared.XMLFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "common/Shared.ClientSettings.h"
#include "platform/rtl/DateUtils.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

// Binary mode keeps the bytes as given, so a deliberately broken or empty file reaches the loader
// unchanged. An existing file is truncated.
void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The layout of the conference client's file: root "settings_XML", sections "accounts" / "account" by "DN".
class TTestFile : public TvxXMLFileEx {
  public:
    // The root is created only when the document has none, so a tree that was just loaded keeps
    // its content. Without a root, writes would store nothing. The three names must be set before
    // the first access to a section, because they decide where it is looked up.
    explicit TTestFile(TvxXmlDocumentEx* lDocument) : TvxXMLFileEx(lDocument) {
        if (!lDocument->GetRoot()) lDocument->CreateRoot(u"settings_XML");
        SetListNodeName(u"accounts");
        SetIndexNodeName(u"account");
        SetIndexAttributeName(u"DN");
        SetSaveOnFree(false);
    }
    // Failures that the next attempts raise before the real save runs.
    std::vector<String> FailWith;
    // The length of each pause asked for between attempts, in milliseconds and in call order.
    std::vector<uint32_t> Waits;
    int32_t Saves = 0;

    // Counts before it can throw, so Saves is the number of attempts, not of successes. Each
    // attempt uses up one queued text; once the queue is empty the real save runs. The text is
    // what tells a sharing violation from other failures.
    void SaveToFile(const String& AFilename) override {
        ++Saves;
        if (!FailWith.empty()) {
            // A copy, not a reference: the erase on the next line destroys the element that
            // front() refers to.
            const String text = FailWith.front();
            FailWith.erase(FailWith.begin());
            throw EFCreateError(text);
        }
        TvxXMLFileEx::SaveToFile(AFilename);
    }

  protected:
    // Records and returns at once. The base class calls this hook between attempts, so the retry
    // tests take no real time.
    void RetryWait(uint32_t lMilliseconds) override { Waits.push_back(lMilliseconds); }
};

// Doc must be declared before File: the file object keeps a plain pointer to the document, and
// members are destroyed in reverse order, so File goes first while its document still exists.
struct XmlFileTest : ::testing::Test {
    TvxXmlDocumentEx Doc;
    TTestFile File{&Doc};
    // The tree without the line breaks that the writer puts before every start tag.
    std::string Xml() const {
        // After an erase the search starts again from the beginning, until no CR LF is left. Line
        // breaks inside an element's content would go too, so this suits trees whose values have
        // none.
        std::string s = Str(Doc.SaveToXml(false, false));
        for (size_t p; (p = s.find("\r\n")) != std::string::npos;)
            s.erase(p, 2);
        return s;
    }
};

// ---------------------------------------------------------------- the two write rules

TEST_F(XmlFileTest, ReplacementRuleMovesADefaultToTheEndAndReadOnlyDefaultsRemoveTheOption) {
    // A plain string write removes the old entry and appends a new one. That is why First, written
    // again, ends up behind Second, and why it is stored although its value equals the default:
    // the setting is writable.
    File.Write(u"CN=A", u"First", u"x", u"", false);
    File.Write(u"CN=A", u"Second", u"y", u"", false);
    File.Write(u"CN=A", u"First", u"dflt", u"dflt", false);
    EXPECT_EQ(Xml(), "<settings_XML><accounts><account DN=\"CN=A\"><option name=\"Second\" value=\"y\"/>"
                     "<option name=\"First\" value=\"dflt\"/></account></accounts></settings_XML>");

    File.Write(u"CN=A", u"Count", 7, 7, true); // read-only default: nothing stored
    EXPECT_FALSE(File.Exists(u"CN=A", u"Count"));
    // Read-only alone does not prevent storing; only read-only together with the default value
    // does. Here 8 differs from the default 7, so an entry appears.
    File.Write(u"CN=A", u"Count", 8, 7, true);
    File.Write(u"CN=A", u"Other", 1, 0, false);
    File.Write(u"CN=A", u"Count", 9, 7, true); // read-only, not default: replaced at the end
    // ListCount counts the items of an indexed entry. Count holds a plain value, so it has none
    // although it exists.
    EXPECT_EQ(File.ListCount(u"Count"), 0);
    int32_t count = 0;
    EXPECT_EQ(File.Read(u"CN=A", u"Count", count), 9);
    // The order is now Second, First, Other, Count: writing 9 dropped the entry holding 8, which
    // stood before Other, and appended a new one at index 3.
    EXPECT_EQ(File.NodeAtIndex(0)->GetChildren(3)->GetAttributeAsString(u"name"), u"Count");
    File.Write(u"CN=A", u"Count", 7, 7, true);
    EXPECT_FALSE(File.Exists(u"CN=A", u"Count"));
}

// The other rule, used by indexed writes and by int64_t values: an existing entry is changed where
// it stands, whatever the flags, while a missing one is created only if the value is writable and
// not the default.
TEST_F(XmlFileTest, UpdateRuleUpdatesExistingEntriesAndCreatesOnlyWritableNonDefaults) {
    File.Write(u"CN=A", u"List", 0, u"a", u"", false);
    File.Write(u"CN=A", u"List", 1, u"", u"", false); // default, missing: nothing
    File.Write(u"CN=A", u"List", 2, u"c", u"", true); // read-only, missing: nothing
    // Only index 0 got an item; the writes to 1 and 2 each failed one of the two conditions for
    // creating one.
    EXPECT_EQ(File.ListCount(u"List"), 1);
    File.Write(u"CN=A", u"List", 0, u"", u"", true); // existing: always updated
    // Preset to a text that must disappear: the result shows that the stored empty text was read,
    // not that the item was missing.
    String item = u"keep";
    EXPECT_EQ(File.Read(u"CN=A", u"List", 0, item), u"");
    File.DeleteIndexed(u"List", 0);
    EXPECT_EQ(File.ListCount(u"List"), 0);

    // The type alone picks the rule here. An int32_t equal to its default would be stored when
    // writable; an int64_t is not.
    File.Write(u"CN=A", u"Big", int64_t(5), int64_t(5), false);
    EXPECT_FALSE(File.Exists(u"CN=A", u"Big"));
    // 2 to the power of 40 does not fit into 32 bits and is no default, so the entry is created.
    File.Write(u"CN=A", u"Big", int64_t(1) << 40, int64_t(5), false);
    File.Write(u"CN=A", u"Big", int64_t(5), int64_t(5), true); // existing: updated in place
    int64_t big = 0;
    EXPECT_EQ(File.Read(u"CN=A", u"Big", big), 5);
    EXPECT_TRUE(File.Exists(u"CN=A", u"Big"));
}

// ---------------------------------------------------------------- DNs and paths

TEST_F(XmlFileTest, IndexOfIsExactWhileReadsAndWritesIgnoreTheDNsLetterCase) {
    // The section's spelling is fixed by the first write: later accesses with another letter case
    // find it but do not rename it, as the exact IndexOf shows.
    File.Write(u"cn=a", u"Name", u"lower", u"", false);
    File.Write(u"CN=B", u"Name", u"b", u"", false);
    EXPECT_EQ(File.IndexOf(u"CN=A"), -1);
    EXPECT_EQ(File.IndexOf(u"cn=a"), 0);
    EXPECT_EQ(File.IndexOf(u"CN=B"), 1);
    String v;
    EXPECT_EQ(File.Read(u"CN=A", u"NAME", v), u"lower");
    // Both the DN and the value name differ in letter case from what is stored, yet the existing
    // entry is replaced. A second section here would leave the user with two sets of settings for
    // one DN.
    File.Write(u"CN=A", u"name", u"upper", u"", false);
    EXPECT_EQ(File.GetCount(), 2); // no second section
    EXPECT_EQ(File.Read(u"cn=a", u"Name", v), u"upper");

    // Deleting ignores letter case as well, so the section written as cn=a goes and CN=B moves up
    // to index 0. Indexes outside the list, negative ones included, give null.
    File.DeleteNode(u"CN=A");
    EXPECT_EQ(File.GetCount(), 1);
    EXPECT_EQ(File.NodeAtIndex(0)->GetAttributeAsString(u"DN"), u"CN=B");
    EXPECT_EQ(File.NodeAtIndex(1), nullptr);
    EXPECT_EQ(File.NodeAtIndex(-1), nullptr);
}

// With a handler set, the section comes from the handler's answer and not from the DN passed in.
// An empty answer means that there is no section, so the write is dropped instead of falling back
// to the root.
TEST_F(XmlFileTest, TheDNHandlerDecidesAndAnEmptyDNTouchesNoSection) {
    String handlerDN;
    // Captures by reference, so assigning handlerDN later redirects the following calls without
    // setting a new handler. It starts empty.
    File.SetOnGetDN([&](TObject*, String& lDN) { lDN = handlerDN; });
    File.Write(u"CN=Ignored", u"Name", u"x", u"", false);
    EXPECT_EQ(File.GetPropertyNode(u"Name", false), nullptr);
    EXPECT_EQ(Xml(), "<settings_XML/>");

    handlerDN = u"CN=Handler";
    File.Write(u"CN=Ignored", u"Name", u"x", u"", false);
    // The write has still noted its own argument as the current index, even though the data went
    // to the handler's section.
    EXPECT_EQ(File.GetCurrentIndex(), u"CN=Ignored");
    EXPECT_EQ(File.IndexOf(u"CN=Handler"), 0);
    EXPECT_EQ(File.IndexOf(u"CN=Ignored"), -1);

    // An empty argument is decided before the handler matters: the value goes under the root
    // although the handler would name CN=Handler.
    File.Write(u"", u"Addresses", u"root", u"", false); // an empty DN is a root value
    EXPECT_EQ(File.GetPropertyNode(u"addresses", true)->GetParent(), Doc.GetRoot());
    // Without a DN argument, the delete works on the section that the handler names.
    File.Delete(u"Name");
    EXPECT_EQ(File.ListCount(u"Name"), 0);
    EXPECT_FALSE(File.Exists(u"CN=Handler", u"Name"));
}

// Uses its own document and the base class, because the fixture's file object would create a root.
// A write must not create one on its own, and a read leaves the caller's value as it was.
TEST_F(XmlFileTest, WithoutARootNothingIsReadOrWritten) {
    TvxXmlDocumentEx empty;
    TvxXMLFileEx file(&empty);
    file.SetSaveOnFree(false);
    file.Write(u"", u"Name", u"x", u"", false);
    String v = u"def";
    EXPECT_EQ(file.Read(u"", u"Name", v), u"def");
    EXPECT_EQ(empty.GetRoot(), nullptr);
    EXPECT_EQ(file.GetCount(), 0);
    EXPECT_EQ(file.IndexOf(u"x"), -1);
}

// The DN passed in is ignored for the layout: no accounts section is created, and the entry sits
// directly under the root.
TEST_F(XmlFileTest, WriteDataToRootKeepsEveryValueUnderTheRoot) {
    File.SetWriteDataToRoot(true);
    File.Write(u"CN=A", u"Name", u"x", u"", false);
    EXPECT_EQ(Xml(), "<settings_XML><option name=\"Name\" value=\"x\"/></settings_XML>");
}

// ---------------------------------------------------------------- text forms

TEST_F(XmlFileTest, StoredTextsAreReadByType) {
    // One stored text is read as three types; the last three members are the results expected from
    // the defaults set in the loop.
    struct Case {
        const char16_t* Text;
        bool Bool;
        int32_t Int;
        uint32_t Card;
    };
    // Defaults: true, -7, 7. A text that does not convert keeps them.
    const Case cases[] = {
        {u"false", false, -7, 7}, {u"TRUE", true, -7, 7},         {u"0", false, 0, 0},
        {u"12", true, 12, 12},    {u"$1F", true, 31, 31},         {u"0x10", true, 16, 16},
        {u"yes", true, -7, 7},    {u"-1", true, -1, 4294967295u}, {u"4294967297", true, -7, 1},
    };
    // Some cases traced: "4294967297" is 2 to the power of 32 plus 1, too large for int32_t, so -7
    // stays, while uint32_t keeps the low 32 bits and gives 1. "-1" becomes 4294967295 in the same
    // way. "$1F" and "0x10" are hexadecimal, 31 and 16. A number read as a Boolean is true unless
    // it is 0, and "yes" is no Boolean text, so the default stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Text));
        File.NewPropertyNode(u"V", true)->SetAttributeAsString(u"value", c.Text);
        // Set afresh for each case, because a read overwrites the variable and the next text that
        // does not convert would then keep the wrong default.
        bool b = true;
        int32_t i = -7;
        uint32_t u = 7;
        EXPECT_EQ(File.Read(u"", u"V", b), c.Bool);
        EXPECT_EQ(File.Read(u"", u"V", i), c.Int);
        EXPECT_EQ(File.Read(u"", u"V", u), c.Card);
    }

    File.NewPropertyNode(u"Empty", true); // an option without a value attribute is the empty text
    String s = u"default";
    EXPECT_EQ(File.Read(u"", u"Empty", s), u"");
    // A second variable, since the read above has replaced the content of s by the empty text. An
    // entry without a value and a missing entry must stay distinguishable.
    String missing = u"default";
    EXPECT_EQ(File.Read(u"", u"Missing", missing), u"default");

    // A leap day with milliseconds: the comparison is exact, so the stored text has to carry the
    // fraction of the second too.
    const TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 10, 250);
    File.Write(u"", u"When", when, TDateTime(0), false);
    TDateTime d;
    EXPECT_EQ(File.Read(u"", u"When", d), when);
    File.NewPropertyNode(u"When", true)->SetAttributeAsString(u"value", u"soon");
    // An unmistakable value to keep: "soon" is no date, so the read has to leave 1.5 in place.
    d = TDateTime(1.5);
    EXPECT_EQ(File.Read(u"", u"When", d), TDateTime(1.5));

    // A double is a number and a TDateTime a date, never the other way round.
    File.Write(u"", u"Ratio", 1.5, 0.0, false);
    // Reading as a String shows the stored text itself, whatever type wrote it.
    String text;
    EXPECT_EQ(File.Read(u"", u"Ratio", text), u"1.5");
    double ratio = 0;
    EXPECT_EQ(File.Read(u"", u"Ratio", ratio), 1.5);
    // Day 0 of a TDateTime is 30 December 1899, so 1.5 is noon on the following day. Had the
    // number overload been chosen, the text would be "1.5".
    File.Write(u"", u"Day", TDateTime(1.5), TDateTime(), false);
    EXPECT_EQ(File.Read(u"", u"Day", text), u"1899-12-31T12:00:00.000Z");
}

// Changes the process-wide decimal separator for one block. The old one is saved in the
// initializer, before the body overwrites it, and comes back when the block is left, so other
// tests are not affected.
struct DecimalSeparatorScope {
    explicit DecimalSeparatorScope(Char c) : Saved(FormatSettings.DecimalSeparator) {
        FormatSettings.DecimalSeparator = c;
    }
    ~DecimalSeparatorScope() { FormatSettings.DecimalSeparator = Saved; }
    Char Saved;
};

// Floats are written in the invariant form, so a change of the user's locale cannot lose them.
TEST_F(XmlFileTest, FloatsAreWrittenInvariantAndReadInEitherForm) {
    {
        DecimalSeparatorScope comma(u',');
        File.Write(u"", u"Scale", Extended(1.5), Extended(0), false);
    }
    // Checked on the raw attribute and outside the block, so the result does not depend on the
    // separator: the text has a point although a comma was in force during the write.
    EXPECT_EQ(File.GetPropertyNode(u"Scale", true)->GetAttributeAsString(u"value"), u"1.5");
    Extended v = 0;
    EXPECT_EQ(File.Read(u"", u"Scale", v), 1.5L);
    {
        DecimalSeparatorScope comma(u',');
        // Cleared before each read, since a read that fails leaves the variable alone and the
        // earlier 1.5 would pass for a result.
        v = 0;
        EXPECT_EQ(File.Read(u"", u"Scale", v), 1.5L);
        File.NewPropertyNode(u"Old", true)->SetAttributeAsString(u"value", u"2,25"); // written by a former version
        v = 0;
        EXPECT_EQ(File.Read(u"", u"Old", v), 2.25L);
    }
    // Two points fit neither the invariant form nor the local one, so the 9 stays.
    File.NewPropertyNode(u"Bad", true)->SetAttributeAsString(u"value", u"1.2.3");
    v = 9;
    EXPECT_EQ(File.Read(u"", u"Bad", v), 9);
}

TEST_F(XmlFileTest, StreamsAreStoredAsBase64Content) {
    // 100 bytes give 136 Base64 characters, enough to need a second line: a line break, 76
    // characters, a line break, then 60 more. So the breaks stand at offsets 0 and 78 of the
    // content.
    TBytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    TBytesStream in(data);
    in.SetPosition(50); // written from the start whatever the position
    File.Write(u"CN=A", u"Blob", &in, false);
    const TBytes content = File.GetPropertyNode(u"Blob", false)->GetContent();
    EXPECT_EQ(Str(content).substr(0, 2), "\r\n");
    EXPECT_EQ(Str(content).substr(78, 2), "\r\n"); // lines of 76 characters

    TBytesStream out;
    // The stream is filled and then rewound, so a caller can read from it straight away.
    File.Read(u"CN=A", u"Blob", out);
    EXPECT_EQ(out.GetPosition(), 0);
    EXPECT_EQ(out.Bytes(), data);

    TBytesStream empty;
    // An empty stream and a null one differ: the first keeps an entry without content, the second
    // removes the entry.
    File.Write(u"CN=A", u"Blob", &empty, false);
    EXPECT_TRUE(File.Exists(u"CN=A", u"Blob"));
    TBytesStream untouched;
    File.Read(u"CN=A", u"Blob", untouched);
    EXPECT_EQ(untouched.GetSize(), 0);
    File.Write(u"CN=A", u"Blob", nullptr, false);
    EXPECT_FALSE(File.Exists(u"CN=A", u"Blob"));
}

// ---------------------------------------------------------------- files

TEST_F(XmlFileTest, SavedFileIsIndentedUtf8WithoutEmptyValues) {
    // The two subfolders do not exist yet; the save has to create them.
    vxtest::TempDir dir;
    File.SetXMLFileName(dir.UPath() + u"sub/deeper/HX_settings.xml");
    // The empty text differs from the default "x" and so must be remembered. The entry is written
    // without a value attribute, and reading it back gives the empty text, not the default.
    File.Write(u"CN=Ä", u"Empty", u"", u"x", false);
    File.Write(u"CN=Ä", u"Name", u"Grüße <&>", u"", false);
    File.Save();
    // Compared byte by byte, so encoding, indentation, CR LF and the lack of a final line break
    // are all fixed here. The literal is split after the bytes of the sharp s because a hex escape
    // would take the following "e" as one more digit.
    EXPECT_EQ(vxtest::ReadFileBytes(dir.File("sub/deeper/HX_settings.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings_XML>\r\n  <accounts>\r\n"
              "    <account DN=\"CN=\xC3\x84\">\r\n      <option name=\"Empty\"/>\r\n"
              "      <option name=\"Name\" value=\"Gr\xC3\xBC\xC3\x9F"
              "e &lt;&amp;&gt;\"/>\r\n"
              "    </account>\r\n  </accounts>\r\n</settings_XML>");
    EXPECT_EQ(File.Saves, 1);
}

TEST_F(XmlFileTest, SaveRetriesOnlyASharingViolation) {
    vxtest::TempDir dir;
    File.SetXMLFileName(dir.UPath() + u"a.xml");
    // Two failures and then a success: three attempts, with a pause after each failed one.
    File.FailWith = {cSharingViolationText, cSharingViolationText};
    File.Save();
    EXPECT_EQ(File.Saves, 3);
    ASSERT_EQ(File.Waits.size(), 2u);
    // The pause may vary, but it lies from one second up to just under two.
    for (uint32_t w : File.Waits) {
        EXPECT_GE(w, 1000u);
        EXPECT_LT(w, 2000u);
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("a.xml")));

    std::filesystem::remove(dir.File("a.xml"));
    File.Saves = 0;
    File.Waits.clear();
    File.FailWith = {cSharingViolationText, cSharingViolationText, cSharingViolationText};
    File.Save(); // three attempts, each followed by a wait, then given up silently
    EXPECT_EQ(File.Saves, 3);
    EXPECT_EQ(File.Waits.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.xml")));

    File.Saves = 0;
    File.Waits.clear();
    // With any other text there is no second attempt and no pause, and the failure does not leave
    // Save either.
    File.FailWith = {u"Access is denied"};
    File.Save();
    EXPECT_EQ(File.Saves, 1);
    EXPECT_TRUE(File.Waits.empty());
}

// A crash or a full disk during a save must leave the previous file whole, not a truncated one that the
// next start would throw away as "_error".
TEST_F(XmlFileTest, AFailedSaveLeavesThePreviousFileWhole) {
    // Makes a real write fail midway by limiting the size of files this process may write. The new
    // file is built beside the old one and renamed at the end, so a failure before the rename
    // cannot touch the old content.
    vxtest::TempDir dir;
    const std::string path = dir.File("HX_settings.xml");
    File.SetXMLFileName(UTF8Decode(path));
    File.Write(u"CN=A", u"Name", u"small", u"", false);
    File.Save();
    const std::string before = vxtest::ReadFileBytes(path);
    // 200000 characters are well above the limit of 65536 bytes set below, so the write breaks off
    // partway.
    File.Write(u"CN=A", u"Name", String(200000, u'x'), u"", false);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the limit sends SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call fail with an error instead.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, because an ordinary process could not
    // raise it again afterwards.
    rlimit small = saved;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    File.Save();
    // The limit goes back before the handler does, so the small limit is not in force while the
    // signal could end the process. Both precede the checks, which may write output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(vxtest::ReadFileBytes(path), before);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left behind
}

TEST_F(XmlFileTest, MoveNodeReordersSectionsAndSaves) {
    vxtest::TempDir dir;
    File.SetXMLFileName(dir.UPath() + u"m.xml");
    for (const char16_t* dn : {u"A", u"B", u"C"})
        File.Write(dn, u"N", dn, u"", false);
    // Target 3 is one past the last of the three sections, so A goes to the end and the order
    // becomes B, C, A. The move saves by itself, hence the count of 1.
    File.MoveNode(0, 3);
    EXPECT_EQ(File.IndexOf(u"A"), 2);
    EXPECT_EQ(File.IndexOf(u"B"), 0);
    EXPECT_EQ(File.Saves, 1);
    {
        // The logged name carries the run-time class, TTestFile, not the base class that
        // implements the method.
        vxtest::ExpectLoggedExceptions outOfRange(u"TTestFile.MoveNode", 1);
        File.MoveNode(5, 0); // out of range: logged, no save
    }
    EXPECT_EQ(File.Saves, 1);
}

TEST(LoadXMLFileDocument, AFileThatFailsToLoadIsSetAsideAndDefaultsAreUsed) {
    vxtest::TempDir dir;
    const std::string path = dir.File("Common_settings.xml");
    // Cut off inside a tag, as after an interrupted write. The "_error" file beside it is there to
    // show that an older one does not block the rename.
    WriteFileText(path, "<settings_XML><accounts><account DN=\"A\"><option name=\"Language\" value");
    WriteFileText(path + "_error", "older failure");
    TvxXmlDocumentEx doc;
    {
        vxtest::ExpectLoggedExceptions loadFailed(u"LoadXMLFileDocument", 1);
        LoadXMLFileDocument(doc, UTF8Decode(path));
    }
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The 14 characters of the root's start tag are enough to tell the broken file from the "older
    // failure" text.
    EXPECT_EQ(vxtest::ReadFileBytes(path + "_error").substr(0, 14), "<settings_XML>");

    // The failed load left no root, so the file object creates one. Reads then give the defaults,
    // and the next save puts a valid file under the original name.
    TTestFile file(&doc);
    file.SetXMLFileName(UTF8Decode(path));
    String language = u"default";
    EXPECT_EQ(file.Read(u"A", u"Language", language), u"default");
    file.Save();
    EXPECT_EQ(vxtest::ReadFileBytes(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings_XML/>");
}

// Having no content is not a failure to load: nothing is set aside, and the document just has no
// root. The file object then adds one and can save over the empty file.
TEST(LoadXMLFileDocument, AnEmptyOrMissingFileIsNotRenamed) {
    vxtest::TempDir dir;
    const std::string path = dir.File("HX_settings.xml");
    WriteFileText(path, "");
    TvxXmlDocumentEx doc;
    LoadXMLFileDocument(doc, UTF8Decode(path));
    EXPECT_EQ(doc.GetRoot(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + "_error"));

    TTestFile file(&doc);
    file.SetXMLFileName(UTF8Decode(path));
    file.Write(u"A", u"Name", u"v", u"", false);
    file.Save();
    // A second document loaded from disk, so the value really passed through the file and was not
    // left over in the first tree.
    TvxXmlDocumentEx again;
    LoadXMLFileDocument(again, UTF8Decode(path));
    TTestFile reread(&again);
    String v;
    EXPECT_EQ(reread.Read(u"A", u"Name", v), u"v");

    TvxXmlDocumentEx none;
    LoadXMLFileDocument(none, dir.UPath() + u"missing.xml");
    EXPECT_EQ(none.GetRoot(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.xml_error")));
}

// ---------------------------------------------------------------- setting resolution

TEST(ResolveSettingValue, RulesCombineTheServiceValues) {
    struct Case {
        // How the rest of the rules choose: srIfProduct yields the product's "0", or with "1" the
        // last non-empty of default, profile and allowed meeting value. srConsensus needs "1" from
        // each value that counts, so 2, 1, 1 gives "0"; with nothing assigned the default stays.
        // srStandard takes the last non-empty layer, and srUnassigned and the unknown 17 give the
        // same results here.
        TSettingRule Rule;
        // Null and empty are different cases: null means that the layer said nothing, the empty
        // text that it was assigned but holds nothing.
        const char16_t *Default, *Product, *Profile, *Meeting; // null: not assigned
        bool MeetingAllowed;
        const char16_t* Expected;
    };
    // srCeiling takes the smallest assigned value and srFloor the largest; the default counts only
    // when no value is left. Short texts compare as numbers: 99 is below 0100, which a text
    // comparison would reverse. With 10000 against 9999 the text order decides, "9" comes after
    // "1", and the floor is 9999.
    const Case cases[] = {
        {srCeiling, u"0", u"15", u"9", nullptr, true, u"9"},
        {srCeiling, u"0", u"0100", nullptr, u"99", true, u"99"},
        {srCeiling, u"0", u"0100", nullptr, u"99", false, u"0100"},
        {srCeiling, u"42", nullptr, nullptr, u"1", false, u"42"},
        {srCeiling, u"0", u"7", u"7", nullptr, true, u"7"},
        {srFloor, u"0", u"10000", u"9999", nullptr, true, u"9999"}, // 5 characters compare as text
        {srFloor, u"0", u"9", u"10", u"3", true, u"10"},
        {srIfProduct, u"D", u"1", nullptr, nullptr, true, u"D"},
        {srIfProduct, u"D", u"0", u"1", u"1", true, u"0"},
        {srIfProduct, u"D", u"1", u"P", u"M", true, u"M"},
        {srIfProduct, u"D", u"1", u"P", u"M", false, u"P"},
        {srIfProduct, u"D", u"1", u"", u"", true, u"D"},
        {srConsensus, u"0", nullptr, nullptr, nullptr, true, u"0"},
        {srConsensus, u"1", u"1", nullptr, u"0", true, u"0"},
        {srConsensus, u"0", u"1", nullptr, u"0", false, u"1"},
        {srConsensus, u"0", u"1", u"0", nullptr, true, u"0"},
        {srConsensus, u"0", u"1", u"0", nullptr, false, u"0"},
        {srConsensus, u"0", u"2", u"1", u"1", true, u"0"},
        {srConsensus, u"0", nullptr, nullptr, u"1", false, u"1"}, // a meeting value alone
        {srConsensus, u"0", nullptr, u"1", u"1", true, u"1"},
        {srStandard, u"A", u"B", nullptr, nullptr, true, u"B"},
        {srStandard, u"A", u"B", nullptr, u"C", true, u"C"},
        {srStandard, u"A", u"B", nullptr, u"C", false, u"B"},
        {srStandard, u"A", u"B", u"", u"", true, u"B"},
        {srUnassigned, u"A", nullptr, u"P", nullptr, true, u"P"},
        {TSettingRule(17), u"A", u"B", nullptr, nullptr, true, u"B"},
    };
    for (const Case& c : cases) {
        // Null becomes the empty text here, so the difference survives only in the three assigned
        // flags passed below.
        auto text = [](const char16_t* s) { return s ? String(s) : String(); };
        SCOPED_TRACE(UTF8Encode(SettingRuleName(c.Rule) + u" " + text(c.Product) + u"/" + text(c.Profile) + u"/" +
                                text(c.Meeting)));
        EXPECT_EQ(ResolveSettingValue(c.Default, text(c.Product), text(c.Profile), text(c.Meeting),
                                      c.Product != nullptr, c.Profile != nullptr, c.Meeting != nullptr,
                                      c.MeetingAllowed, c.Rule),
                  c.Expected);
    }
}

// ---------------------------------------------------------------- typed settings

struct TypedSettingTest : XmlFileTest {
    // Names one fixed section for each call with a DN, so the settings do not depend on a current
    // index being set first.
    TypedSettingTest() {
        File.SetOnGetDN([](TObject*, String& lDN) { lDN = u"DEFAULT"; });
    }
};

// The order in which a value is found: the user's stored value first, then the combined service
// values, then the default. Read-only removes the first of these and the meeting's value as well.
TEST_F(TypedSettingTest, ServiceValuesGiveWayToTheUsersStoredValueUnlessReadOnly) {
    TvxXMLString s(&File, u"A", u"Name", false, false, false, true, true);
    s.SetSettingRule(srStandard);
    s.SetProductValue(u"B");
    EXPECT_EQ(s.GetValue(), u"B");
    s.SetMeetingValue(u"C");
    EXPECT_EQ(s.GetValue(), u"C");
    s.SetReadOnly(true);
    // Nothing is stored yet, so the change from C back to B comes from the meeting layer alone: a
    // read-only setting does not listen to it.
    EXPECT_EQ(s.GetValue(), u"B");
    s.SetReadOnly(false);

    s.SetValue(u"A"); // equal to the default, still stored under the replacement rule
    EXPECT_TRUE(s.GetValueExists());
    EXPECT_EQ(s.GetValue(), u"A");
    s.SetReadOnly(true);
    // Read-only hides the stored A but does not delete it; it is back once the flag is cleared.
    EXPECT_EQ(s.GetValue(), u"B");
    s.SetValue(u"Z"); // ignored entirely
    s.SetReadOnly(false);
    EXPECT_EQ(s.GetValue(), u"A");
}

TEST_F(TypedSettingTest, BooleansAndNumbersResolveThroughTheirTexts) {
    // Service values are combined as texts, so each type has to survive the way to text and back.
    TvxXMLBoolean b(&File, true, u"Record", false, false, false, true, true);
    b.SetSettingRule(srConsensus);
    EXPECT_TRUE(b.GetEffectiveValue());
    b.SetProductValue(true);
    b.SetMeetingValue(false);
    EXPECT_FALSE(b.GetValue());
    b.SetReadOnly(true); // the meeting is not heard
    EXPECT_TRUE(b.GetValue());

    // srConsensus would give false for a missing agreement, but with no layer assigned at all the
    // default of true has to come through.
    TvxXMLBoolean off(&File, true, u"Off", false, false, false, true, true);
    off.SetSettingRule(srConsensus);
    EXPECT_TRUE(off.GetValue()); // no assigned value: the default, whatever it is

    // Both numbers lie above the largest int32_t, so a conversion through a signed type would
    // spoil them.
    TvxXMLCardinal colour(&File, 4278190080u, u"Colour", false, false, false, true, true);
    colour.SetSettingRule(srStandard);
    colour.SetProductValue(4294967295u);
    EXPECT_EQ(colour.GetValue(), 4294967295u);

    TvxXMLInteger limit(&File, 0, u"Limit", false, false, false, true, true);
    limit.SetSettingRule(srCeiling);
    EXPECT_EQ(limit.GetMeetingValue(), 0); // unassigned: the effective value
    // The smaller of 15 and 9 applies, and the meeting value follows it because none is assigned.
    limit.SetProductValue(15);
    limit.SetProfileValue(9);
    EXPECT_EQ(limit.GetValue(), 9);
    EXPECT_EQ(limit.GetMeetingValue(), 9);
}

// With NoXML set, writing and reading go to the memory value, and the setting no longer counts as
// present in the file although 5 was stored before.
TEST_F(TypedSettingTest, NoXMLValuesLiveInMemoryAndLeaveTheFile) {
    TvxXMLInteger mode(&File, 1, u"ShareStoreMode", false, false, false, true, true);
    mode.SetValue(5);
    EXPECT_TRUE(mode.GetValueExists());
    mode.SetNoXML(true);
    mode.SetValue(3);
    EXPECT_FALSE(mode.GetValueExists());
    EXPECT_EQ(mode.GetValue(), 3);
    EXPECT_TRUE(mode.GetNonNil());

    // A root value is looked up under the root, so the section named by the handler plays no part.
    TvxXMLInteger root(&File, 0, u"Addresses", true, false, false, true, true);
    root.SetValue(4);
    EXPECT_NE(File.GetPropertyNode(u"Addresses", true), nullptr);

    TvxXMLInteger copy(&File, 0, u"Other", false, false, false, true, true);
    mode.SetProductValue(8);
    // Assign takes over the identity too: the copy now answers to the source's data name, and its
    // memory value 3 and product value 8 come along. The source has no meeting value, so the copy
    // has none.
    copy.Assign(mode);
    EXPECT_EQ(copy.GetDataName(), u"ShareStoreMode");
    EXPECT_TRUE(copy.GetNoXML());
    EXPECT_EQ(copy.GetValue(), 3);
    EXPECT_EQ(copy.GetProductValue(), 8);
    EXPECT_FALSE(copy.GetMeetingAssigned());
}

// ---------------------------------------------------------------- meeting server settings

class TServerTestSettings : public IvxXMLSettingProperties {
  public:
    // The differences matter to the tests: ShareMetaQuality has AllowAdminControl off,
    // ProxyAddress and NotifySoundChatFile have it on but are refused by name, HotKeyStopSharing
    // has a data name unlike its property name, and ChatFontColor is marked suFont.
    explicit TServerTestSettings(TvxXMLFileEx* lFile)
        : ShareLiveFrames(lFile, 4, u"ShareLiveFrames", false, false, false, true, true),
          NotifySoundChat(lFile, true, u"NotifySoundChat", false, false, false, true, true),
          HotKeyStopSharing(lFile, u"Shift+Ctrl+4", u"HotKeyStopSharingWin", false, false, false, true, true),
          Language(lFile, u"", u"Language", false, false, false, true, true),
          ChatFontColor(lFile, 0, u"HX.ChatFontColorRGB", false, false, false, true, true, suFont),
          ShareMetaQuality(lFile, 80, u"ShareMetaQuality", false, false, false, true, false),
          ProxyAddress(lFile, u"", u"ProxyAddress", false, false, false, true, true),
          NotifySoundChatFile(lFile, u"chat1.wav", u"NotifySoundChatFile", false, false, false, true, true) {}

    // The entries point into this object, so they are valid only as long as it lives. The cast is
    // needed because the method is const while the document's values are set through these
    // pointers. The last entry holds no setting, which the lookup has to survive.
    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override {
        auto* self = const_cast<TServerTestSettings*>(this);
        return {{u"ShareLiveFrames", &self->ShareLiveFrames, &FMark},
                {u"NotifySoundChat", &self->NotifySoundChat, &FMark},
                {u"HotKeyStopSharing", &self->HotKeyStopSharing, &FMark},
                {u"Language", &self->Language, &FMark},
                {u"ChatFontColor", &self->ChatFontColor, &FMark},
                {u"ShareMetaQuality", &self->ShareMetaQuality, &FMark},
                {u"ProxyAddress", &self->ProxyAddress, &FMark},
                {u"NotifySoundChatFile", &self->NotifySoundChatFile, &FMark},
                {u"NotASetting", nullptr, nullptr}};
    }

    TvxXMLInteger ShareLiveFrames;
    TvxXMLBoolean NotifySoundChat;
    TvxXMLString HotKeyStopSharing;
    TvxXMLString Language;
    TvxXMLInteger ChatFontColor;
    TvxXMLInteger ShareMetaQuality;
    TvxXMLString ProxyAddress;
    TvxXMLString NotifySoundChatFile;

  private:
    // One mark shared by the entries above; its help text plays no part here.
    AdminDocAttribute FMark{u""};
};

struct ServerSettingsTest : TypedSettingTest {
    // Built after the base fixture, so the file object it points to exists and its DN handler is
    // set.
    TServerTestSettings S{&File};
    // Wraps the elements in a root and decodes them from UTF-8, so a test can give other scripts
    // as plain bytes.
    void Apply(const std::string& lElements) {
        LoadXmlDataFromXml(UTF8Decode("<settings>" + lElements + "</settings>"), S);
    }
};

// The server's 5 replaces only the default. The user's stored 7 still comes first, and the setting
// stays writable.
TEST_F(ServerSettingsTest, AnOverridableValueBecomesTheDefault) {
    S.ShareLiveFrames.SetValue(7);
    Apply("<elem name=\"ShareLiveFrames\" allowsoverride=\"True\">5</elem>");
    EXPECT_EQ(S.ShareLiveFrames.GetDefaultValue(), 5);
    EXPECT_EQ(S.ShareLiveFrames.GetValue(), 7);
    EXPECT_FALSE(S.ShareLiveFrames.GetReadOnly());
    EXPECT_FALSE(S.ShareLiveFrames.GetNoXML());
}

// A forced value stays in memory: the user's own choice in the file outlives the meeting.
TEST_F(ServerSettingsTest, AForcedValueIsReadOnlyAndNeverWrittenToTheFile) {
    S.ShareLiveFrames.SetValue(7);
    // The name is matched without regard to letter case. The forced 5 becomes the memory value,
    // which is why the stored 7 can be read from the file unchanged further down.
    Apply("<elem name=\"sharelivefraMES\" allowsoverride=\"False\">5</elem>");
    EXPECT_EQ(S.ShareLiveFrames.GetValue(), 5);
    EXPECT_TRUE(S.ShareLiveFrames.GetReadOnly());
    EXPECT_TRUE(S.ShareLiveFrames.GetNoXML());
    S.ShareLiveFrames.SetValue(9);
    EXPECT_EQ(S.ShareLiveFrames.GetValue(), 5);
    int32_t stored = 0;
    EXPECT_EQ(File.Read(u"DEFAULT", u"ShareLiveFrames", stored), 7);

    // Overridable again later: NoXML ends, the earlier read-only flag stays.
    Apply("<elem name=\"ShareLiveFrames\" allowsoverride=\"1\">6</elem>");
    EXPECT_FALSE(S.ShareLiveFrames.GetNoXML());
    EXPECT_TRUE(S.ShareLiveFrames.GetReadOnly());
    // The stored 7 stays hidden because the setting is still read-only, and the forced 5 is gone
    // with NoXML. What is left is the new default, 6.
    EXPECT_EQ(S.ShareLiveFrames.GetValue(), 6);
}

TEST_F(ServerSettingsTest, WithoutAllowsOverrideABooleanSetThisRunIsAndedAndLocked) {
    // The user's true and the server's 0 are combined by a logical AND: either side can switch the
    // feature off, and the result is then locked.
    S.NotifySoundChat.SetValue(true);
    Apply("<elem name=\"NotifySoundChat\">0</elem>");
    EXPECT_FALSE(S.NotifySoundChat.GetValue());
    EXPECT_TRUE(S.NotifySoundChat.GetReadOnly());

    S.Language.SetValue(u"fr-FR"); // not Boolean: the value set this run stays, but locked
    Apply("<elem name=\"Language\">de-DE</elem>");
    EXPECT_EQ(S.Language.GetValue(), u"fr-FR");
    EXPECT_TRUE(S.Language.GetReadOnly());
}

TEST_F(ServerSettingsTest, NamesFindPropertiesOrMarkedDataNames) {
    // The element's own name does not matter, x and y work like elem; only the name attribute is
    // looked up. Names without a setting, such as Unknown and NotASetting, are passed over without
    // an error, and the elements after them still apply.
    Apply("<x name=\"HotKeyStopSharingWin\" allowsoverride=\"False\">Ctrl+\xC3\x9F &amp; \xE2\x82\xAC</x>"
          "<y name=\"Language\" allowsoverride=\"False\">\xD1\x80\xD1\x83</y>"
          "<elem name=\"HX.ChatFontColorRGB\" allowsoverride=\"False\">#FF0000</elem>"
          "<elem name=\"Unknown\" allowsoverride=\"False\">1</elem>"
          "<elem name=\"NotASetting\" allowsoverride=\"False\">1</elem>"
          "<elem name=\"ShareMetaQuality\" allowsoverride=\"False\">1</elem>");
    EXPECT_EQ(S.HotKeyStopSharing.GetValue(), u"Ctrl+\u00DF & \u20AC");
    EXPECT_EQ(S.Language.GetValue(), u"\u0440\u0443");
    // The text has the order red, green, blue, but the number holds red in its lowest byte, so
    // #FF0000 gives 0x0000FF.
    EXPECT_EQ(S.ChatFontColor.GetValue(), 0xFF);
    EXPECT_EQ(S.ShareMetaQuality.GetValue(), 80); // AllowAdminControl false
    EXPECT_FALSE(S.ShareMetaQuality.GetReadOnly());
}

// Both settings have AllowAdminControl on and carry the mark, so it is the list of permitted names
// that refuses them, for a forced value as well as for a new default.
TEST_F(ServerSettingsTest, ProxyPathAndProgramSettingsAreRefused) {
    S.ProxyAddress.SetValue(u"proxy.example:3128");
    Apply("<elem name=\"ProxyAddress\" allowsoverride=\"False\">127.0.0.1:9</elem>"
          "<elem name=\"NotifySoundChatFile\" allowsoverride=\"True\">/tmp/x.wav</elem>");
    EXPECT_EQ(S.ProxyAddress.GetValue(), u"proxy.example:3128");
    EXPECT_FALSE(S.ProxyAddress.GetReadOnly());
    EXPECT_EQ(S.NotifySoundChatFile.GetDefaultValue(), u"chat1.wav");

    // The list is the client settings the server publishes; none of them is a proxy, path or program.
    int allowed = 0;
    for (const TClientSettingDefault& d : BuiltInClientSettings()) {
        // Compared in both directions: a published setting must be on the list, and one that is
        // not published must be missing from it.
        EXPECT_EQ(IsAdminControlledSetting(d.Name), d.XmlOut) << UTF8Encode(d.Name);
        if (!d.XmlOut) continue;
        ++allowed;
        EXPECT_FALSE(ContainsText(d.Name, u"Proxy")) << UTF8Encode(d.Name);
        if (d.Kind != skString) continue; // Booleans such as FeatureShareFiles only switch features
        for (const char16_t* word : {u"Path", u"Folder", u"File", u"Program", u"Url", u"Exe", u"Command"})
            EXPECT_FALSE(ContainsText(d.Name, word)) << UTF8Encode(d.Name);
    }
    // Fixes the size of the published list: adding or removing a published setting has to change
    // this number too, which draws attention to what the server may now control.
    EXPECT_EQ(allowed, 101);
    EXPECT_FALSE(IsAdminControlledSetting(u"ProxyConfigURL"));
    EXPECT_TRUE(IsAdminControlledSetting(u"sharelivefRAMES"));
}

TEST_F(ServerSettingsTest, TheClientSettingsXmlAppliesAndABadDocumentRaises) {
    TClientSettings client;
    client.Overlay(TBytes{}, soEffective, false);
    const std::string data = "<settings><elem name=\"ShareLiveFrames\" allowsoverride=\"False\">12</elem>"
                             "<elem name=\"NotifySoundChat\">0</elem></settings>";
    client.Overlay(TBytes(data.begin(), data.end()), soEffective, false);
    // The whole way from the server's side to the client: overlay the data, write it out as XML,
    // and apply that text to the settings.
    const TBytes xml = client.ToXml();
    LoadXmlDataFromXml(UTF8BytesToString(xml), S);
    EXPECT_EQ(S.ShareLiveFrames.GetValue(), 12);
    EXPECT_TRUE(S.ShareLiveFrames.GetReadOnly());
    // Nothing is stored by the user, so the new default of false shows through.
    EXPECT_FALSE(S.NotifySoundChat.GetValue());
    EXPECT_FALSE(S.NotifySoundChat.GetReadOnly()); // "allowsoverride" is always written: True here

    // A document broken off inside a tag raises to the caller, unlike a settings file, which is
    // set aside quietly. An empty text counts as no settings and must not raise.
    EXPECT_THROW(LoadXmlDataFromXml(u"<settings><elem name", S), Exception);
    LoadXmlDataFromXml(u"", S); // nothing at all
}

} // namespace
