// The share viewer in a meeting of the local meeting server: Ada's main window (joined by its link over TLS)
// and Bob, an engine with its own share logic. Bob shares a whiteboard and a PDF test pattern; Ada's window gets
// a tab for each, shows the pattern, follows Bob's page, and puts the picture where the picture rules say after
// the clicks on zoom, fit and rotation. When Bob's shares end, the tabs hand over as the tab rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareEvents.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Share.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/model/HX.SharePicture.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "client/views/HX.Placeholders.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "common/Shared.Settings.h"
#include "common/vxCommon.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxDocumentTestPdf.h"
#include "conference/vxShares.h"
#include "controls/HX.View.Layout.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/vxAnnotator.h"
#include "share/live/vxLiveShares.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 60000;
const String cBob = u"bob";

// Bob: an engine of the meeting with the share logic and recording views, its events bound as the data
// module binds them.
struct TBob {
    TBob() {
        Engine->SetDN(cBob);
        Engine->SetCN(u"Bob");
        Events.Bind();
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
    }
    ~TBob() { Logic.reset(); }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TFakeViews Views;
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    THXShareEvents Events{Engine.get(), Logic.get()};
    bool Connected = false, Entered = false;
};

// The pattern's first page: A4 portrait with a red square at the top left and a green one at the bottom
// right; the second page has a blue square at the top left.
const std::string cPatternPage1 = "%%MediaBox 0 0 595 842\n1 0 0 rg 0 742 100 100 re f\n0 1 0 rg 495 0 100 100 re f\n";
const std::string cPatternPage2 = "%%MediaBox 0 0 595 842\n0 0 1 rg 0 742 100 100 re f\n";

// Ada's window with its stop question answered by the test: each question is recorded and gets the answer and
// the check box's state set beforehand.
class TAnsweringFormMain : public TFormMain {
  public:
    using TFormMain::TFormMain;
    int32_t TaskMessageDlgWithVerification(TvxTaskIconType, const String& lTitle, const String& lText,
                                           const String& lVerificationText, bool& lChecked,
                                           const std::vector<String>& lCustomButtons, TvxTaskButtons, int32_t,
                                           int32_t) override {
        Questions.push_back(lTitle + u"|" + lText + u"|" + lVerificationText + u"|" + (lChecked ? u"ticked" : u"") +
                            u"|" + lCustomButtons.at(0) + u"," + lCustomButtons.at(1));
        lChecked = Checked;
        return Answer;
    }
    std::vector<String> Questions;
    int32_t Answer = 101;
    bool Checked = true;
};

