/*
 * Checks the client settings from the built-in table through to the XML they write. The tests
 * build a settings object, feed it small XML documents as meta data or as data overlays, and read
 * back values, read-only flags, origins and change notices. Order matters throughout: meta data
 * changes defaults and rules, each overlay combines with what earlier ones left behind, and a
 * reset drops overlaid values and locks but keeps the meta data. Documents that cannot be used are
 * expected to be logged rather than raised, so those tests announce the log entries beforehand.
 */
#include "common/Shared.ClientSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// Copies the characters unchanged, so a test can pass UTF-8 sequences or deliberately broken XML
// exactly as written.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}
std::string Str(const TBytes& b) {
    return std::string(b.begin(), b.end());
}
// Supplies the root element that the loader insists on. Tests of a wrong root or of a cut-off
// document have to use Bytes instead.
TBytes Data(const std::string& lElements) {
    return Bytes("<settings>" + lElements + "</settings>");
}

// Hands out a modifiable setting even from a const object, because GetSetting yields a plain
// pointer. The name must exist: the expectation does not end the test, and the pointer, null until
// the lookup fills it, is dereferenced straight after.
TClientSetting& Setting(const TClientSettings& lSettings, const String& lName) {
    TClientSetting* s = nullptr;
    EXPECT_TRUE(lSettings.GetSetting(lName, s)) << UTF8Encode(lName);
    return *s;
}

TEST(BuiltInClientSettings, TableOf125Settings) {
    const auto& table = BuiltInClientSettings();
    ASSERT_EQ(table.size(), 125u);
    std::set<String> names;
    int out = 0;
    for (const TClientSettingDefault& d : table) {
        names.insert(d.Name);
        EXPECT_FALSE(d.ReadOnly);
        out += d.XmlOut;
    }
    // As many distinct names as rows means no duplicates. The settings are kept in a map by name,
    // so a repeated name would leave fewer than 125 of them.
    EXPECT_EQ(names.size(), 125u);
    // The ToXml test counts the same number of elements. A table change that alters XmlOut
    // therefore has to update both places.
    EXPECT_EQ(out, 101);

    TClientSettings settings;
    EXPECT_EQ(settings.GetCount(), 125);
    struct Spot {
        const char16_t* Name;
        TClientSettingKind Kind;
        TSettingRule Rule;
        TClientSettingValue Value;
        bool XmlOut;
    };
    // A sample of rows across the kinds, rules and XmlOut values. The value's type matters as much
    // as its content, because variants holding different alternatives are unequal: an integer 1
    // does not match True, and String() stands for an empty text, not for the absence of a value.
    const Spot spots[] = {
        {u"FeatureRemoteGiveControl", skBoolean, srIfProduct, true, true},
        {u"FeatureRaiseHand", skBoolean, srIfProduct, false, false},
        {u"PrivilegeViewAttendeeList", skBoolean, srStandard, true, false},
        {u"PrivilegeRemoteFileAccess", skBoolean, srConsensus, false, false},
        {u"ShareLiveFrames", skInteger, srStandard, 10, true},
        {u"ShareDisableWallPaper", skBoolean, srStandard, true, true},
        {u"HotKeyStopSharingWin", skString, srStandard, String(u"Shift+Ctrl+S"), true},
        {u"HotKeyStopSharingMac", skString, srStandard, String(), true},
        {u"AnnotatorShapeFillColorRGB", skString, srStandard, String(u"#00FF00"), true},
        {u"AnnotatorShapeFillStyle", skInteger, srStandard, 1, true},
        {u"HX.ChatFontSize", skInteger, srStandard, 9, true},
        {u"RecordIncludeAudio", skBoolean, srConsensus, true, true},
        {u"AutoEnableMinutes", skInteger, srStandard, 15, false},
        {u"ShareStoreMode", skInteger, srStandard, 1, true},
        {u"MaxVideoResolution", skInteger, srCeiling, 9, false},
        {u"WaitingRoomMaxNumber", skInteger, srIfProduct, 0, true},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(UTF8Encode(s.Name));
        const TClientSetting& c = Setting(settings, s.Name);
        EXPECT_EQ(c.GetKind(), s.Kind);
        EXPECT_EQ(c.GetOverlayRule(), s.Rule);
        EXPECT_EQ(c.GetValue(), s.Value);
        EXPECT_EQ(c.GetDefaultValue(), s.Value);
        EXPECT_EQ(c.GetXmlOut(), s.XmlOut);
        // Until meta data names a setting, its sole meta origin is the table and its type ID keeps
        // the initial -1.
        EXPECT_EQ(c.GetMetaOrigins(), TClientSettingMetaOrigins{moStatic});
        EXPECT_EQ(c.GetTypeID(), -1);
        EXPECT_FALSE(c.GetIsAssigned());
    }
}

