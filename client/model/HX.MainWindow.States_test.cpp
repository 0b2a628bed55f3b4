// The main window's meeting-state rules, case by case, as the logic's answers drive them.
#include "client/model/HX.MainWindow.States.h"

#include <gtest/gtest.h>

#include "common/vxCommonStrUtils.h"
#include "common/vxConferenceTypes.Data.h"

namespace {

TBytes Ascii(const char* lText) {
    return TBytes(lText, lText + strlen(lText));
}

} // namespace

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
        SCOPED_TRACE(c.Rating);
        const TPingShown shown = PingShownFor(c.Rating);
        EXPECT_EQ(shown.Bars, c.Bars);
        EXPECT_EQ(shown.Image, c.Image);
    }
    EXPECT_EQ(SystemRatingImageName(0), u"ImageStatusbarSystem0");
    EXPECT_EQ(SystemRatingImageName(5), u"ImageStatusbarSystem5");
    EXPECT_EQ(SystemRatingImageName(6), u"");
}

TEST(MainWindowStates, TheSquareIsGreenWhenConnectedGreyWhenNotAndOtherStatesOnlyRefresh) {
    const auto connected = StatusSquareFor(0);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->Color, 0xFF0EB685u);
    EXPECT_EQ(connected->Text, u"Connected");
    const auto disconnected = StatusSquareFor(1);
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(disconnected->Color, 0xFF8C8C8Cu);
    EXPECT_EQ(disconnected->Text, u"Disconnected");
    EXPECT_FALSE(StatusSquareFor(2));
    EXPECT_FALSE(StatusSquareFor(-1));

    const TStatusBarShown bar = StatusBarShownFor({4, true, 443});
    EXPECT_EQ(bar.SystemBars, u"4");
    EXPECT_EQ(bar.SystemImage, u"ImageStatusbarSystem4");
    EXPECT_TRUE(bar.SecureVisible);
    EXPECT_EQ(bar.Port, u"443");
    EXPECT_FALSE(StatusBarShownFor({0, false, 80}).SecureVisible);
    EXPECT_EQ(MeetingInfoText(u"123-456-789"), u"Meeting ID : 123-456-789");
}

TEST(MainWindowStates, TheWelcomeLogoIsTheDesignedOneUnlessBrandingGivesAPicture) {
    EXPECT_EQ(WelcomeLogoFor(false, Ascii("iVBORw0K")).Kind, TWelcomeLogoKind::Designed);

    const TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const TWelcomeLogo custom = WelcomeLogoFor(true, Base64EncodeBytes(png));
    EXPECT_EQ(custom.Kind, TWelcomeLogoKind::Custom);
    EXPECT_EQ(custom.Picture, png);

    // Decoding stops at the first character outside the alphabet: what came before is the picture.
    TBytes cut = Base64EncodeBytes(png);
    cut.insert(cut.begin() + 4, '\n');
    EXPECT_EQ(WelcomeLogoFor(true, cut).Picture, TBytes(png.begin(), png.begin() + 3));

    EXPECT_EQ(WelcomeLogoFor(true, {}).Kind, TWelcomeLogoKind::Hidden);
    EXPECT_EQ(WelcomeLogoFor(true, Ascii("*not base64*")).Kind, TWelcomeLogoKind::Hidden);
}