class ShareViewerMeeting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada", cBob};
        Server.Meetings().AddMeeting(meeting);
        const int tls = Server.AddPort(TvxMeetingServer::pmTLS);
        PlainPort = Server.AddPort(TvxMeetingServer::pmPlain);
        ASSERT_NE(tls, 0);
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(tls) + "&userid=ada&usercn=Ada"});
    }
    void TearDown() override {
        Bob.reset();
        Form.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    bool WaitFor(const std::function<bool()>& lCondition) { return Server.WaitFor(lCondition, cWaitMs); }
    // Offscreen nothing paints by itself: each look paints the window, as the window system would.
    std::unique_ptr<TBitmap> Look() { return Form->MakeScreenshot(1); }
    bool PaintUntil(const std::function<bool()>& lCondition) {
        return WaitFor([&] {
            Look();
            return lCondition();
        });
    }
    void OpenWindows() {
        Form = std::make_unique<TAnsweringFormMain>(nullptr);
        Form->SetWindowState(wsNormal);
        Form->SetBounds(0, 0, 1800, 1000);
        Form->Show();
        ASSERT_TRUE(WaitFor([] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }));
        Bob = std::make_unique<TBob>();
        Bob->Engine->Connect(u"127.0.0.1", PlainPort, false, false);
        ASSERT_TRUE(WaitFor([&] { return Bob->Connected; }));
        Bob->Engine->Open(u"m1");
        ASSERT_TRUE(WaitFor([&] { return Bob->Entered; }));
        Bob->Engine->GetData().GetMeetingSettings().SetSettingValue(u"FeatureShareDocument", true);
        // Settings say "never ask" to keep the content storage out of it.
        GetHXSettings()->GetShareStoreMode().SetValue(0);
    }
    // A key pressed and let go in Ada's window, told to the program's key watchers first as the platform does.
    void PressKey(Word lKey) {
        for (const bool down : {true, false}) {
            NotifyKeyMessage(0, down, lKey, 0, {});
            Word key = lKey;
            Char c = 0;
            if (down)
                Form->KeyDown(key, c, {});
            else
                Form->KeyUp(key, c, {});
        }
    }
    // Runs what the main loop has queued so far.
    bool RunQueued() {
        bool done = false;
        TThread::ForceQueue(nullptr, [&] { done = true; });
        return WaitFor([&] { return done; });
    }
    // A click where the control shows in whichever window holds it (a pop-up's balloon too).
    static void ClickIn(TControl& lControl) {
        TCommonCustomForm* form = FormOfObject(&lControl);
        ASSERT_NE(form, nullptr);
        const TPointF p =
            form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
        form->MouseMove({}, p.X, p.Y);
        form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        form->MouseUp(mbLeft, {}, p.X, p.Y);
    }
    // The share pop-up's entry, chosen as the user does: the tool bar's Share button, then the entry.
    void ChooseFromSharePopup(TvxButton* TFramePopupShare::*lEntry) {
        const auto shown = [&] {
            TFramePopupShare* frame = Form->GetFrameShare();
            return frame && Form->GetShownBalloon(frame) && (frame->*lEntry)->ParentedVisible();
        };
        // The button opens the balloon or, while it shows, closes it.
        for (int attempt = 0; attempt < 4 && !shown(); ++attempt) {
            Click(*Form->ButtonShare);
            RunUntil(
                [&] {
                    Look();
                    return shown();
                },
                3000);
        }
        ASSERT_TRUE(shown());
        ClickIn(*(Form->GetFrameShare()->*lEntry));
    }
    // A click where the control shows, as the mouse gives it to the window.
    void Click(TControl& lControl) {
        const TRectF r = lControl.GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        Form->MouseMove({}, x, y);
        Form->MouseDown(mbLeft, {ssLeft}, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    }
    TFormShare* ShareTab(int lIndex) {
        if (lIndex >= Form->TabControlSliderShare->GetTabCount()) return nullptr;
        return dynamic_cast<TFormShare*>(Form->TabControlSliderShare->GetTab(lIndex)->GetTagObject());
    }
    // The share shows Ada's window sent to the meeting (over its TLS data session) naming lDN.
    int ShowsSent(const String& lDN) {
        constexpr uint16_t cShareShow = 1302;
        constexpr int32_t kShareDN = 2000;
        int count = 0;
        for (const auto& c : Server.Connections())
            if (c.TLS && c.SessionType == 0)
                for (const auto& l : Server.Log(c.Id))
                    if (l.Incoming && l.Command == cShareShow &&
                        TvxExtensibleStringGetter(l.Data).GetUnicodeString(kShareDN) == lDN)
                        ++count;
        return count;
    }
    // Commands of an id that Ada's window sent to the meeting.
    int SentByAda(uint16_t lCommand) {
        int count = 0;
        for (const auto& c : Server.Connections())
            if (c.TLS && c.SessionType == 0)
                for (const auto& l : Server.Log(c.Id))
                    count += l.Incoming && l.Command == lCommand;
        return count;
    }
    // A shown control of any window of the program with the caption, and its window.
    static TControl* ShownCaption(const String& lCaption, TCommonCustomForm*& lForm) {
        std::function<TControl*(TFmxObject&)> find = [&](TFmxObject& o) -> TControl* {
            for (int i = 0; i < o.GetChildrenCount(); ++i) {
                TFmxObject& child = *o.GetChild(i);
                if (auto* t = dynamic_cast<TTextControl*>(&child);
                    t && t->GetText() == lCaption && t->ParentedVisible())
                    return t;
                if (TControl* c = find(child)) return c;
            }
            return nullptr;
        };
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (TCommonCustomForm* f = Screen->GetForm(i); f->GetVisible())
                if (TControl* c = find(*f)) {
                    lForm = f;
                    return c;
                }
        return nullptr;
    }
    // A click on the button of a question window, once it shows.
    bool Answer(const String& lCaption) {
        TCommonCustomForm* form = nullptr;
        TControl* button = nullptr;
        if (!WaitFor([&] { return (button = ShownCaption(lCaption, form)) != nullptr; })) return false;
        if (auto* shown = dynamic_cast<TForm*>(form))
            shown->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-question.png")));
        const TRectF r = button->GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        form->MouseMove({}, x, y);
        form->MouseDown(mbLeft, {ssLeft}, x, y);
        form->MouseUp(mbLeft, {}, x, y);
        return true;
    }
    TConferenceShares& AdaShares() { return DataModuleConference()->GetConference().GetShares(); }
    // The colour the window shows at a point of the resampled picture, placed as the rotation rules place it.
    vxtest::TPixel PictureColour(TFormShare& lShare, const TBitmap& lShot, float lX, float lY) {
        const String dn = lShare.GetShareDN();
        const int32_t w = AdaShares().GetResampleWidth(dn), h = AdaShares().GetResampleHeight(dn);
        const int32_t angle = ShareLogic()->GetShares()->GetRotate(dn, -1);
        const TRect r = ShareRotatedRect({int32_t(lX), int32_t(lY), int32_t(lX) + 1, int32_t(lY) + 1}, angle, w, h);
        const TPointF at = lShare.LayoutRotated->LocalToAbsolute({float(r.Left) + 0.5f, float(r.Top) + 0.5f});
        const uint32_t c = uint32_t(lShot.GetPixel(int(at.X), int(at.Y)));
        return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
    }
    // The pattern's squares are 100 of 595 points wide: their centres in the resampled picture. The engine
    // draws a new size on its paint thread, so the look is repeated until the picture is there.
    void ExpectCorners(TFormShare& lShare, vxtest::TPixel lTopLeft, const std::string& lWhen) {
        const String dn = lShare.GetShareDN();
        vxtest::TPixel topLeft, bottomRight, topRight;
        const bool shown = PaintUntil([&] {
            const std::unique_ptr<TBitmap> shot = Look();
            const float w = float(AdaShares().GetResampleWidth(dn)), h = float(AdaShares().GetResampleHeight(dn));
            const float s = w / 595;
            topLeft = PictureColour(lShare, *shot, 50 * s, 50 * s);
            bottomRight = PictureColour(lShare, *shot, w - 50 * s, h - 50 * s);
            topRight = PictureColour(lShare, *shot, w - 50 * s, 50 * s);
            return topLeft == lTopLeft && bottomRight == vxtest::cGreen && topRight == vxtest::cWhite;
        });
        EXPECT_TRUE(shown) << lWhen << ": top left " << topLeft << ", bottom right " << bottomRight << ", top right "
                           << topRight;
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::TempDir Dir;
    // A screen to share, when a test starts one: it goes after the window and the meeting.
    std::unique_ptr<vxtest::XDisplay> Display;
    TvxMeetingServer Server;
    int PlainPort = 0;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TAnsweringFormMain> Form;
    std::unique_ptr<TBob> Bob;
};

TEST_F(ShareViewerMeeting, BobsSharesGetATabEachAndThePatternFollowsHisPageZoomFitAndRotation) {
    VX_REQUIRE_PROGRAM("mutool");
    OpenWindows();
    TvxTabControlSlider& tabs = *Form->TabControlSliderShare;

    Bob->Logic->ShareWhiteboard(800, 600);
    ASSERT_TRUE(PaintUntil([&] { return ShareTab(1) != nullptr; }));
    TFormShare& board = *ShareTab(1);
    EXPECT_EQ(board.GetTabItem()->GetText(), u"Whiteboard:Bob");
    EXPECT_EQ(tabs.GetActiveTab(), board.GetTabItem());

    vxtest::MakePdf(Dir, {cPatternPage1, cPatternPage2}, "pattern.pdf");
    Bob->Logic->ShareFiles(UTF8Decode(Dir.File("pattern.pdf")));
    ASSERT_TRUE(PaintUntil([&] { return ShareTab(2) != nullptr; }));
    TFormShare& doc = *ShareTab(2);
    EXPECT_EQ(tabs.GetTabCount(), 3) << "one tab each beside the welcome tab";
    EXPECT_EQ(doc.GetTabItem()->GetText(), u"pattern.pdf:Bob");
    TFrameShareMenus& menus = *doc.GetFrameShareMenus();
    // The document arrives, is laid out and shows its first page fitted in the view: the window stored that
    // zoom for documents when it was made, before it read the stored zoom back.
    ASSERT_TRUE(PaintUntil([&] {
        return doc.IsLaidOut() && doc.PageShare->GetVisible() && menus.ComboBoxPage->GetCount() == 2 &&
               AdaShares().GetResampleWidth(doc.GetShareDN()) > 0;
    })) << "laid out "
        << doc.IsLaidOut() << ", pages " << menus.ComboBoxPage->GetCount() << ", page " << int(doc.GetCurrentPage())
        << " shown " << doc.PageShare->GetVisible() << doc.PageLoading->GetVisible() << doc.PageProgress->GetVisible()
        << doc.PageNoLoopback->GetVisible() << ", picture " << AdaShares().GetResampleWidth(doc.GetShareDN()) << " x "
        << AdaShares().GetResampleHeight(doc.GetShareDN()) << ", view " << doc.ScrollBoxShare->GetWidth() << " x "
        << doc.ScrollBoxShare->GetHeight();
    EXPECT_TRUE(menus.GetIsFitSize());
    EXPECT_EQ(doc.GetZoom(), cShareZoomFitInView);
    EXPECT_EQ(GetHXSettings()->GetShareZoom(shDocument), cShareZoomFitInView);
    EXPECT_EQ(menus.ComboBoxPage->GetItemIndex(), 0);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-fit-in-view.png")));
    ExpectCorners(doc, vxtest::cRed, "fit in view at the start");

    // Actual size, then one step in and two out: 125 % and 50 % of it.
    const String dn = doc.GetShareDN();
    Click(*menus.ImageCheckboxFitOriginal);
    EXPECT_EQ(doc.GetZoom(), cShareZoomActualSize);
    ASSERT_TRUE(PaintUntil([&] { return !menus.GetIsFitWidth() && AdaShares().GetResampleWidth(dn) > 0; }));
    ASSERT_TRUE(PaintUntil([&] { return AdaShares().GetResampleWidth(dn) == int32_t(doc.PaintBoxShare->GetWidth()); }));
    const int32_t actual = AdaShares().GetResampleWidth(dn);
    Click(*menus.ButtonZoomBig);
    EXPECT_EQ(doc.GetZoom(), 125);
    ASSERT_TRUE(PaintUntil([&] { return std::abs(AdaShares().GetResampleWidth(dn) - actual * 5 / 4) <= 2; }))
        << AdaShares().GetResampleWidth(dn) << " against " << actual;
    Click(*menus.ButtonZoomSmall);
    Click(*menus.ButtonZoomSmall);
    EXPECT_EQ(doc.GetZoom(), 50);
    ASSERT_TRUE(PaintUntil([&] { return std::abs(AdaShares().GetResampleWidth(dn) - actual / 2) <= 2; }));
    ExpectCorners(doc, vxtest::cRed, "50 %");

    // Fit to width: the page as wide as the view (less a scroll bar), then fit in view: the whole page
    // inside the view, touching two of its sides.
    const TSizeF view = doc.ScrollBoxShare->GetViewportSize();
    Click(*menus.ImageCheckboxFitWidth);
    EXPECT_EQ(doc.GetZoom(), cShareZoomFitToWidth);
    ASSERT_TRUE(PaintUntil([&] { return std::abs(AdaShares().GetResampleWidth(dn) - int32_t(view.Width)) <= 20; }))
        << AdaShares().GetResampleWidth(dn) << " in " << view.Width;
    Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-fit-width.png")));
    Click(*menus.ImageCheckboxFitSize);
    EXPECT_EQ(doc.GetZoom(), cShareZoomFitInView);
    ASSERT_TRUE(PaintUntil([&] {
        const int32_t w = AdaShares().GetResampleWidth(dn), h = AdaShares().GetResampleHeight(dn);
        // The view's client area is the one of the zoom before, scroll bars and all.
        return w <= int32_t(view.Width) && h <= int32_t(view.Height) &&
               (w >= int32_t(view.Width) - 20 || h >= int32_t(view.Height) - 20);
    })) << AdaShares().GetResampleWidth(dn)
        << " x " << AdaShares().GetResampleHeight(dn) << " in " << view.Width << " x " << view.Height;
    ExpectCorners(doc, vxtest::cRed, "fit in view");

    // A quarter turn at a time: the page lies across the view, fitted with width and height swapped.
    for (const int32_t angle : {90, 180, 270}) {
        Click(*menus.ButtonRotateCW);
        ASSERT_EQ(ShareLogic()->GetShares()->GetRotate(dn, -1), angle);
        ASSERT_TRUE(PaintUntil([&] {
            const int32_t w = AdaShares().GetResampleWidth(dn), h = AdaShares().GetResampleHeight(dn);
            const TSizeF turned = ShareRotatedSize(angle, float(w), float(h));
            return w > 0 && turned.Width <= view.Width + 1 && turned.Height <= view.Height + 1 &&
                   doc.LayoutRotated->GetWidth() == turned.Width;
        })) << angle;
        ExpectCorners(doc, vxtest::cRed, "turned " + std::to_string(angle));
        // The others' pointer sprites turn with the picture.
        const auto* annotator = dynamic_cast<const TvxAnnotator*>(AdaShares().GetAnnotator(dn));
        ASSERT_NE(annotator, nullptr);
        EXPECT_EQ(annotator->GetViewRotate(), angle);
        Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-" + std::to_string(angle) + ".png")));
    }
    Click(*menus.ButtonRotateCW);
    ASSERT_EQ(ShareLogic()->GetShares()->GetRotate(dn, -1), 0);

    // Bob turns the page: Ada's window follows, and its picture is the second page.
    Bob->Logic->GetShares()->KeyDown(dn, 39);
    ASSERT_TRUE(PaintUntil([&] { return menus.ComboBoxPage->GetItemIndex() == 1; }));
    ASSERT_TRUE(PaintUntil([&] {
        const std::unique_ptr<TBitmap> shot = Look();
        const float s = float(AdaShares().GetResampleWidth(dn)) / 595;
        return PictureColour(doc, *shot, 50 * s, 50 * s) == vxtest::cBlue;
    }));
    Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-page-2.png")));

    // Ada goes back with the Up key over the tool bar's page box, then forward in the context menu's page
    // chooser; as a host she takes the meeting along each time.
    const auto key = [](TControl& lControl, Word lKey) {
        Char c = 0;
        lControl.KeyDown(lKey, c, {});
    };
    // The page box moves as Ada turns, before the meeting answers; the meeting's answer to an earlier turn
    // still on its way sets the box to that turn's page when it comes. A turn is done once Bob is on the
    // page and the meeting has told Ada so too.
    const auto onPage = [&](int32_t lPage) {
        return Bob->Engine->GetSharePage(dn) == lPage &&
               DataModuleConference()->GetConference().GetSharePage(dn) == lPage &&
               menus.ComboBoxPage->GetItemIndex() == lPage - 1;
    };
    key(*menus.ComboBoxPage, vkUp);
    ASSERT_TRUE(PaintUntil([&] { return onPage(1); }));
    menus.InitializePopupMenu();
    key(*menus.GetPoupupComboBoxPage(), vkDown);
    ASSERT_TRUE(PaintUntil([&] { return onPage(2); }));

    // The wheel over the page box turns the pages too: up to the previous one, down to the next.
    const TPointF pageBox = menus.ComboBoxPage->GetAbsoluteRect().CenterPoint();
    Form->MouseMove({}, pageBox.X, pageBox.Y);
    for (const auto& [delta, page] : {std::pair{120, 1}, {-120, 2}}) {
        bool handled = false;
        Form->MouseWheel({}, delta, handled);
        ASSERT_TRUE(PaintUntil([&, page = page] { return onPage(page); })) << delta;
    }
    EXPECT_EQ(menus.ComboBoxPage->GetSelected()->GetText(), u" Page 2 of 2");

    // The open list shows each page's thumbnail: the first one's red square at its top left, the second's blue.
    Click(*menus.ComboBoxPage);
    ASSERT_TRUE(menus.ComboBoxPage->GetDroppedDown());
    TCustomPopupForm* list = menus.ComboBoxPage->GetPopup()->GetPopupForm();
    ASSERT_NE(list, nullptr);
    const std::unique_ptr<TBitmap> open = list->MakeScreenshot(1);
    open->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-page-list.png")));
    for (const auto& [index, colour] : {std::pair{0, vxtest::cRed}, {1, vxtest::cBlue}}) {
        const TPointF at = menus.ComboBoxPage->GetListItem(index)->LocalToAbsolute({12, 12});
        const uint32_t c = uint32_t(open->GetPixel(int(at.X), int(at.Y)));
        EXPECT_EQ((vxtest::TPixel{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)}), colour)
            << "page " << index + 1;
    }
    Click(*menus.ComboBoxPage);
    ASSERT_FALSE(menus.ComboBoxPage->GetDroppedDown());

    // Keys reach the share while its picture has the focus, as the window gets them from the platform: Left goes
    // back a page. A Tab is the window's own (the share claims it only under remote control): it takes the focus
    // away, and a Right after it pages nothing.
    Click(*doc.PaintBoxShare);
    ASSERT_TRUE(doc.PaintBoxShare->GetIsFocused());
    PressKey(vkLeft);
    ASSERT_TRUE(PaintUntil([&] { return onPage(1); }));
    PressKey(vkTab);
    EXPECT_FALSE(doc.PaintBoxShare->GetIsFocused());
    PressKey(vkRight);
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(menus.ComboBoxPage->GetItemIndex(), 0);
    EXPECT_EQ(Bob->Engine->GetSharePage(dn), 1);

    // A click on a share's tab tells the meeting once, a click on the welcome tab at every click.
    const String boardDN = board.GetShareDN();
    const int boardShows = ShowsSent(boardDN), welcomeShows = ShowsSent(cWelcomePageDN);
    Click(*board.GetTabItem());
    ASSERT_TRUE(WaitFor([&] { return ShowsSent(boardDN) == boardShows + 1; }));
    Click(*board.GetTabItem());
    Click(*Form->TabItemWelcome);
    Click(*Form->TabItemWelcome);
    ASSERT_TRUE(WaitFor([&] { return ShowsSent(cWelcomePageDN) == welcomeShows + 2; }));
    EXPECT_EQ(ShowsSent(boardDN), boardShows + 1);
    Click(*doc.GetTabItem());
    ASSERT_TRUE(PaintUntil([&] { return ShareLogic()->GetShares()->GetActiveShareDN() == dn; }));

    // Bob stops the document, the active and last tab: the whiteboard's tab before it takes over. Then he
    // stops the whiteboard, the only tab left: the welcome tab, and the welcome page goes out.
    // The tab goes first and the next one takes over after it: both are waited for.
    Bob->Logic->StopShare(dn, false, csaNone);
    ASSERT_TRUE(PaintUntil([&] { return tabs.GetTabCount() == 2 && tabs.GetActiveTab() == board.GetTabItem(); }));
    EXPECT_EQ(Form->GetActiveSharePage(), board.GetTabItem());
    EXPECT_EQ(ShareLogic()->GetShares()->GetActiveShareDN(), boardDN);
    Bob->Logic->StopShare(boardDN, false, csaNone);
    ASSERT_TRUE(PaintUntil([&] { return tabs.GetTabCount() == 1; }));
    EXPECT_EQ(tabs.GetActiveTab(), Form->TabItemWelcome);
    EXPECT_EQ(ShareLogic()->GetShares()->GetActiveShareDN(), cWelcomePageDN);
    EXPECT_TRUE(WaitFor([&] { return ShowsSent(cWelcomePageDN) == welcomeShows + 3; })) << ShowsSent(cWelcomePageDN);

    // Every time: a new whiteboard, stopped again, sends the welcome page again.
    Bob->Logic->ShareWhiteboard(640, 480);
    ASSERT_TRUE(PaintUntil([&] { return tabs.GetTabCount() == 2 && ShareTab(1) != nullptr; }));
    // Ada's tab may come before Bob's own list has the share, and his list may still hold the one he stopped.
    const String again = ShareTab(1)->GetShareDN();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<String> dns = Bob->Logic->GetDNs();
        return std::find(dns.begin(), dns.end(), again) != dns.end();
    }));
    Bob->Logic->StopShare(again, false, csaNone);
    ASSERT_TRUE(PaintUntil([&] { return tabs.GetTabCount() == 1; }));
    EXPECT_EQ(tabs.GetActiveTab(), Form->TabItemWelcome);
    EXPECT_TRUE(WaitFor([&] { return ShowsSent(cWelcomePageDN) == welcomeShows + 4; })) << ShowsSent(cWelcomePageDN);
}