// The default constructor is public but raises, so the mistake shows at run time. FAIL is reached
// if construction succeeds; the message is compared in full.
TEST(TClientSetting, IsNotCreatedDirectly) {
    try {
        TClientSetting s;
        FAIL() << "created";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Do not create a setting instance directly");
    }
}

// ---------------------------------------------------------------- rules of data overlays

TEST(TClientSettings, OverlaysCombineByRule) {
    // A small table of its own, so that each rule meets the value types it treats differently. The
    // columns are name, default text, kind, read-only, rule and XmlOut.
    const std::vector<TClientSettingDefault> defaults = {
        {u"Ceil", u"True", skBoolean, false, srCeiling, true}, {u"Floor", u"False", skBoolean, false, srFloor, true},
        {u"Cons", u"0", skInteger, false, srConsensus, true},  {u"ConsB", u"True", skBoolean, false, srConsensus, true},
        {u"CeilT", u"", skString, false, srCeiling, true},     {u"FloorT", u"", skString, false, srFloor, true},
        {u"FloorI", u"0", skInteger, false, srFloor, true},    {u"Std", u"", skString, false, srStandard, true},
    };
    TClientSettings settings(defaults);
    const char* documents[] = {
        "<elem name=\"Ceil\">1</elem><elem name=\"Floor\">0</elem><elem name=\"Cons\">5</elem>"
        "<elem name=\"ConsB\">1</elem><elem name=\"CeilT\">b</elem><elem name=\"FloorT\">b</elem>"
        "<elem name=\"FloorI\">-3</elem><elem name=\"Std\">one</elem>",
        "<elem name=\"Ceil\">0</elem><elem name=\"Floor\">1</elem><elem name=\"Cons\">6</elem>"
        "<elem name=\"ConsB\">0</elem><elem name=\"CeilT\">B</elem><elem name=\"FloorT\">c</elem>"
        "<elem name=\"FloorI\">-7</elem><elem name=\"Std\">two</elem>",
        "<elem name=\"Ceil\">1</elem><elem name=\"Floor\">0</elem><elem name=\"Cons\">7</elem>"
        "<elem name=\"ConsB\">1</elem><elem name=\"CeilT\">a</elem><elem name=\"FloorT\">a</elem>"
        "<elem name=\"FloorI\">4</elem><elem name=\"Std\"></elem>",
    };
    // One document per overlay, so each rule sees three successive values. The first replaces the
    // default instead of being combined with it: CeilT would otherwise keep its empty default,
    // which sorts before every later text.
    for (const char* d : documents)
        settings.Overlay(Data(d), soMeeting, false);
    EXPECT_EQ(settings.GetSettingValue(u"Ceil"), TClientSettingValue(false)); // once False, stays False
    EXPECT_EQ(settings.GetSettingValue(u"Floor"), TClientSettingValue(true)); // once True, stays True
    EXPECT_EQ(settings.GetSettingValue(u"Cons"), TClientSettingValue(5));     // the first value stays
    // For Booleans, consensus means that all agree: True, False, True gives False. Keeping the
    // first value, as the integer above does, would give True.
    EXPECT_EQ(settings.GetSettingValue(u"ConsB"), TClientSettingValue(false));
    // The values are b, B, a. Code unit 0x42 (B) lies below 0x61 (a) and 0x62 (b), so B is the
    // ceiling; a comparison that ignored case would end with a.
    EXPECT_EQ(settings.GetSettingValue(u"CeilT"), TClientSettingValue(String(u"B"))); // by UTF-16 code units
    EXPECT_EQ(settings.GetSettingValue(u"FloorT"), TClientSettingValue(String(u"c")));
    // Signed comparison: -3 stays against -7, then 4 replaces it.
    EXPECT_EQ(settings.GetSettingValue(u"FloorI"), TClientSettingValue(4));
    // An element without text sets an empty string. It is a real value and replaces "two".
    EXPECT_EQ(settings.GetSettingValue(u"Std"), TClientSettingValue(String()));
    // The final text equals the default again, yet the setting counts as modified. The flag tells
    // that a value was applied, not that it differs from the default.
    EXPECT_TRUE(Setting(settings, u"Std").GetIsModified());
}

