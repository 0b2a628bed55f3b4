// The main window's meeting-state rules, case by case, as the logic's answers drive them.
#include "client/model/HX.MainWindow.States.h"

#include <gtest/gtest.h>

#include "common/vxCommonStrUtils.h"
#include "common/vxConferenceTypes.Data.h"

namespace {

// The result holds the characters without the terminating zero, because strlen stops before it;
// lText must not be null.
TBytes Ascii(const char* lText) {
    return TBytes(lText, lText + strlen(lText));
}

} // namespace

// The image name exists only for ratings 0 to 5. The bars text is separate: 6 and -2 still appear
// as plain numbers, and -1 is the one row that gives a question mark.
TEST(MainWindowStates, RatingsOutsideZeroToFiveKeepThePictureAndUnknownShowsAQuestionMark) {
    const struct {
        int32_t Rating;
        String Bars, Image;
    } cases[] = {
        {-1, u"?", u""},
        {0, u"0", u"ImageStatusbarConnection0"},
        {3, u"3", u"ImageStatusbarConnection3"},
        {5, u"5", u"ImageStatusbarConnection5"},
        {6, u"6", u""},
        {-2, u"-2", u""},
    };
    for (const auto& c : cases) {
        // All rows run through the same expectations, so the trace adds the rating to a failure
        // message to tell which row broke.
        SCOPED_TRACE(c.Rating);
        const TPingShown shown = PingShownFor(c.Rating);
        EXPECT_EQ(shown.Bars, c.Bars);
        EXPECT_EQ(shown.Image, c.Image);
    }
    // The system images cover the same 0 to 5 range; 6 is the first value past its end.
    EXPECT_EQ(SystemRatingImageName(0), u"ImageStatusbarSystem0");
    EXPECT_EQ(SystemRatingImageName(5), u"ImageStatusbarSystem5");
    EXPECT_EQ(SystemRatingImageName(6), u"");
}

TEST(MainWindowStates, TheSquareIsGreenWhenConnectedGreyWhenNotAndOtherStatesOnlyRefresh) {
    const auto connected = StatusSquareFor(0);
    // ASSERT ends the test when no value came back, because the next lines dereference the result.
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->Color, 0xFF0EB685u);
    EXPECT_EQ(connected->Text, u"Connected");
    const auto disconnected = StatusSquareFor(1);
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(disconnected->Color, 0xFF8C8C8Cu);
    EXPECT_EQ(disconnected->Text, u"Disconnected");
    // States other than 0 and 1 give no value at all, so a caller has to test the result before
    // reading its colour or text.
    EXPECT_FALSE(StatusSquareFor(2));
    EXPECT_FALSE(StatusSquareFor(-1));

    // The braces give system rating, secure flag and port, in that order: 4 turns into both a bars
    // text and an image name, and 443 into text.
    const TStatusBarShown bar = StatusBarShownFor({4, true, 443});
    EXPECT_EQ(bar.SystemBars, u"4");
    EXPECT_EQ(bar.SystemImage, u"ImageStatusbarSystem4");
    EXPECT_TRUE(bar.SecureVisible);
    EXPECT_EQ(bar.Port, u"443");
    EXPECT_FALSE(StatusBarShownFor({0, false, 80}).SecureVisible);
    EXPECT_EQ(MeetingInfoText(u"123-456-789"), u"Meeting ID : 123-456-789");
}

TEST(MainWindowStates, TheWelcomeLogoIsTheDesignedOneUnlessBrandingGivesAPicture) {
    // The bytes passed are not empty, so the Designed answer shows that a false flag outweighs a
    // picture that is present.
    EXPECT_EQ(WelcomeLogoFor(false, Ascii("iVBORw0K")).Kind, TWelcomeLogoKind::Designed);

    const TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The picture goes in as Base64 and must come back as the original bytes, so the function
    // returns it decoded.
    const TWelcomeLogo custom = WelcomeLogoFor(true, Base64EncodeBytes(png));
    EXPECT_EQ(custom.Kind, TWelcomeLogoKind::Custom);
    EXPECT_EQ(custom.Picture, png);

    // Decoding stops at the first character outside the alphabet: what came before is the picture.
    TBytes cut = Base64EncodeBytes(png);
    // Four Base64 characters carry three bytes, so a line break after the fourth leaves exactly
    // the first three bytes of png.
    cut.insert(cut.begin() + 4, '\n');
    EXPECT_EQ(WelcomeLogoFor(true, cut).Picture, TBytes(png.begin(), png.begin() + 3));

    // Hidden covers both ways of ending up with no bytes: empty input, and text whose very first
    // character is outside the alphabet.
    EXPECT_EQ(WelcomeLogoFor(true, {}).Kind, TWelcomeLogoKind::Hidden);
    EXPECT_EQ(WelcomeLogoFor(true, Ascii("*not base64*")).Kind, TWelcomeLogoKind::Hidden);
}