// Ada shares her screen (a private X server's) with the Share menu's desktop command: her own tab shows the
// explanation for the presenter instead of the picture, while Bob gets the share. A second desktop share is
// refused with the notice that one runs, and asks nothing.
TEST_F(ShareViewerMeeting, TheOwnDesktopShareShowsTheNoLoopbackPageAndASecondOneIsRefusedWithTheNotice) {
    VX_REQUIRE_PROGRAM("Xvfb");
    OpenWindows();
    // After the window: the program's watchers of its own display are not to follow this one.
    Display = std::make_unique<vxtest::XDisplay>(Dir);
    ASSERT_TRUE(Display->Start("640x480x24")) << Display->Log();
    ASSERT_TRUE(WaitFor([] { return AttendeeLogic()->IsMyUserLevelHost(); }));
    // The live-share options were confirmed for good before (their dialog is not asked here).
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    // The explanation names the stop key as the user reads it, whatever the text it is stored under.
    GetHXSettings()->GetHotKeyStopSharing().SetValue(u"ctrl+SHIFT+4");
    // The command first shows what will be shared: on this one-monitor display the desktop share window
    // without a monitor choice, answered with its Share button.
    String asked;
    int askedHeight = 0;
    bool askedChoice = true;
    TTimer answer;
    answer.SetInterval(20);
    answer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* d = dynamic_cast<TFormSelectMonitor*>(Screen->GetForm(i)); d && d->GetVisible()) {
                answer.SetEnabled(false);
                asked = d->GetCaption();
                askedHeight = d->GetClientHeight();
                askedChoice = d->LabelInstruction->GetVisible() || d->Footer->CheckBoxDoNotShow->GetVisible();
                // A click on the dialog's own window.
                const TRectF r = d->Footer->ButtonOK->GetAbsoluteRect();
                const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
                d->MouseMove({}, x, y);
                d->MouseDown(mbLeft, {ssLeft}, x, y);
                d->MouseUp(mbLeft, {}, x, y);
                return;
            }
    };
    ChooseFromSharePopup(&TFramePopupShare::ButtonDesktop);
    EXPECT_EQ(asked, u"Share Desktop");
    EXPECT_EQ(askedHeight, 382);
    EXPECT_FALSE(askedChoice) << "no instruction and no entire-desktop box for one monitor";
    ASSERT_TRUE(PaintUntil([&] { return ShareTab(1) != nullptr && ShareTab(1)->IsLaidOut(); }));
    // Sharing the whole desktop keeps the meeting window out of it: minimised until the share ends.
    EXPECT_EQ(Form->GetWindowState(), wsMinimized);
    TFormShare& own = *ShareTab(1);
    EXPECT_TRUE(ShareLogic()->IsLiveShareOwner(own.GetShareDN()));
    ASSERT_TRUE(PaintUntil([&] { return own.PageNoLoopback->GetVisible(); }));
    EXPECT_FALSE(own.PageShare->GetVisible());
    EXPECT_NE(own.LabelNoLoopback->GetText().find(u"This screen is blank for the presenter (you)."), String::npos);
    EXPECT_NE(own.LabelNoLoopback->GetText().find(u"[Shift+Ctrl+4]"), String::npos);
    EXPECT_EQ(own.GetCurrentPage(), pgShare);
    ASSERT_TRUE(WaitFor([&] { return Bob->Logic->GetDNs().size() == 1; }));
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-no-loopback.png")));
    // The owner's zoom is kept and asks the engine for nothing: its picture stays as it was.
    const String dn = own.GetShareDN();
    Click(*own.GetFrameShareMenus()->ImageCheckboxFitOriginal);
    Click(*own.GetFrameShareMenus()->ButtonZoomBig);
    EXPECT_EQ(own.GetZoom(), 125);
    EXPECT_EQ(AdaShares().GetResampleWidth(dn), 640) << "the engine was asked for nothing";
    EXPECT_EQ(GetHXSettings()->GetShareZoom(shDesktop), 125);

    // Bob asks to control the share: Ada's window asks her, and her answer goes to the meeting. Denied first:
    // once he controls the share, his asking again asks her nothing.
    constexpr uint16_t cShareAllowControl = 1341, cShareDenyControl = 1342;
    for (const auto& [caption, command] :
         {std::pair{u"Deny control", cShareDenyControl}, std::pair{u"Allow control", cShareAllowControl}}) {
        const int before = SentByAda(command);
        Bob->Engine->SetShareRequestControl(dn);
        ASSERT_TRUE(Answer(caption)) << UTF8Encode(caption);
        EXPECT_TRUE(WaitFor([&, command = command] { return SentByAda(command) == before + 1; }))
            << UTF8Encode(caption);
        Look()->SaveToFile(UTF8Decode(fmxtest::Artefact("share-viewer-control-answered.png")));
    }

    // Bob asks to control Ada's computer: her answer goes to the meeting when the question goes.
    constexpr uint16_t cAllowRemotePC = 1010, cDenyRemotePC = 1011;
    const String adaDN = DataModuleConference()->GetConference().GetDN();
    for (const auto& [caption, command] :
         {std::pair{u"Allow control", cAllowRemotePC}, std::pair{u"Deny control", cDenyRemotePC}}) {
        const int before = SentByAda(command);
        Bob->Engine->SetUserRequestRemotePC(adaDN);
        ASSERT_TRUE(Answer(caption)) << UTF8Encode(caption);
        EXPECT_TRUE(WaitFor([&, command = command] { return SentByAda(command) == before + 1; }))
            << UTF8Encode(caption);
    }

    // Text that comes with the share goes to the clipboard once: the same text in other letter case is no new
    // text.
    own.SetClipboardText(u"Shared line");
    EXPECT_EQ(GetClipboardText(), u"Shared line");
    own.SetClipboardText(u"SHARED LINE");
    EXPECT_EQ(GetClipboardText(), u"Shared line");

    ChooseFromSharePopup(&TFramePopupShare::ButtonDesktop);
    EXPECT_EQ(Form->GetNotificationMessage()->GetMessageType(), 17);
    EXPECT_EQ(Form->TabControlSliderShare->GetTabCount(), 2);

    // The tab's close button asks first: "Cancel" stops nothing and stores nothing; "Stop Sharing" with the
    // box ticked stops the share and asks no more from then on.
    GetHXSettings()->GetStopShareVerification().SetValue(false);
    TvxClosableTabItem& tab = *own.GetTabItem();
    const auto clickClose = [&] {
        Look();
        const TRectF r = tab.GetAbsoluteRect();
        const float x = r.Right - tab.GetCloseButtonWidth() / 2, y = r.Top + r.Height() / 2;
        Form->MouseMove({}, x, y);
        Form->MouseDown(mbLeft, {ssLeft}, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    };
    ASSERT_GT(tab.GetCloseButtonWidth(), 0) << "the owner's tab has its close button";
    Form->Answer = 101;
    clickClose();
    ASSERT_EQ(Form->Questions.size(), 1u);
    EXPECT_EQ(Form->Questions[0], u"Stop Sharing|Are you sure you want to stop sharing?\r\nDesktop:Ada|Don't ask this "
                                  u"again|ticked|Stop Sharing,Cancel");
    EXPECT_FALSE(GetHXSettings()->GetStopShareVerification().GetValue());
    ProcessMessages();
    EXPECT_EQ(Form->TabControlSliderShare->GetTabCount(), 2);
    EXPECT_EQ(ShareLogic()->GetDNs().size(), 1u);
    Form->Answer = 100;
    clickClose();
    ASSERT_TRUE(PaintUntil([&] { return Form->TabControlSliderShare->GetTabCount() == 1; }));
    EXPECT_EQ(Form->Questions.size(), 2u);
    EXPECT_TRUE(GetHXSettings()->GetStopShareVerification().GetValue());
    EXPECT_TRUE(WaitFor([&] { return Bob->Logic->GetDNs().empty(); }));
    EXPECT_TRUE(WaitFor([&] { return Form->GetWindowState() == wsNormal; })) << "the window is back";
}