TEST(TClientSettings, CeilingOfThreeOverlaysKeepsTheSmallest) {
    TClientSettings settings;
    // 500 is taken as the first value, 300 lowers it, and 800 cannot raise it again. With the
    // largest value last, a rule that took the newest value would be noticed.
    for (const char* v : {"500", "300", "800"})
        settings.Overlay(Data(std::string("<elem name=\"MaxVideoBitrate\">") + v + "</elem>"), soEffective, false);
    EXPECT_EQ(settings.GetSettingValue(u"MaxVideoBitrate"), TClientSettingValue(300));
}

TEST(TClientSettings, AFeatureTheProductSwitchesOffStaysOff) {
    TClientSettings settings;
    settings.Overlay(Data("<elem name=\"FeatureChat\">0</elem><elem name=\"FeatureVideo\">1</elem>"), soProduct, false);
    const TClientSetting& chat = Setting(settings, u"FeatureChat");
    // The document has no allowsoverride attribute; a False from the product is enough to lock the
    // feature. The True for FeatureVideo leaves that one open.
    EXPECT_TRUE(chat.GetReadOnly());
    EXPECT_FALSE(Setting(settings, u"FeatureVideo").GetReadOnly());

    // Calls the single setting's Overlay, because it reports the refusal while the one for the
    // whole object returns nothing. It takes one element, so the elem itself is the root here.
    TvxXmlDocument meeting;
    meeting.LoadFromXml(Bytes("<elem name=\"FeatureChat\">1</elem>"));
    EXPECT_FALSE(Setting(settings, u"FeatureChat").Overlay(*meeting.GetRoot(), soMeeting));
    EXPECT_EQ(chat.GetValue(), TClientSettingValue(false));
    // The meeting is recorded as an origin although its value was refused, so the origins tell who
    // addressed the setting, not whose value it holds.
    EXPECT_EQ(chat.GetDataOrigins(), (TClientSettingDataOrigins{soProduct, soMeeting}));

    // A profile that switches it off does not lock it; only the product does.
    TClientSettings other;
    other.Overlay(Data("<elem name=\"FeatureChat\">0</elem>"), soProfile, false);
    other.Overlay(Data("<elem name=\"FeatureChat\">1</elem>"), soMeeting, false);
    EXPECT_EQ(other.GetSettingValue(u"FeatureChat"), TClientSettingValue(true));
}

