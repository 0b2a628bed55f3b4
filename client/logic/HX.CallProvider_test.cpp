// The call provider's texts read from a meeting record the way the server fills it.
#include "client/logic/HX.CallProvider.h"

#include <gtest/gtest.h>

#include "common/Shared.VCSConferenceTypes.h"
#include "conference/vxConference.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

// Germany has both kinds (the later toll-free number wins), France only a toll number, a disabled Spain,
// a second "germany" entry differing in case only, and Austria with a name outside ASCII.
const char16_t* const cNumbers = u"<numbers>"
                                 u"<n><enabled>true</enabled><countryCode>DE</countryCode><country>Germany</country>"
                                 u"<prefix>+49</prefix><number>800 1</number><type>IT</type></n>"
                                 u"<n><enabled>true</enabled><countryCode>DE</countryCode><country>Germany</country>"
                                 u"<prefix>+49</prefix><number>69 2</number><type>PO</type></n>"
                                 u"<n><enabled>true</enabled><countryCode>DE</countryCode><country>Germany</country>"
                                 u"<prefix>+49</prefix><number>800 3</number><type>GR</type></n>"
                                 u"<n><enabled>false</enabled><countryCode>ES</countryCode><country>Spain</country>"
                                 u"<prefix>+34</prefix><number>900 4</number><type>IT</type></n>"
                                 u"<n><enabled>true</enabled><countryCode>FR</countryCode><country>France</country>"
                                 u"<prefix>+33</prefix><number>1 5</number><type>GL</type></n>"
                                 u"<n><enabled>1</enabled><countryCode>DX</countryCode><country>germany</country></n>"
                                 u"<n><enabled>true</enabled><countryCode>AT</countryCode><country>Österreich</country>"
                                 u"<prefix>+43</prefix></n>"
                                 u"</numbers>";

class CallProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Data().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
        Data().SetCallProvider(cpIntercall);
        TIntercallData& ic = Data().IntercallData;
        ic.ConferenceCode = u"1234567890";
        ic.TollFree = true;
        ic.TollFreeNumber = u"1 800 555";
        ic.Toll = true;
        ic.TollNumber = u"1 312 555";
    }
    TVCSConferenceData& Data() { return Engine.GetData(); }
    void International(const String& lXml) {
        Data().IntercallData.International = true;
        Data().IntercallData.InternationalNumbers = lXml;
    }

    TvxConference Engine;
    TCallProviderIntercall Provider{&Engine};
};

} // namespace

TEST_F(CallProviderTest, ConferenceCodeInThreeGroupsAndWithThePin) {
    const struct {
        String Code, Only;
    } cases[] = {
        {u"1234567890", u"123-4567-890#"},
        {u"12345678901234", u"123-4567-8901234#"},
        {u"1234567", u"123-4567-#"},
        {u"12", u"12--#"},
        {u"", u"--#"},
    };
    for (const auto& c : cases) {
        Data().IntercallData.ConferenceCode = c.Code;
        EXPECT_EQ(Provider.GetConferenceCodeOnly(), c.Only) << UTF8Encode(c.Code);
    }
    Data().IntercallData.ConferenceCode = u"1234567890";
    EXPECT_EQ(Provider.GetConferenceCode(), u"1234567890#");
    Data().IntercallData.Pin = u"4711";
    EXPECT_EQ(Provider.GetConferenceCode(), u"1234567890# [Pin = 4711]");
    EXPECT_EQ(Provider.GetPINCode(), u"4711");
    EXPECT_EQ(Provider.GetActiveCountry(), u"United States");
}

TEST_F(CallProviderTest, WithoutTheBridgeEveryTextIsEmptyButTheUnitedStates) {
    International(cNumbers);
    Data().IntercallData.Pin = u"4711";
    for (const TAudioSources sources : {TAudioSources{asVoIP}, TAudioSources{asPhone}, TAudioSources{}}) {
        Data().SetAudioSources(sources);
        EXPECT_EQ(Provider.GetConferenceCode(), u"");
        EXPECT_EQ(Provider.GetConferenceCodeOnly(), u"");
        EXPECT_EQ(Provider.GetPINCode(), u"");
        EXPECT_EQ(Provider.GetCountryCode(), u"");
        EXPECT_EQ(Provider.GetCountry(u"DE"), u"");
        EXPECT_EQ(Provider.GetDefaultCountry(), u"");
        EXPECT_EQ(Provider.GetCountryPrefix(u"Germany"), u"");
        EXPECT_EQ(Provider.GetCountries(true), u"");
        EXPECT_EQ(Provider.GetPhoneNumbers(u"United States"), u"");
        EXPECT_EQ(Provider.GetCountry(u"US"), u"United States");
    }
    // Call-provider audio of another provider counts as none.
    Data().SetAudioSources(TAudioSources{asCallProvider});
    Data().SetCallProvider(cpNone);
    EXPECT_EQ(Provider.GetCountryCode(), u"");
}