// Ada shares another program's window (chosen here through the logic: the chooser of running programs is not
// built). Her "Stay on Top" asks the window manager to keep that window above the others, and clearing it, or
// closing the share, lets it go again.
TEST_F(ShareViewerMeeting, TheOwnApplicationShareKeepsItsWindowOnTopWhileStayOnTopIsTicked) {
    for (const char* program : {"Xvfb", "openbox", "xlogo", "xprop"})
        VX_REQUIRE_PROGRAM(program);
    OpenWindows();
    Display = std::make_unique<vxtest::XDisplay>(Dir);
    ASSERT_TRUE(Display->Start("640x480x24")) << Display->Log();
    ASSERT_TRUE(Display->StartWindowManager());
    ASSERT_TRUE(WaitFor([] { return AttendeeLogic()->IsMyUserLevelHost(); }));
    GetHXSettings()->GetShareLiveOptionsVerification().SetValue(true);
    vxtest::ChildProcess logo;
    ASSERT_TRUE(logo.Start({vxtest::FindProgram("xlogo"), "-geometry", "200x150+40+40"}, Dir.File("xlogo.out")));
    TvxConference& engine = DataModuleConference()->GetConference();
    int32_t index = -1;
    ASSERT_TRUE(WaitFor([&] {
        for (int32_t i = 0, n = engine.GetRunningApplications(); i < n; ++i)
            if (engine.GetRunningApplicationCaption(i) == u"xlogo") index = i;
        return index >= 0;
    }));
    const std::string id = std::to_string(engine.GetRunningApplicationHandle(index));
    const auto above = [&] {
        std::string out;
        return vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", id, "_NET_WM_STATE"}, &out, 20000) == 0 &&
               out.find("_NET_WM_STATE_ABOVE") != std::string::npos;
    };
    ShareLogic()->ShareApplication(NewCompactGuidString(), u"Application:xlogo", index, true);
    ASSERT_TRUE(PaintUntil([&] { return ShareTab(1) != nullptr && ShareTab(1)->IsLaidOut(); }));
    TFormShare& own = *ShareTab(1);
    TvxImageCheckbox& stayOnTop = *own.GetFrameShareMenus()->ImageCheckboxStayOnTop;
    ASSERT_TRUE(stayOnTop.ParentedVisible()) << "an application share offers it";
    EXPECT_FALSE(above());

    Click(stayOnTop);
    EXPECT_TRUE(stayOnTop.GetIsChecked());
    EXPECT_TRUE(WaitFor(above));
    Click(stayOnTop);
    EXPECT_FALSE(stayOnTop.GetIsChecked());
    EXPECT_TRUE(WaitFor([&] { return !above(); }));
    // Ticked again, then the share ends: the window gets back the state it had before.
    Click(stayOnTop);
    ASSERT_TRUE(WaitFor(above));
    ShareLogic()->StopShare(own.GetShareDN(), false, csaNone);
    ASSERT_TRUE(PaintUntil([&] { return Form->TabControlSliderShare->GetTabCount() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return !above(); }));
    logo.Stop();
}