TEST(TClientSettings, AllowsOverrideFalseLocksForLaterDocumentsAndAttributesTravel) {
    TClientSettings settings;
    // The text "no" is read as False and locks the setting. The lock takes effect after the
    // element's own value and attributes are stored; otherwise the 3 would be lost. The other two
    // elements must leave no trace.
    settings.Overlay(Data("<elem name=\"ShareLiveFrames\" allowsoverride=\"no\" unit=\"fps\" x=\"1\">3</elem>"
                          "<elem name=\"Unknown\">1</elem><other name=\"ShareLiveQuality\">9</other>"),
                     soProfile, false);
    const TClientSetting& frames = Setting(settings, u"ShareLiveFrames");
    EXPECT_TRUE(frames.GetReadOnly());
    // Only unit and x are counted, since name and allowsoverride are handled as properties of the
    // setting.
    EXPECT_EQ(frames.GetAttributeCount(), 2);
    String unit;
    EXPECT_TRUE(frames.GetAttribute(u"unit", unit));
    EXPECT_EQ(unit, u"fps");
    EXPECT_EQ(settings.GetSettingValue(u"ShareLiveQuality"), TClientSettingValue(50)); // not an "elem"
    // Index 0 is the empty alternative of the variant, which is what an unknown name yields.
    EXPECT_FALSE(settings.GetSettingValue(u"Unknown").index());                        // nothing created
    settings.Overlay(Data("<elem name=\"ShareLiveFrames\">20</elem>"), soMeeting, false);
    EXPECT_EQ(frames.GetValue(), TClientSettingValue(3));
    bool ro = false;
    EXPECT_TRUE(settings.GetReadOnly(u"ShareLiveFrames", ro));
    EXPECT_TRUE(ro);
    EXPECT_FALSE(settings.GetReadOnly(u"Missing", ro));

    TClientSetting& quality = Setting(settings, u"ShareLiveQuality");
    // These two names are refused as free attributes. WriteXmlElement writes both itself, so
    // storing them would put the same attribute into an element twice.
    quality.AddOrSetAttribute(u"name", u"x");
    quality.AddOrSetAttribute(u"allowsoverride", u"x");
    EXPECT_EQ(quality.GetAttributeCount(), 0);
    quality.AddOrSetAttribute(u"a", u"1");
    // A known name has its value replaced, so the count stays at 1.
    quality.AddOrSetAttribute(u"a", u"2");
    EXPECT_EQ(quality.GetAttributeCount(), 1);
    EXPECT_EQ(quality.IndexOfAttribute(u"a"), 0);
    Setting(settings, u"ShareLiveFrames").AddOrSetAttribute(u"b", u"1"); // read-only: ignored
    EXPECT_EQ(frames.GetAttributeCount(), 2);

    TvxXmlWriter writer(false);
    frames.WriteXmlElement(writer);
    // The lock comes out as the normalised "False", not as the "no" that was read, and the extra
    // attributes follow in the order they arrived. The element starts on a new line.
    EXPECT_EQ(UTF8Encode(writer.ToString()),
              "\r\n<elem name=\"ShareLiveFrames\" allowsoverride=\"False\" unit=\"fps\" x=\"1\">3</elem>");
}

TEST(TClientSettings, RejectedDocumentsChangeNothing) {
    TClientSettings settings;
    int changes = 0;
    settings.SetOnChange([&](TClientSettings*) { ++changes; });
    EXPECT_EQ(changes, 1); // the handler is called once when it is set
    {
        // The two overlays and the one meta data call below each log one exception under the
        // method's name and return normally.
        vxtest::ExpectLoggedExceptions overlay(u"TClientSettings.Overlay", 2), meta(u"TClientSettings.SetMetaData", 1);
        // The root name is case-sensitive, so "Settings" is refused. The next document fails
        // because its end is cut off, although the value in it is complete.
        settings.Overlay(Bytes("<Settings><elem name=\"ShareLiveFrames\">3</elem></Settings>"), soMeeting, false);
        settings.Overlay(Bytes("<settings><elem name=\"ShareLiveFrames\">3</elem"), soMeeting, false);
        settings.SetMetaData(Bytes("<meta><elem name=\"New\" typeBase=\"Integer\" ruleName=\"FLOOR\"/></meta>"));
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings.GetSettingValue(u"ShareLiveFrames"), TClientSettingValue(10));
    EXPECT_EQ(settings.GetCount(), 125);

    settings.Overlay(Data("<elem name=\"ShareLiveFrames\">3</elem>"), soMeeting, false);
    // An accepted document gives one notice, and so does a single value that is set.
    EXPECT_EQ(changes, 2);
    settings.SetSettingValue(u"FeatureChat", false);
    EXPECT_EQ(changes, 3);
    settings.Overlay(Data("<elem name=\"FeatureChat\" allowsoverride=\"False\">0</elem>"), soMeeting, false);
    changes = 0;
    settings.SetSettingValue(u"FeatureChat", true); // read-only: no change, no notice
    settings.SetSettingValue(u"Missing", true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(settings.GetSettingValue(u"FeatureChat"), TClientSettingValue(false));
    // Reset also lifts the read-only flag that the overlay set, and gives a single notice for the
    // whole object.
    settings.Reset();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings.GetSettingValue(u"FeatureChat"), TClientSettingValue(true));
    EXPECT_FALSE(Setting(settings, u"FeatureChat").GetReadOnly());
}