TEST_F(CallProviderTest, CountriesOfTheInternationalList) {
    // Without the list only the own country: "US" when the meeting names none.
    EXPECT_EQ(Provider.GetCountryCode(), u"US");
    EXPECT_EQ(Provider.GetCountries(true), u"United States\r\n");
    International(cNumbers);
    EXPECT_EQ(Provider.GetCountries(false), u"United States\r\n");
    EXPECT_EQ(Provider.GetCountries(true), u"United States\r\nGermany\r\nFrance\r\nÖsterreich\r\n");
    EXPECT_EQ(Provider.GetCountry(u"FR"), u"France");
    EXPECT_EQ(Provider.GetCountry(u"ES"), u""); // disabled
    EXPECT_EQ(Provider.GetCountryPrefix(u"Germany"), u"+49");
    EXPECT_EQ(Provider.GetCountryPrefix(u"Spain"), u"");
    // The default country follows the default code, else the meeting's own code.
    EXPECT_EQ(Provider.GetDefaultCountry(), u"United States");
    Data().SetCountryCode(u"FR");
    EXPECT_EQ(Provider.GetDefaultCountry(), u"France");
    Data().SetDefaultCountryCode(u"DE");
    EXPECT_EQ(Provider.GetDefaultCountry(), u"Germany");
    EXPECT_EQ(Provider.GetCountries(true), u"France\r\nGermany\r\nÖsterreich\r\n");
    // The flag off hides the list even when the text is there.
    Data().IntercallData.International = false;
    EXPECT_EQ(Provider.GetDefaultCountry(), u"United States");
}

TEST_F(CallProviderTest, AnOwnCountryWithoutNumbersHasNoNameButTheDefaultIsTheUnitedStates) {
    Data().SetCountryCode(u"CA");
    EXPECT_EQ(Provider.GetCountries(true), u"\r\n");
    EXPECT_EQ(Provider.GetDefaultCountry(), u"United States");
    // The own (nameless) country still gets the meeting's own numbers.
    EXPECT_EQ(Provider.GetPhoneNumbers(u""), u"1 800 555 [Toll Free]\r\n1 312 555 [Toll]\r\n");
}

TEST_F(CallProviderTest, PhoneNumbersOfACountry) {
    International(cNumbers);
    TIntercallData& ic = Data().IntercallData;
    EXPECT_EQ(Provider.GetPhoneNumbers(u"United States"), u"1 800 555 [Toll Free]\r\n1 312 555 [Toll]\r\n");
    EXPECT_EQ(Provider.GetPhoneNumbers(u"Germany"), u"+49 800 3 [Toll Free]\r\n+49 69 2 [Toll]\r\n");
    // Only a toll number in the list: no toll-free line although the meeting has toll-free numbers.
    EXPECT_EQ(Provider.GetPhoneNumbers(u"France"), u"+33 1 5 [Toll]\r\n");
    // No number of either kind: the toll line falls back to the meeting's toll number.
    EXPECT_EQ(Provider.GetPhoneNumbers(u"Österreich"), u"1 312 555 [Toll]\r\n");
    EXPECT_EQ(Provider.GetPhoneNumbers(u"Spain"), u"1 312 555 [Toll]\r\n");
    ic.Toll = false;
    EXPECT_EQ(Provider.GetPhoneNumbers(u"Germany"), u"+49 800 3 [Toll Free]\r\n");
    EXPECT_EQ(Provider.GetPhoneNumbers(u"France"), u"");
    ic.TollFree = false;
    EXPECT_EQ(Provider.GetPhoneNumbers(u"United States"), u"");
}

TEST_F(CallProviderTest, AMalformedListAnswersWhatWasGatheredBeforeTheFailure) {
    International(u"<numbers><n><enabled>true</enabled><country>Germany</country></n></numbers>x");
    {
        vxtest::ExpectLoggedExceptions countries(u"GetCountries", 1);
        EXPECT_EQ(Provider.GetCountries(true), u"United States\r\n");
    }
    {
        vxtest::ExpectLoggedExceptions prefix(u"GetCountryPrefix", 1);
        EXPECT_EQ(Provider.GetCountryPrefix(u"Germany"), u"");
    }
    {
        // Another country's numbers need the list: nothing was gathered.
        vxtest::ExpectLoggedExceptions numbers(u"GetPhoneNumbers", 1);
        EXPECT_EQ(Provider.GetPhoneNumbers(u"Germany"), u"");
    }
}