TEST(MainWindowStates, TheJoinMessageGoesToTheViewOfItsContentType) {
    EXPECT_EQ(JoinMessageShownFor(nullptr).View, TJoinMessageView::Unchanged);
    const struct {
        TContentType Type;
        String Message;
        TJoinMessageView View;
        String PlainText;
    } cases[] = {
        {ctText, u"Welcome <everyone>", TJoinMessageView::Memo, u"Welcome <everyone>"},
        {ctHTML, u"<p>Agenda</p>Q&amp;A", TJoinMessageView::Html, u"Agenda\r\nQ&A"},
        {ctHTML, u"", TJoinMessageView::Unchanged, u""},
        {ctNone, u"Hello", TJoinMessageView::Unchanged, u""},
        {TContentType(7), u"Hello", TJoinMessageView::Unchanged, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TMessageTemplate message;
        message.SetContentType(c.Type);
        message.SetMessage(c.Message);
        const TJoinMessageShown shown = JoinMessageShownFor(&message);
        EXPECT_EQ(shown.View, c.View);
        EXPECT_EQ(shown.PlainText, c.PlainText);
        if (c.View != TJoinMessageView::Unchanged) {
            EXPECT_EQ(shown.Text, c.Message);
        }
    }
}

TEST(MainWindowStates, AnHtmlJoinMessageReadsAsTheTextABrowserWouldShow) {
    const struct {
        String Html, Text;
    } cases[] = {
        {u"<html><head><title>x</title><style>p{color:red}</style></head><body><p>Welcome</p></body></html>",
         u"Welcome"},
        {u"<P CLASS=a>One</P><p>Two</p><ul><li>a</li><li>b</li></ul>", u"One\r\nTwo\r\na\r\nb"},
        {u"Line<br>\r\n  next<br/><br>last", u"Line\r\nnext\r\n\r\nlast"},
        {u"  many   \t blanks\n\nhere ", u"many blanks here"},
        {u"<b>Dial</b> <i>in</i>: 1&nbsp;800 &lt;555&gt; &quot;x&quot; &#65;&#x42; &#x1F600;",
         u"Dial in: 1 800 <555> \"x\" AB \U0001F600"},
        // Unknown or unsafe references stay as written; so does a tag left open at the end.
        {u"&bogus; &#1; &#xD800; &#; &amp", u"&bogus; &#1; &#xD800; &#; &amp"},
        {u"a<script>alert('<p>')</script>b", u"ab"},
        {u"text <b unclosed", u"text"},
    };
    for (const auto& c : cases) {
        TMessageTemplate message;
        message.SetContentType(ctHTML);
        message.SetMessage(c.Html);
        EXPECT_EQ(JoinMessageShownFor(&message).PlainText, c.Text) << UTF8Encode(c.Html);
    }
}

// A server's join message of any size is shown at once: its HTML is cut at the template limit, and the text of
// long runs of references or scripts is read in one pass.
TEST(MainWindowStates, AHugeHtmlJoinMessageIsCutAndReadInOnePass) {
    const struct {
        String Unit;
        size_t Shown;
    } cases[] = {
        {u"&", cMaxTemplateHtmlLength},
        {u"<script>", 0},
        {u"<style></STYLE>", 0},
        {u"a", cMaxTemplateHtmlLength},
    };
    for (const auto& c : cases) {
        String html;
        while (html.size() < 4 * cMaxTemplateHtmlLength)
            html += c.Unit;
        TMessageTemplate message;
        message.SetContentType(ctHTML);
        message.SetMessage(html);
        const TJoinMessageShown shown = JoinMessageShownFor(&message);
        EXPECT_EQ(shown.Text.size(), cMaxTemplateHtmlLength) << UTF8Encode(c.Unit);
        EXPECT_EQ(shown.PlainText.size(), c.Shown) << UTF8Encode(c.Unit);
    }
}

TEST(MainWindowStates, ADropOffersReconnectOnlyAfterTheTermsWereAgreedAndOnlyYesConnects) {
    EXPECT_EQ(AfterConnectionDrop(u"", false), TAfterDrop::CloseWindow);
    EXPECT_EQ(AfterConnectionDrop(u"3.1", false), TAfterDrop::OfferReconnect);
    EXPECT_EQ(AfterConnectionDrop(u"", true), TAfterDrop::OfferReconnect);
    EXPECT_EQ(AfterConnectionDrop(u"3.1", true), TAfterDrop::OfferReconnect);

    const TReconnectQuestion q = ReconnectQuestion();
    EXPECT_EQ(q.Icon, itError);
    EXPECT_EQ(q.Title, u"Disconnected");
    EXPECT_EQ(q.Text, u"You have been disconnected.  Do you want to attempt to connect again?");
    EXPECT_EQ(q.Buttons, (TvxTaskButtons{tbYes, tbNo}));
    for (int32_t result : {0, 1, 2, 7, 8, 100})
        EXPECT_FALSE(ReconnectWanted(result)) << result;
    EXPECT_TRUE(ReconnectWanted(6));
}

TEST(MainWindowStates, PromptsAnswerOnlyWhenConfirmedWithWhatTheyNeed) {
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
        EXPECT_EQ(a.ConferenceID, c.Join ? c.Id : u"");
        EXPECT_EQ(a.Password, c.Join ? c.Password : u"");
    }

    EXPECT_TRUE(ScreenNamePromptEndsMeeting(0));
    EXPECT_TRUE(ScreenNamePromptEndsMeeting(2));
    EXPECT_FALSE(ScreenNamePromptEndsMeeting(1));

    EXPECT_TRUE(ConnectionInfoVisibleAfterCallout(true, true));
    EXPECT_FALSE(ConnectionInfoVisibleAfterCallout(true, false));
    EXPECT_FALSE(ConnectionInfoVisibleAfterCallout(false, true));
}