// ---------------------------------------------------------------- meta data

TEST(TClientSettings, MetaDataExtendsAndRedefinesSettings) {
    TClientSettings settings;
    vxtest::ExpectLoggedExceptions badDefault(u"TClientSetting.StrToValue", 1); // "abc" as an integer
    // The elements are called "s" here, not "elem" as in data documents; settings are recognised
    // by their name attribute.
    settings.SetMetaData(
        Bytes("<settings>"
              "<s name=\"RoomLimit\" typeBase=\"Integer\" ruleName=\"CEILING\" default=\"40\" isInConference=\"1\""
              " typeName=\"count\" typeID=\"7\"/>"
              "<s name=\"ShareLiveFrames\" typeBase=\"Integer\" ruleName=\"FLOOR\" default=\"20\"/>"
              "<s name=\"HalfDescribed\" typeBase=\"Boolean\"/>"
              "<s name=\"Odd\" typeBase=\"integer\" ruleName=\"Ceiling\" default=\"x\"/>"
              "<s name=\"BadNumber\" typeBase=\"Integer\" ruleName=\"STANDARD\" default=\"abc\"/>"
              "<s name=\"When\" typeBase=\"Date\" ruleName=\"STANDARD\" default=\"2024-01-01\"/>"
              "<s typeBase=\"Integer\" ruleName=\"STANDARD\"/>"
              "</settings>"));
    // 125 from the table plus five new names. ShareLiveFrames exists already, and the last element
    // has no name and is skipped.
    EXPECT_EQ(settings.GetCount(), 130);

    const TClientSetting& limit = Setting(settings, u"RoomLimit");
    EXPECT_EQ(limit.GetKind(), skInteger);
    EXPECT_EQ(limit.GetOverlayRule(), srCeiling);
    EXPECT_EQ(limit.GetValue(), TClientSettingValue(40));
    EXPECT_TRUE(limit.GetIsInConference());
    EXPECT_EQ(limit.GetTypeName(), u"count");
    EXPECT_EQ(limit.GetTypeID(), 7);
    EXPECT_EQ(limit.GetMetaOrigins(), TClientSettingMetaOrigins{moDynamic});
    // A setting known from meta data alone is not written by ToXml, while a redefined table
    // setting keeps its XmlOut, as ShareLiveFrames shows below.
    EXPECT_FALSE(limit.GetXmlOut());

    const TClientSetting& frames = Setting(settings, u"ShareLiveFrames");
    EXPECT_EQ(frames.GetOverlayRule(), srFloor);
    EXPECT_EQ(frames.GetDefaultValue(), TClientSettingValue(20));
    EXPECT_EQ(frames.GetMetaOrigins(), (TClientSettingMetaOrigins{moStatic, moDynamic}));
    EXPECT_TRUE(frames.GetXmlOut());

    const TClientSetting& half = Setting(settings, u"HalfDescribed"); // needs both typeBase and ruleName
    EXPECT_EQ(half.GetKind(), skUnknown);
    EXPECT_EQ(half.GetValue().index(), 0u);
    EXPECT_EQ(half.GetMetaOrigins(), TClientSettingMetaOrigins{moDynamic});

    // "integer" and "Ceiling" differ from the known "Integer" and "CEILING" in case alone. Kind
    // and rule stay undetermined, and the default is then kept as plain text.
    const TClientSetting& odd = Setting(settings, u"Odd"); // names are matched exactly
    EXPECT_EQ(odd.GetKind(), skUnknown);
    EXPECT_EQ(odd.GetOverlayRule(), srUnassigned);
    EXPECT_EQ(odd.GetValue(), TClientSettingValue(String(u"x")));
    EXPECT_EQ(Setting(settings, u"BadNumber").GetValue().index(), 0u); // logged, no value
    // A date default gives no value, even when it is well formed.
    EXPECT_EQ(Setting(settings, u"When").GetValue().index(), 0u);

    // Repeated elements within one document combine like separate overlays. RoomLimit takes 50 and
    // then the lower 30; ShareLiveFrames takes 5 and then the higher 8. Its default of 20 would
    // win under the floor rule if defaults took part.
    settings.Overlay(Data("<elem name=\"RoomLimit\">50</elem><elem name=\"RoomLimit\">30</elem>"
                          "<elem name=\"ShareLiveFrames\">5</elem><elem name=\"ShareLiveFrames\">8</elem>"),
                     soMeeting, false);
    EXPECT_EQ(settings.GetSettingValue(u"RoomLimit"), TClientSettingValue(30));
    EXPECT_EQ(settings.GetSettingValue(u"ShareLiveFrames"), TClientSettingValue(8));
    settings.Reset(); // meta data stays: its defaults come back
    EXPECT_EQ(settings.GetSettingValue(u"RoomLimit"), TClientSettingValue(40));
    EXPECT_EQ(settings.GetSettingValue(u"ShareLiveFrames"), TClientSettingValue(20));
}