TEST(MainWindowStates, TheJoinMessageGoesToTheViewOfItsContentType) {
    EXPECT_EQ(JoinMessageShownFor(nullptr).View, TJoinMessageView::Unchanged);
    // A known type is not enough, as the empty HTML row shows, and neither is a text whose type is
    // ctNone or the unlisted value 7.
    const struct {
        TContentType Type;
        String Message;
        TJoinMessageView View;
    } cases[] = {
        {ctText, u"Welcome <everyone>", TJoinMessageView::Memo},
        {ctHTML, u"<p>Agenda</p>Q&amp;A", TJoinMessageView::Html},
        {ctHTML, u"", TJoinMessageView::Unchanged},
        {ctNone, u"Hello", TJoinMessageView::Unchanged},
        {TContentType(7), u"Hello", TJoinMessageView::Unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TMessageTemplate message;
        message.SetContentType(c.Type);
        message.SetMessage(c.Message);
        const TJoinMessageShown shown = JoinMessageShownFor(&message);
        EXPECT_EQ(shown.View, c.View);
        // The text must come back letter for letter, with tags and entities such as &amp;
        // untouched. For Unchanged only the view is checked.
        if (c.View != TJoinMessageView::Unchanged) {
            EXPECT_EQ(shown.Text, c.Message);
        }
    }
}

// A server's join message of any size is shown at once: its HTML is cut at the template limit.
TEST(MainWindowStates, AHugeHtmlJoinMessageIsCutAtTheTemplateLimit) {
    String html;
    // Each pass adds 8 characters until the text is at least four times the limit, so the message
    // cannot pass uncut whatever the limit's value.
    while (html.size() < 4 * cMaxTemplateHtmlLength)
        html += u"<p>a</p>";
    TMessageTemplate message;
    message.SetContentType(ctHTML);
    message.SetMessage(html);
    EXPECT_EQ(JoinMessageShownFor(&message).Text.size(), cMaxTemplateHtmlLength);
}

TEST(MainWindowStates, ADropOffersReconnectOnlyAfterTheTermsWereAgreedAndOnlyYesConnects) {
    // All four combinations are tried: the window closes only when the text is empty and the flag
    // is false, and either one alone is enough for the offer.
    EXPECT_EQ(AfterConnectionDrop(u"", false), TAfterDrop::CloseWindow);
    EXPECT_EQ(AfterConnectionDrop(u"3.1", false), TAfterDrop::OfferReconnect);
    EXPECT_EQ(AfterConnectionDrop(u"", true), TAfterDrop::OfferReconnect);
    EXPECT_EQ(AfterConnectionDrop(u"3.1", true), TAfterDrop::OfferReconnect);

    const TReconnectQuestion q = ReconnectQuestion();
    EXPECT_EQ(q.Icon, itError);
    EXPECT_EQ(q.Title, u"Disconnected");
    EXPECT_EQ(q.Text, u"You have been disconnected.  Do you want to attempt to connect again?");
    EXPECT_EQ(q.Buttons, (TvxTaskButtons{tbYes, tbNo}));
    // Of the results tried only 6 connects; its neighbour 7, zero and the far value 100 all count
    // as a refusal.
    for (int32_t result : {0, 1, 2, 7, 8, 100})
        EXPECT_FALSE(ReconnectWanted(result)) << result;
    EXPECT_TRUE(ReconnectWanted(6));
}

TEST(MainWindowStates, PromptsAnswerOnlyWhenConfirmedWithWhatTheyNeed) {
    // Joining takes both result 1 and a non-empty ID; the second row confirms the prompt but lacks
    // the ID.
    const struct {
        int32_t Result;
        String Id, Password;
        bool Join;
    } joins[] = {
        {1, u"123456", u"secret", true},
        {1, u"", u"secret", false},
        {2, u"123456", u"secret", false},
        {0, u"123456", u"", false},
    };
    for (const auto& c : joins) {
        SCOPED_TRACE(c.Result);
        const TJoinAnswer a = JoinAnswerFor(c.Result, c.Id, c.Password);
        EXPECT_EQ(a.Join, c.Join);
        // A refused prompt must hand back empty strings even when both fields were filled in, as
        // in the row with result 2.
        EXPECT_EQ(a.ConferenceID, c.Join ? c.Id : u"");
        EXPECT_EQ(a.Password, c.Join ? c.Password : u"");
    }

    // Here 1 is the result that lets the meeting go on, while 0 and 2 both end it.
    EXPECT_TRUE(ScreenNamePromptEndsMeeting(0));
    EXPECT_TRUE(ScreenNamePromptEndsMeeting(2));
    EXPECT_FALSE(ScreenNamePromptEndsMeeting(1));

    // Each flag is switched off in turn to show that neither keeps the information visible alone.
    EXPECT_TRUE(ConnectionInfoVisibleAfterCallout(true, true));
    EXPECT_FALSE(ConnectionInfoVisibleAfterCallout(true, false));
    EXPECT_FALSE(ConnectionInfoVisibleAfterCallout(false, true));
}