// Bob lets Ada control his shared desktop. While her picture has the focus, her keys go to his screen, and the
// Tab key with them: it stays out of her window's focus order. Without control it moves the focus as usual.
TEST_F(ShareViewerMeeting, KeysOfTheControlledScreensPictureGoToTheShareAndSoDoesTab) {
    VX_REQUIRE_PROGRAM("Xvfb");
    OpenWindows();
    Display = std::make_unique<vxtest::XDisplay>(Dir);
    ASSERT_TRUE(Display->Start("640x480x24")) << Display->Log();
    TLiveShares bobsScreens(*Bob->Engine);
    const String dn = u"{B0B5-DESKTOP}";
    ASSERT_TRUE(bobsScreens.Add(dn, u"Desktop:Bob", shDesktop, 0, u"", -1, fwsNormal, false, true));
    ASSERT_TRUE(PaintUntil([&] { return ShareTab(1) != nullptr && ShareTab(1)->IsLaidOut(); }));
    TFormShare& bobs = *ShareTab(1);
    ASSERT_EQ(bobs.GetShareDN(), dn);
    constexpr uint16_t cShareKeyDown = 1313;

    Click(*bobs.PaintBoxShare);
    ASSERT_TRUE(bobs.PaintBoxShare->GetIsFocused());
    ASSERT_FALSE(bobs.IsHandleTab());
    const int before = SentByAda(cShareKeyDown);
    PressKey('A');
    PressKey(vkTab);
    EXPECT_FALSE(bobs.PaintBoxShare->GetIsFocused()) << "without control the Tab moves the focus";
    ASSERT_TRUE(RunQueued());
    EXPECT_EQ(SentByAda(cShareKeyDown), before) << "no key goes to a screen Ada does not control";

    Bob->Engine->SetShareAllowControl(dn, DataModuleConference()->GetConference().GetDN());
    ASSERT_TRUE(WaitFor([&] { return ShareLogic()->IsOnRemoteControl(dn); }));
    Click(*bobs.PaintBoxShare);
    ASSERT_TRUE(bobs.IsHandleTab());
    PressKey('A');
    PressKey(vkTab);
    EXPECT_TRUE(bobs.PaintBoxShare->GetIsFocused()) << "the share keeps the Tab";
    EXPECT_TRUE(WaitFor([&] { return SentByAda(cShareKeyDown) == before + 2; })) << "A and Tab reach Bob's screen";
    // Text Ada copies goes to his screen while the picture has the focus.
    constexpr uint16_t cShareClipboard = 1336;
    const int clips = SentByAda(cShareClipboard);
    const String saved = GetClipboardText();
    SetClipboardText(u"copied by Ada");
    EXPECT_TRUE(WaitFor([&] { return SentByAda(cShareClipboard) == clips + 1; }));
    Bob->Logic->StopShare(dn, false, csaNone);
    EXPECT_TRUE(PaintUntil([&] { return Form->TabControlSliderShare->GetTabCount() == 1; }));
    SetClipboardText(saved);
}

} // namespace