// ---------------------------------------------------------------- XML and comparison

TEST(TClientSettings, ToXmlListsEveryPublishedSettingAndXmllintAcceptsIt) {
    TClientSettings settings;
    settings.SetMetaData(Bytes("<settings><s name=\"MetaOnly\" typeBase=\"String\" ruleName=\"STANDARD\" "
                               "default=\"m\"/></settings>"));
    // These values exist to be dropped by the reset: the output below must show Language empty and
    // FeatureChat on and unlocked.
    settings.Overlay(Data("<elem name=\"Language\">de-DE &amp; &lt;x&gt;</elem>"
                          "<elem name=\"FeatureChat\" allowsoverride=\"False\">0</elem>"),
                     soMeeting, false);
    settings.Reset();
    // The escaped bytes are the UTF-8 forms of a euro sign and a sharp s, one in an attribute and
    // one in the text. Finding the same bytes in the output shows that ToXml writes UTF-8.
    settings.Overlay(Data("<elem name=\"HotKeyStopSharingWin\" note=\"\xE2\x82\xAC\">Ctrl+\xC3\x9F</elem>"
                          "<elem name=\"FeatureVideo\" allowsoverride=\"False\">0</elem>"),
                     soMeeting, false);
    const std::string xml = Str(settings.ToXml());
    // A search limited to position 0 tests whether the text begins with a declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), std::string::npos);
    // Two reasons for being left out: MetaOnly comes from meta data alone, and AutoEnableMinutes
    // has XmlOut off in the table.
    EXPECT_EQ(xml.find("MetaOnly"), std::string::npos);
    EXPECT_EQ(xml.find("AutoEnableMinutes"), std::string::npos);
    // An empty text is written as a self-closing element.
    EXPECT_NE(xml.find("<elem name=\"Language\" allowsoverride=\"True\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<elem name=\"FeatureChat\" allowsoverride=\"True\">1</elem>"), std::string::npos);
    EXPECT_NE(xml.find("<elem name=\"FeatureVideo\" allowsoverride=\"False\">0</elem>"), std::string::npos);
    EXPECT_NE(xml.find("<elem name=\"HotKeyStopSharingWin\" allowsoverride=\"True\" note=\"\xE2\x82\xAC\">Ctrl+"
                       "\xC3\x9F</elem>"),
              std::string::npos);
    EXPECT_NE(xml.find("<elem name=\"ShareLiveFrames\" allowsoverride=\"True\">10</elem>"), std::string::npos);

    int elems = 0;
    // Advancing by one after a hit keeps the next search from finding the same element again.
    for (size_t p = 0; (p = xml.find("<elem ", p)) != std::string::npos; ++p)
        ++elems;
    EXPECT_EQ(elems, 101);

    VX_REQUIRE_PROGRAM("xmllint");
    vxtest::TempDir dir;
    {
        // Binary mode keeps line ends as ToXml wrote them. The block closes the stream, so the
        // file is complete before xmllint reads it.
        std::ofstream f(dir.File("client.xml"), std::ios::binary);
        f << xml;
    }
    std::string output;
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", dir.File("client.xml")}, &output), 0) << output;
}

TEST(TClientSettings, IsDifferentComparesNamesValuesAndReadOnlyFlags) {
    const std::string data = "<elem name=\"ShareLiveFrames\">3</elem><elem name=\"Language\">de</elem>";
    TClientSettings a, b;
    a.Overlay(Data(data), soMeeting, false);
    // The same data under another origin: origins play no part in the comparison.
    b.Overlay(Data(data), soProfile, false);
    EXPECT_FALSE(a.IsDifferent(&b));
    EXPECT_TRUE(a.IsDifferent(nullptr));
    // The text is the same "de" as before, which leaves the read-only flag as the difference.
    b.Overlay(Data("<elem name=\"Language\" allowsoverride=\"False\">de</elem>"), soMeeting, false);
    EXPECT_TRUE(a.IsDifferent(&b)); // read-only now

    TClientSettings c, d;
    c.SetMetaData(Bytes("<settings><s name=\"X\" typeBase=\"Integer\" ruleName=\"STANDARD\" default=\"1\"/>"
                        "</settings>"));
    EXPECT_TRUE(c.IsDifferent(&d)); // another count
    d.SetMetaData(Bytes("<settings><s name=\"X\" typeBase=\"Integer\" ruleName=\"STANDARD\" default=\"1\"/>"
                        "</settings>"));
    EXPECT_FALSE(c.IsDifferent(&d));
    const std::string folder =
        "<settings><s name=\"X\" typeBase=\"Folder\" ruleName=\"STANDARD\" default=\"/tmp\"/></settings>";
    // X is redefined in both objects, so count, names and defaults still match and the kind alone
    // decides the result.
    c.SetMetaData(Bytes(folder));
    d.SetMetaData(Bytes(folder));
    EXPECT_TRUE(c.IsDifferent(&d)); // Folder settings never compare equal
}

TEST(TClientSettings, OverlayOfAnotherObjectCarriesModifiedSettings) {
    TClientSettings source;
    // Locks the setting in the source, to show that a read-only setting is carried over too.
    source.Overlay(Data("<elem name=\"ShareLiveFrames\" allowsoverride=\"False\" unit=\"fps\">3</elem>"), soProduct,
                   false);
    source.Overlay(Data("<elem name=\"Language\">de</elem>"), soProfile, false);
    TClientSettings target;
    target.Overlay(Data("<elem name=\"Language\">fr</elem><elem name=\"VideoPriority\">5</elem>"), soMeeting, false);
    target.Overlay(source, false);

    const TClientSetting& frames = Setting(target, u"ShareLiveFrames");
    EXPECT_EQ(frames.GetValue(), TClientSettingValue(3));
    EXPECT_TRUE(frames.GetReadOnly());
    EXPECT_EQ(frames.GetAttributeCount(), 1);
    // This overload takes no origin argument; the origins come from the source setting. Where the
    // target has origins already, as for Language below, the two sets are joined.
    EXPECT_EQ(frames.GetDataOrigins(), TClientSettingDataOrigins{soProduct});
    EXPECT_EQ(target.GetSettingValue(u"Language"), TClientSettingValue(String(u"de")));
    EXPECT_EQ(Setting(target, u"Language").GetDataOrigins(), (TClientSettingDataOrigins{soMeeting, soProfile}));
    EXPECT_EQ(target.GetSettingValue(u"VideoPriority"), TClientSettingValue(5)); // not in the source: kept
}

} // namespace
