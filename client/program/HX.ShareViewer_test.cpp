// The share viewer's annotation, saving, printing and live-share options on a private X display, driven by
// xdotool as a user drives them: Ada's main window beside Bob, an engine of the meeting with its own share
// logic. Bob shares documents and whiteboards; Ada annotates them through the annotation tool window, saves
// and prints them; her own desktop share starts without the live-share options (none applies here), and its frame's
// menus give Bob control and set the quality, and its tool bar annotates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareEvents.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Share.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.LiveShareFrame.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Form.ShareLiveOptions.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxCommon.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "conference/vxDocumentTestPdf.h"
#include "controls/FMX.vxColors.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/FMX.vxAnnotationOverlay.h"
#include "share/annotation/FMX.vxAnnotationPointer.h"
#include "share/annotation/vxAnnotationCommands.h"
#include "share/annotation/vxAnnotator.h"
#include "share/live/vxLiveShares.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgio-2.0.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"2400x1000x24"};
    return display;
}

const String cBob = u"bob";

// A press at one point of the control, moves in steps to another, and the release there.
void Drag(TControl& lControl, TPointF lFrom, TPointF lTo) {
    PointAt(lControl, &lFrom);
    Tool("xdotool", {"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) {
        const TPointF at{lFrom.X + (lTo.X - lFrom.X) * float(i) / 5, lFrom.Y + (lTo.Y - lFrom.Y) * float(i) / 5};
        PointAt(lControl, &at);
    }
    Tool("xdotool", {"mouseup", "1"});
}

// No other window of the program lies over the control's centre (the notices of the meeting's start go by
// themselves).
bool Uncovered(TControl& lControl) {
    TCommonCustomForm* own = FormOfObject(&lControl);
    const TPointF c = lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2});
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i) {
        TCommonCustomForm* f = Screen->GetForm(i);
        if (f == own || !f->GetVisible()) continue;
        if (c.X >= f->GetLeft() && c.X < f->GetLeft() + f->GetWidth() && c.Y >= f->GetTop() &&
            c.Y < f->GetTop() + f->GetHeight())
            return false;
    }
    return true;
}

// The index of the running application with that caption in the engine's list, once it shows there; -1 when
// it does not.
int32_t RunningApplication(TvxConference& lEngine, const String& lCaption) {
    int32_t index = -1;
    RunUntil(
        [&] {
            for (int32_t i = 0, n = lEngine.GetRunningApplications(); i < n; ++i)
                if (lEngine.GetRunningApplicationCaption(i) == lCaption) index = i;
            return index >= 0;
        },
        cWaitMs);
    return index;
}

// Bob: an engine of the meeting with the share logic and recording views, and annotators of his own.
struct TBob {
    TBob() {
        Engine->SetDN(cBob);
        Engine->SetCN(u"Bob");
        Engine->GetShares().SetAnnotatorMaker(AnnotatorMaker());
        Events.Bind();
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
    }
    // Out of the meeting before the logic goes: what the sessions still hand to the main thread finds the
    // logic there.
    ~TBob() {
        Engine->Disconnect(true);
        RunUntil([&] { return !Engine->Connected(tcpData); }, cWaitMs);
        // The engine may still report while it goes: its share events find no logic then.
        TvxConference& e = *Engine;
        e.OnShareAdd = nullptr;
        e.OnShareDelete = nullptr;
        e.OnShareShow = nullptr;
        e.OnSharePaint = nullptr;
        e.OnShareBeginControlled = nullptr;
        e.OnShareEndControlled = nullptr;
        e.OnShareStopControl = nullptr;
        e.OnShareLivePointerPosition = nullptr;
        e.OnShareLiveOptionsChanged = nullptr;
        e.OnShareLiveDisableWallpaper = nullptr;
        e.OnShareLiveEnableAudio = nullptr;
        e.OnShareLiveStopWithConfirmation = nullptr;
        e.OnShareLiveRunningApplicationReady = nullptr;
        e.OnShareLiveSaveRequest = nullptr;
        e.OnShareClipboard = nullptr;
        e.OnShareLiveSnapshot = nullptr;
        e.OnShareLiveSave = nullptr;
        e.OnDocumentDownloadProgress = nullptr;
        e.OnDocumentDownloadEnd = nullptr;
        e.OnShareMediaAdd = nullptr;
        e.OnShareMediaDelete = nullptr;
        e.OnShareMediaShow = nullptr;
        e.OnShareMediaVolume = nullptr;
        e.OnShareMediaSetup = nullptr;
        Logic.reset();
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TFakeViews Views;
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    THXShareEvents Events{Engine.get(), Logic.get()};
    bool Connected = false, Entered = false;
};

// Three A4 pages, each with a square of its own colour at the top left.
const std::vector<std::string> cThreePages = {
    "%%MediaBox 0 0 595 842\n1 0 0 rg 0 742 100 100 re f\n",
    "%%MediaBox 0 0 595 842\n0 0 1 rg 0 742 100 100 re f\n",
    "%%MediaBox 0 0 595 842\n0 1 0 rg 0 742 100 100 re f\n",
};

struct ShareViewerProgram : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import", "mutool"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
    }
    void TearDown() override {
        Bob.reset();
        EXPECT_TRUE(Meeting.Close(cWaitMs));
    }
    // Ada's window in the meeting with annotation, saving and printing on, and Bob in it.
    void Open() {
        ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& m) { m.Hosts.push_back(cBob); }));
        PlainPort = Meeting.Server.AddPort(TvxMeetingServer::pmPlain);
        ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
        TFormMain& f = *Meeting.Main;
        f.SetWindowState(wsNormal);
        // Wide enough for a document's whole tool bar.
        f.SetBounds(0, 0, 2400, 960);
        ASSERT_TRUE(
            RunUntil([&] { return ShownAtSize(f, 2400, 960) && f.ButtonSideMenu->ParentedVisible(); }, cWaitMs));
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonSideMenu)});
        for (const char16_t* feature : {u"FeatureAnnotate", u"FeatureSaveShare", u"FeaturePrintShare"})
            Meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(feature, true);
        GetHXSettings()->GetShareStoreMode().SetValue(0);
        Bob = std::make_unique<TBob>();
        Bob->Engine->Connect(u"127.0.0.1", PlainPort, false, false);
        ASSERT_TRUE(RunUntil([&] { return Bob->Connected; }, cWaitMs));
        Bob->Engine->Open(u"m1");
        ASSERT_TRUE(RunUntil([&] { return Bob->Entered; }, cWaitMs));
        Bob->Engine->GetData().GetMeetingSettings().SetSettingValue(u"FeatureShareDocument", true);
    }
    // The window of Bob's share once it shows its picture.
    TFormShare* ShareShown(size_t lShares) {
        TFormShare* found = nullptr;
        RunUntil(
            [&] {
                TvxTabControlSlider& tabs = *Meeting.Main->TabControlSliderShare;
                if (size_t(tabs.GetTabCount()) < lShares + 1) return false;
                found = dynamic_cast<TFormShare*>(tabs.GetTab(int(lShares))->GetTagObject());
                return found && found->IsLaidOut() && found->PageShare->GetVisible() &&
                       Meeting.Engine().GetShares().GetResampleWidth(found->GetShareDN()) > 0 &&
                       found->GetFrameShareMenus()->ImageCheckboxAnnotation->ParentedVisible();
            },
            cWaitMs);
        return found;
    }
    String ShareDocument(const std::string& lName) {
        vxtest::MakePdf(Dir, cThreePages, lName);
        Bob->Logic->ShareFiles(UTF8Decode(Dir.File(lName)));
        String dn;
        RunUntil([&] { return !Bob->Logic->GetDNs().empty() && !(dn = Bob->Logic->GetDNs().back()).empty(); }, cWaitMs);
        return dn;
    }
    // Bob's document in Ada's window, zoomed in from its tool bar until the picture is taller than its view;
    // null when it does not get there.
    TFormShare* ZoomedDocument(const std::string& lName, String& lDN) {
        lDN = ShareDocument(lName);
        TFormShare* share = ShareShown(1);
        if (!share) return nullptr;
        TFrameShareMenus& m = *share->GetFrameShareMenus();
        ClickControl(*m.ImageCheckboxFitOriginal);
        for (int i = 0; i < 3; ++i)
            ClickControl(*m.ButtonZoomBig);
        const bool taller = RunUntil(
            [&] {
                return Meeting.Engine().GetShares().GetResampleHeight(lDN) >
                           int32_t(share->ScrollBoxShare->GetHeight()) &&
                       share->PaintBoxShare->GetHeight() > share->ScrollBoxShare->GetHeight();
            },
            cWaitMs);
        return taller ? share : nullptr;
    }
    // Ada ticks the annotation box, takes the pen in the tool window and draws a stroke over the picture
    // from its middle to the right, clear of the tool window at its top left.
    void DrawStroke(TSteps& lSteps, TFormShare& lShare) {
        TFrameShareMenus& m = *lShare.GetFrameShareMenus();
        lSteps.Then(
            "the annotation box uncovered", [&m] { return Uncovered(*m.ImageCheckboxAnnotation); },
            [&m] { ClickControl(*m.ImageCheckboxAnnotation); });
        lSteps.Then(
            "the tool window",
            [] { return TFormShare::GetAnnotationTool() && OnScreen(TFormShare::GetAnnotationTool()); },
            [] { ClickControl(*TFormShare::GetAnnotationTool()->ButtonPen); });
        lSteps.Then(
            "the pen", [&lShare] { return lShare.PaintBoxAnnotator->GetVisible(); },
            [&lShare] {
                const float w = lShare.PaintBoxAnnotator->GetWidth(), h = lShare.PaintBoxAnnotator->GetHeight();
                Drag(*lShare.PaintBoxAnnotator, {w / 2, h / 2}, {w * 0.7f, h * 0.6f});
            });
    }

    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::TempDir Dir;
    vxtest::TMeetingWindow Meeting;
    int PlainPort = 0;
    std::unique_ptr<TBob> Bob;
};

IvxShareAnnotator* BobsAnnotator(TBob& lBob, const String& lDN) {
    return lBob.Engine->GetShares().GetAnnotator(lDN);
}

} // namespace

// Ada draws on Bob's document through the tool window: Bob's annotator gets the stroke. The tool window,
// dragged by its header, reopens where it was left, also after it was closed and made again; a second share
// window takes the one tool window over.
TEST_F(ShareViewerProgram, AStrokeDrawnThroughTheToolWindowReachesTheSharersAnnotator) {
    Open();
    const String dn = ShareDocument("three.pdf");
    TFormShare* share = ShareShown(1);
    ASSERT_NE(share, nullptr);
    TSteps steps;
    DrawStroke(steps, *share);
    steps.Then("Bob has the stroke", [&] {
        IvxShareAnnotator* a = BobsAnnotator(*Bob, dn);
        return a && a->HasAnnotations(0);
    });
    TPointF dragged;
    steps.Then(
        "drawn", [] { return true; },
        [&] {
            Screenshot("share-annotation-stroke.png");
            TFormAnnotationTool& tool = *TFormShare::GetAnnotationTool();
            const float w = tool.RectangleHeader->GetWidth();
            Drag(*tool.RectangleHeader, {w / 2, 10}, {w / 2 + 150, 90});
        });
    steps.Then(
        "dragged", [&] { return share->GetAnnotationPoint().X < 2147483647.0f; },
        [&] {
            dragged = share->GetAnnotationPoint();
            ClickControl(*share->GetFrameShareMenus()->ImageCheckboxAnnotation);
        });
    steps.Then(
        "closed", [] { return TFormShare::GetAnnotationTool() == nullptr; },
        [&] {
            // Away from the first click's point: two quick clicks at one point are a double click.
            TvxImageCheckbox& box = *share->GetFrameShareMenus()->ImageCheckboxAnnotation;
            const TPointF at{box.GetWidth() / 4, box.GetHeight() / 2};
            ClickControl(box, &at);
        });
    steps.Then(
        "made again", [] { return TFormShare::GetAnnotationTool() && OnScreen(TFormShare::GetAnnotationTool()); },
        [&] { Screenshot("share-annotation-tool-moved.png"); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    TFormAnnotationTool& tool = *TFormShare::GetAnnotationTool();
    EXPECT_EQ(tool.GetLeft(), int(dragged.X));
    EXPECT_EQ(tool.GetTop(), int(dragged.Y));
    EXPECT_EQ(dynamic_cast<IvxShareAnnotator*>(tool.GetAnnotator()),
              Meeting.Engine().GetShares().GetAnnotator(share->GetShareDN()));

    // A second document: its window shows the tool window, which now works on the second share's annotator.
    const String second = ShareDocument("second.pdf");
    TFormShare* other = ShareShown(2);
    ASSERT_NE(other, nullptr);
    TSteps more;
    more.Then(
        "the annotation box uncovered",
        [&] { return Uncovered(*other->GetFrameShareMenus()->ImageCheckboxAnnotation); },
        [&] { ClickControl(*other->GetFrameShareMenus()->ImageCheckboxAnnotation); });
    more.Then("taken over", [&] {
        TFormAnnotationTool* t = TFormShare::GetAnnotationTool();
        return t && OnScreen(t) && TFormShare::GetAnnotationToolOwner() == other &&
               dynamic_cast<IvxShareAnnotator*>(t->GetAnnotator()) ==
                   Meeting.Engine().GetShares().GetAnnotator(other->GetShareDN());
    });
    ASSERT_TRUE(more.Run()) << more.Failure();
}

// The annotation tool window belongs to the share's page: a click on the Welcome tab closes it, a click on the
// share's tab brings it back.
TEST_F(ShareViewerProgram, TheAnnotationToolWindowClosesForTheWelcomePageAndReturnsWithTheSharesTab) {
    Open();
    ShareDocument("three.pdf");
    TFormShare* share = ShareShown(1);
    ASSERT_NE(share, nullptr);
    TFormMain& f = *Meeting.Main;
    TvxImageCheckbox& box = *share->GetFrameShareMenus()->ImageCheckboxAnnotation;
    TSteps steps;
    steps.Then(
        "the annotation box uncovered", [&] { return Uncovered(box); }, [&] { ClickControl(box); });
    steps.Then(
        "the tool window", [] { return TFormShare::GetAnnotationTool() && OnScreen(TFormShare::GetAnnotationTool()); },
        [&] { ClickControl(*f.TabItemWelcome); });
    steps.Then(
        "closed on the welcome page",
        [&] {
            return TFormShare::GetAnnotationTool() == nullptr &&
                   f.TabControlSliderShare->GetActiveTab() == f.TabItemWelcome;
        },
        [&] {
            Screenshot("share-annotation-welcome.png");
            ClickControl(*share->GetTabItem());
        });
    steps.Then("back with the share",
               [] { return TFormShare::GetAnnotationTool() && OnScreen(TFormShare::GetAnnotationTool()); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_TRUE(box.GetIsChecked());
}

// Ada picks the pen's outline colour in the tool window's Style settings, as a user does: the Style button, the
// colour box, a swatch of its palette. Her next stroke reaches Bob in that colour.
TEST_F(ShareViewerProgram, TheStyleSettingsColourReachesTheSharerWithTheNextStroke) {
    Open();
    const String dn = ShareDocument("styles.pdf");
    TFormShare* share = ShareShown(1);
    ASSERT_NE(share, nullptr);
    TFrameShareMenus& m = *share->GetFrameShareMenus();
    const auto tool = [] { return TFormShare::GetAnnotationTool(); };
    constexpr TAlphaColor cRed = 0xFFFF0000;
    TSteps steps;
    steps.Then(
        "the annotation box uncovered", [&m] { return Uncovered(*m.ImageCheckboxAnnotation); },
        [&m] { ClickControl(*m.ImageCheckboxAnnotation); });
    steps.Then(
        "the tool window", [&] { return tool() && OnScreen(tool()); }, [&] { ClickControl(*tool()->ButtonPen); });
    steps.Then(
        "the pen", [&] { return share->PaintBoxAnnotator->GetVisible() && tool()->ButtonChangeStyle->GetEnabled(); },
        [&] { ClickControl(*tool()->ButtonChangeStyle); });
    steps.Then(
        "the outline settings",
        [&] {
            TPopup& p = *tool()->PopupStyle;
            return p.GetIsOpen() && OnScreen(p.GetPopupForm()) && tool()->FrameStrokeSettings->ParentedVisible() &&
                   !tool()->FrameFillSetting->ParentedVisible();
        },
        [&] {
            Screenshot("share-annotation-style.png");
            ClickControl(*tool()->FrameStrokeSettings->ComboColorBoxStrokeColor);
        });
    steps.Then(
        "the palette",
        [&] {
            TvxComboColorBox& box = *tool()->FrameStrokeSettings->ComboColorBoxStrokeColor;
            return box.GetDroppedDown() && OnScreen(box.GetPopup().GetPopupForm());
        },
        [&] {
            Screenshot("share-annotation-style-palette.png");
            TvxComboColorBox& box = *tool()->FrameStrokeSettings->ComboColorBoxStrokeColor;
            const auto at = std::find(cColorPalette.begin(), cColorPalette.end(), cRed);
            ClickControl(box.GetSwatch(int(at - cColorPalette.begin())));
        });
    steps.Then(
        "red chosen",
        [&] {
            const PvxAnnotationPen pen = tool()->GetAnnotator()->CurrentLineStyle();
            return tool()->FrameStrokeSettings->GetStrokeColor() == cRed && pen && pen->GetColor() == cRed;
        },
        // The Style button again closes the settings (and does not open them anew).
        [&] { ClickControl(*tool()->ButtonChangeStyle); });
    steps.Then(
        "closed, still red",
        [&] {
            const PvxAnnotationPen pen = tool()->GetAnnotator()->CurrentLineStyle();
            return !tool()->PopupStyle->GetIsOpen() && pen && pen->GetColor() == cRed;
        },
        [&] {
            const float w = share->PaintBoxAnnotator->GetWidth(), h = share->PaintBoxAnnotator->GetHeight();
            Drag(*share->PaintBoxAnnotator, {w / 2, h / 2}, {w * 0.7f, h * 0.6f});
        });
    TAlphaColor got = 0;
    steps.Then("Bob has a red stroke", [&] {
        auto* a = dynamic_cast<TvxAnnotator*>(BobsAnnotator(*Bob, dn));
        if (!a || !a->HasAnnotations(0)) return false;
        const TvxAnnotationShape* stroke = a->Document().GetPage(0)->GetItem(0);
        got = stroke && stroke->LineStyle() ? stroke->LineStyle()->GetColor() : 0;
        return got == cRed && !tool()->PopupStyle->GetIsOpen();
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure() << ": " << std::hex << got << ", Ada's pen "
                             << (tool() && tool()->GetAnnotator() && tool()->GetAnnotator()->CurrentLineStyle()
                                     ? tool()->GetAnnotator()->CurrentLineStyle()->GetColor()
                                     : 0);
    Screenshot("share-annotation-red-stroke.png");
}

// Bob's pointer on Ada's screen: outside the visible part of her zoomed picture it stands on the edge of the
// view; at (-30000, -30000) while her program is minimised.
TEST_F(ShareViewerProgram, RemotePointersLeaveTheScreenWhileMinimisedAndStayOnTheViewsEdge) {
    Open();
    String dn;
    TFormShare* share = ZoomedDocument("pointer.pdf", dn);
    ASSERT_NE(share, nullptr);
    auto* annotator = dynamic_cast<TvxAnnotator*>(Meeting.Engine().GetShares().GetAnnotator(dn));
    auto* bobs = dynamic_cast<TvxAnnotator*>(BobsAnnotator(*Bob, dn));
    ASSERT_NE(annotator, nullptr);
    ASSERT_NE(bobs, nullptr);
    constexpr int32_t cBobsPointer = 7;
    bobs->SendCommand(*TvxAnnotationCommandMoveablePointer::CreateStart(cBobsPointer, 1, u"Bob"));
    // Where Ada's screen shows the hot spot of Bob's pointer, once its window is placed.
    const auto shownAt = [&](TPoint& lAt) {
        for (const TvxAnnotationPointer& p : annotator->Pointers())
            if (p.AnnotatorID == cBobsPointer && p.Sprite && p.Sprite->Placed() && p.Sprite->Form()) {
                TForm& f = *p.Sprite->Form();
                lAt = TPoint{f.GetLeft() + p.Sprite->HotSpot().X, f.GetTop() + p.Sprite->HotSpot().Y};
                return true;
            }
        return false;
    };
    const auto pointTo = [&](float lX, float lY, const std::function<bool(const TPoint&)>& lThere) {
        bobs->SendCommand(*TvxAnnotationCommandMoveablePointer::CreateMove(cBobsPointer, lX, lY));
        TPoint at;
        const bool there = RunUntil([&] { return shownAt(at) && lThere(at); }, cWaitMs);
        EXPECT_TRUE(there) << "at " << at.X << ", " << at.Y;
        return at;
    };
    const TSizeF view = share->ScrollBoxShare->GetViewportSize();
    const TPointF corner = share->ScrollBoxShare->LocalToScreen({view.Width, view.Height});
    const TPointF viewOrigin = share->ScrollBoxShare->LocalToScreen({0, 0});
    // Near the far corner, beyond the view: on its bottom edge.
    pointTo(4000, 4000, [&](const TPoint& p) {
        return p.X >= int32_t(std::floor(viewOrigin.X)) && p.X <= int32_t(std::ceil(corner.X)) &&
               p.Y == int32_t(std::ceil(corner.Y));
    });
    const TPointF origin = share->PaintBoxShare->LocalToScreen({0, 0});
    pointTo(10, 10, [&](const TPoint& p) { return std::abs(p.X - origin.X) <= 3 && std::abs(p.Y - origin.Y) <= 3; });

    // The program's main form, as the program body makes it.
    Application->SetMainForm(Meeting.Main.get());
    Tool("xdotool", {"windowminimize", "--sync", WindowOf(*Meeting.Main->ButtonSideMenu)});
    ASSERT_TRUE(RunUntil([] { return vxPlatform().IsMinimizedApp(); }, cWaitMs));
    for (const float v : {4000.0f, 10.0f})
        pointTo(v, v, [](const TPoint& p) { return p.X == -30000 && p.Y == -30000; });
    Meeting.Main->SetWindowState(wsNormal);
    Application->SetMainForm(nullptr);
}

// Ada's view of Bob's zoomed document takes the position of the participant she follows, and stays with him
// while the window scrolls there for the presenter; her own turn of the mouse wheel makes the position hers.
TEST_F(ShareViewerProgram, TheWheelOverTheFollowedPictureMakesTheScrollPositionTheUsersOwn) {
    Open();
    String dn;
    TFormShare* share = ZoomedDocument("scroll.pdf", dn);
    ASSERT_NE(share, nullptr);
    const auto originator = [&] {
        String who = u"(no share)";
        ShareLogic()->GetShares()->WithShare(dn, [&](TShare& s) { who = s.GetScrollOriginator(); });
        return who;
    };
    // The position of the participant followed, as the layout of the meeting hands it to the presenter.
    ShareLogic()->GetShares()->WithShare(dn, [](TShare& s) { s.SetScroll(cBob, 0.5f, 0.5f); });
    const float followedY = share->ScrollBoxShare->GetViewportPosition().Y;
    EXPECT_GT(followedY, 0);
    EXPECT_EQ(originator(), cBob);

    PointAt(*share->ScrollBoxShare);
    Tool("xdotool", {"click", "5"});
    EXPECT_TRUE(RunUntil([&] { return share->ScrollBoxShare->GetViewportPosition().Y > followedY; }, cWaitMs))
        << share->ScrollBoxShare->GetViewportPosition().Y;
    EXPECT_EQ(originator(), u"");
    Screenshot(WindowOf(*share->ScrollBoxShare), "share-scrolled-by-wheel.png");
}

namespace {

// Whether lWindow stands above lOther in the window manager's stacking order.
bool StackedAbove(uint32_t lWindow, uint32_t lOther) {
    const std::vector<uint32_t> order = XTopLevelWindows();
    const auto mine = std::find(order.begin(), order.end(), lWindow);
    const auto other = std::find(order.begin(), order.end(), lOther);
    return mine != order.end() && other != order.end() && mine > other;
}

// The colour of one pixel of the screen as "#RRGGBB".
std::string ScreenPixel(int lX, int lY) {
    const std::string out =
        Tool("import", {"-window", "root", "-crop", "1x1+" + std::to_string(lX) + "+" + std::to_string(lY), "-depth",
                        "8", "txt:-"});
    const size_t at = out.find('#', out.find('\n')); // after the header line, itself a comment
    return at == std::string::npos ? std::string() : out.substr(at, 7);
}

uint32_t XIdOf(TCommonCustomForm* lForm) {
    return lForm && lForm->GetHandle() ? uint32_t(lForm->GetHandle()->NativeId()) : 0;
}

} // namespace

// Ada shares another program's window with "Stay on Top" ticked and annotates it from her frame while Bob
// points at it. When she brings that program to the front, her frame, her annotation and Bob's pointer stay
// above its window, which the window manager keeps above the others too.
TEST_F(ShareViewerProgram, TheAnnotationAndThePointersStayAboveTheSharedWindowKeptOnTop) {
    VX_REQUIRE_PROGRAM("xlogo");
    Open();
    // The live-share options are not asked here.
    TvxXMLBoolean& verified = GetHXSettings()->GetShareLiveOptionsVerification();
    const bool wasVerified = verified.GetValue();
    verified.SetValue(true);
    vxtest::ChildProcess logo;
    ASSERT_TRUE(logo.Start({vxtest::FindProgram("xlogo"), "-geometry", "300x200+1600+520"}, Dir.File("xlogo.out")));
    TvxConference& engine = Meeting.Engine();
    const int32_t index = RunningApplication(engine, u"xlogo");
    ASSERT_GE(index, 0);
    const uint32_t shared = uint32_t(engine.GetRunningApplicationHandle(index));
    // Chosen through the logic: the chooser's list is another window's test.
    ShareLogic()->ShareApplication(NewCompactGuidString(), u"Application:xlogo", index, true);
    TFormShare* own = nullptr;
    TFormLiveShareFrame* frame = nullptr;
    TvxAnnotator* annotator = nullptr;
    uint32_t pointer = 0;
    TSteps steps;
    steps.Then(
        "the own share's tab",
        [&] {
            TvxTabControlSlider& tabs = *Meeting.Main->TabControlSliderShare;
            own = tabs.GetTabCount() == 2 ? dynamic_cast<TFormShare*>(tabs.GetTab(1)->GetTagObject()) : nullptr;
            return own && own->IsLaidOut() && own->GetFrameShareMenus()->ImageCheckboxStayOnTop->ParentedVisible() &&
                   Uncovered(*own->GetFrameShareMenus()->ImageCheckboxStayOnTop);
        },
        [&] { ClickControl(*own->GetFrameShareMenus()->ImageCheckboxStayOnTop); });
    steps.Then(
        "the shared window on top and the frame",
        [&] {
            for (int i = 0; i < Screen->GetFormCount() && !frame; ++i)
                frame = dynamic_cast<TFormLiveShareFrame*>(Screen->GetForm(i));
            return XWindowAbove(shared) && frame && OnScreen(frame) && frame->RectangleSmallHeader->GetVisible();
        },
        [&] { PointAt(*frame->RectangleSmallHeader); });
    steps.Then(
        "the large header",
        [&] {
            return frame->GetIsLargeSize() && frame->ButtonAnnotationModeOff->ParentedVisible() &&
                   OnScreenAtItsSize(frame);
        },
        [&] { ClickControl(*frame->ButtonAnnotationModeOff); });
    steps.Then(
        "the annotation over the window",
        [&] {
            annotator = dynamic_cast<TvxAnnotator*>(engine.GetShares().GetAnnotator(own->GetShareDN()));
            return annotator && annotator->GetEditMode() && frame->GetAnnotationOverlay() &&
                   frame->GetAnnotationOverlay()->IsOpen() && OnScreen(frame->GetAnnotationOverlay());
        },
        [&] {
            // Bob takes his pointer to the middle of Ada's window.
            auto* bobs = dynamic_cast<TvxAnnotator*>(BobsAnnotator(*Bob, own->GetShareDN()));
            ASSERT_NE(bobs, nullptr);
            bobs->SendCommand(*TvxAnnotationCommandMoveablePointer::CreateStart(7, 1, u"Bob"));
            bobs->SendCommand(*TvxAnnotationCommandMoveablePointer::CreateMove(7, 2048, 2048));
        });
    steps.Then(
        "Bob's pointer",
        [&] {
            for (const TvxAnnotationPointer& p : annotator->Pointers())
                if (p.Sprite && p.Sprite->GetVisible() && OnScreen(p.Sprite->Form())) pointer = XIdOf(p.Sprite->Form());
            return pointer != 0;
        },
        [&] {
            Screenshot("share-kept-above-before.png");
            Tool("xdotool", {"windowactivate", "--sync", std::to_string(shared)});
        });
    steps.Then("the shared window in front, the frame, the annotation and the pointer above it", [&] {
        return XActiveWindow() == shared && StackedAbove(XIdOf(frame), shared) &&
               StackedAbove(XIdOf(frame->GetAnnotationOverlay()), shared) && StackedAbove(pointer, shared);
    });
    const bool ran = steps.Run();
    ASSERT_TRUE(ran) << steps.Failure();
    // On the screen too: the header's lower right, over the shared window's title bar, shows the header.
    TRectF header = frame->RectangleLargeHeader->GetAbsoluteRect();
    const TPointF spot = frame->ClientToScreen({header.Right - 20, header.Bottom - 5});
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(int(spot.X), int(spot.Y)) == "#329AFF"; }, cWaitMs))
        << ScreenPixel(int(spot.X), int(spot.Y));
    Screenshot("share-kept-above.png");
    ShareLogic()->StopShare(own->GetShareDN(), false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return Meeting.Main->TabControlSliderShare->GetTabCount() == 1; }, cWaitMs));
    logo.Stop();
    verified.SetValue(wasVerified);
}

// Ada's desktop share shows its frame, green with "Now Sharing" on its small tab; the pointer over the tab brings
// the large header. Its settings menu lists Bob under "Give Control" (not Ada herself) with the share's quality of
// 50 checked as "Balanced"; choosing Bob gives him control, "High quality" sets the quality, and the frame's Stop
// Control button takes control back. The annotation button turns the frame blue with "Annotation: ON" and shows
// the tool bar in the frame's own window at the monitor's top left, above the annotation: its Highlighter takes
// the highlighter,
// its header drags it, and its Close goes back to "Now Sharing".
TEST_F(ShareViewerProgram, TheOwnDesktopSharesFrameGivesControlAndSetsTheQualityFromItsMenu) {
    Open();
    TFormMain& f = *Meeting.Main;
    TvxXMLBoolean& verified = GetHXSettings()->GetShareLiveOptionsVerification();
    const bool wasVerified = verified.GetValue();
    verified.SetValue(true);
    TvxConference& engine = Meeting.Engine();
    // The service tells the participants each one's system; this server leaves it out, so Ada hears Bob's here.
    {
        TvxSystemInformation bobs;
        bobs.OperatingSystem().OperatingSystemType = osWindows;
        const TBytes system = CompressBytes(bobs.SaveToXml(false));
        Meeting.Send(1007, [&](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(1000, cBob);
            w.SetByteArray(1400, system);
        });
        ASSERT_TRUE(RunUntil([&] { return engine.GetUserTerminalType(cBob) == uttPC; }, cWaitMs));
    }
    TFormSelectMonitor* monitor = nullptr;
    TFormLiveShareFrame* frame = nullptr;
    bool smallNowSharing = false, notShared = true;
    TSteps steps;
    steps.Then(
        "menu idle", [] { return ActiveMenuView() == nullptr; }, [&] { ClickControl(*f.MenuItemShare); });
    steps.Then(
        "menu open",
        [&] { return f.MenuItemShare->GetIsOpen() && OnScreen(FormOfObject(f.MenuItemShare->GetSubView())); },
        [&] { ClickControl(*f.MenuItemDesktop); });
    steps.Then(
        "the desktop share window", [&] { return (monitor = ShownForm<TFormSelectMonitor>()) && OnScreen(monitor); },
        [&] { ClickControl(*monitor->Footer->ButtonOK); });
    steps.Then(
        "the share's frame",
        [&] {
            frame = ShownForm<TFormLiveShareFrame>();
            return frame && OnScreen(frame) && frame->GetScheme() == TFormLiveShareFrame::TScheme::Active &&
                   frame->RectangleSmallHeader->ParentedVisible() && ShareLogic()->GetDNs().size() == 1u;
        },
        [&] {
            smallNowSharing = frame->LabelSmallNowShared->ParentedVisible();
            notShared = frame->LabelSmallNotShared->ParentedVisible();
            Screenshot("live-share-frame-small.png");
        });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_TRUE(smallNowSharing);
    EXPECT_FALSE(notShared);
    const String dn = ShareLogic()->GetDNs().at(0);
    const TPointF onTab{20, 14};
    // The pointer onto the small tab, unless the large header still shows; then the large header's button.
    const auto largeHeader = [&](TSteps& lSteps, TControl& lButton) {
        lSteps.Then(
            "the frame idle", [&] { return ActiveMenuView() == nullptr && OnScreen(frame); },
            [&] {
                if (frame->RectangleSmallHeader->ParentedVisible()) PointAt(*frame->RectangleSmallHeader, &onTab);
            });
        lSteps.Then(
            "the frame's large header",
            [&] { return frame->GetIsLargeSize() && lButton.ParentedVisible() && OnScreen(frame); },
            [&] { ClickControl(lButton); });
    };

    // Each round opens a sub-menu of the settings menu and chooses an item in it.
    const struct {
        TvxMenuItem* SubMenu;
        std::function<TMenuItem*()> Item;
        const char* Screenshot;
    } choices[] = {
        {frame->MenuItemGiveControl,
         [&]() -> TMenuItem* {
             return frame->MenuItemGiveControl->GetItemsCount() > 0 ? frame->MenuItemGiveControl->GetItem(0) : nullptr;
         },
         "live-share-frame-menu.png"},
        {frame->MenuItemShareQuality, [&] { return frame->MenuItemHighQuality; }, "live-share-frame-quality-menu.png"}};
    std::vector<String> offered;
    bool largeNowSharing = false, stopBefore = true, balanced = false;
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.Screenshot);
        TMenuItem* item = nullptr;
        TSteps menu;
        largeHeader(menu, *frame->ButtonLiveShareSetting);
        menu.Then(
            "the settings menu",
            [&] {
                return frame->PopupMenuLiveShareSetting->GetIsOpen() &&
                       OnScreen(FormOfObject(frame->MenuItemShareQuality));
            },
            [&] {
                if (choice.SubMenu == frame->MenuItemGiveControl) {
                    largeNowSharing = frame->LabelLargeNowShared->ParentedVisible();
                    stopBefore = frame->ButtonStopControl->ParentedVisible();
                }
                ClickControl(*choice.SubMenu);
            });
        menu.Then(
            "the sub-menu",
            [&] { return choice.SubMenu->GetIsOpen() && (item = choice.Item()) && OnScreen(FormOfObject(item)); },
            [&] {
                if (choice.SubMenu == frame->MenuItemGiveControl) {
                    for (int i = 0; i < frame->MenuItemGiveControl->GetItemsCount(); ++i)
                        offered.push_back(frame->MenuItemGiveControl->GetItem(i)->GetText());
                    balanced = frame->MenuItemBalanced->GetIsChecked();
                }
                Screenshot(choice.Screenshot);
                ClickControl(*item);
            });
        // The pointer on the item, off the header: the small tab comes back as the menu closes.
        menu.Then("chosen",
                  [&] { return ActiveMenuView() == nullptr && frame->RectangleSmallHeader->ParentedVisible(); });
        ASSERT_TRUE(menu.Run()) << menu.Failure();
        if (choice.SubMenu == frame->MenuItemGiveControl) {
            EXPECT_TRUE(RunUntil([&] { return Bob->Engine->GetShareControl(dn); }, cWaitMs));
            EXPECT_TRUE(RunUntil(
                [&] { return frame->ButtonStopControl->GetVisible() && SameText(frame->GetControlDN(), cBob); },
                cWaitMs));
        }
    }
    EXPECT_TRUE(largeNowSharing);
    EXPECT_FALSE(stopBefore) << "nobody in control yet";
    EXPECT_EQ(offered, std::vector<String>{u"Bob"}) << "Bob alone: Ada does not give herself control";
    EXPECT_TRUE(balanced) << "the share's quality of 50";
    EXPECT_EQ(engine.GetShareLiveQuality(), 100);
    EXPECT_TRUE(frame->MenuItemHighQuality->GetIsChecked());

    TSteps stop;
    largeHeader(stop, *frame->ButtonStopControl);
    stop.Then("control taken back", [&] { return !Bob->Engine->GetShareControl(dn); });
    ASSERT_TRUE(stop.Run()) << stop.Failure();

    // Annotation mode from the header; the tool bar's buttons and header through the frame's window.
    ASSERT_TRUE(frame->ButtonAnnotationModeOff->GetEnabled()) << "the host may annotate";
    TvxAnnotator* annotator = nullptr;
    TFormAnnotationTool* tool = frame->GetAnnotationTool();
    ASSERT_NE(tool, nullptr);
    TPointF toolAt, dragged;
    bool annotationOn = false, toolWindowShown = true, highlighterBefore = true;
    TSteps annotate;
    largeHeader(annotate, *frame->ButtonAnnotationModeOff);
    annotate.Then(
        "the tool bar in the frame",
        [&] {
            annotator = dynamic_cast<TvxAnnotator*>(engine.GetShares().GetAnnotator(dn));
            return frame->IsAnnotationMode() && frame->LayoutAnnotationTool->ParentedVisible() && annotator &&
                   frame->GetAnnotationOverlay() && frame->GetAnnotationOverlay()->IsOpen() &&
                   OnScreen(frame->GetAnnotationOverlay()) && OnScreen(frame) &&
                   StackedAbove(XIdOf(frame), XIdOf(frame->GetAnnotationOverlay()));
        },
        [&] {
            annotationOn =
                frame->LabelLargeAnnotationOn->ParentedVisible() || frame->LabelSmallAnnotationOn->ParentedVisible();
            toolWindowShown = tool->GetVisible();
            toolAt = frame->LayoutAnnotationTool->LocalToScreen({0, 0});
            Screenshot("live-share-frame-annotating.png");
            highlighterBefore = annotator->GetAnnotationMode() == amHighlighter;
            ClickControl(*tool->ButtonHighlighter);
        });
    // In screen pixels: the window grows with the tool bar as it goes.
    annotate.Then(
        "the highlighter", [&] { return annotator->GetAnnotationMode() == amHighlighter; },
        [&] {
            const TPointF from = tool->RectangleHeader->LocalToScreen({30, 10});
            const auto to = [](float x, float y) {
                return std::vector<std::string>{std::to_string(int(x)), std::to_string(int(y))};
            };
            std::vector<std::string> at = to(from.X, from.Y);
            Tool("xdotool", {"mousemove", at[0], at[1]});
            Tool("xdotool", {"mousedown", "1"});
            for (int i = 1; i <= 5; ++i) {
                at = to(from.X + 40.0f * float(i), from.Y + 20.0f * float(i));
                Tool("xdotool", {"mousemove", at[0], at[1]});
            }
            Tool("xdotool", {"mouseup", "1"});
        });
    annotate.Then(
        "dragged",
        [&] {
            dragged = frame->LayoutAnnotationTool->LocalToScreen({0, 0});
            return dragged.X == toolAt.X + 200 && dragged.Y == toolAt.Y + 100 && OnScreen(frame);
        },
        [&] {
            Screenshot("live-share-frame-tool-dragged.png");
            ClickControl(*tool->ButtonClose);
        });
    annotate.Then("closed", [&] { return !frame->IsAnnotationMode(); });
    ASSERT_TRUE(annotate.Run()) << annotate.Failure();
    EXPECT_TRUE(annotationOn);
    EXPECT_FALSE(highlighterBefore);
    EXPECT_FALSE(toolWindowShown) << "the tool bar's own window stays hidden";
    EXPECT_EQ(toolAt, (TPointF{0, 0})) << "the monitor's top left";
    EXPECT_EQ(frame->GetScheme(), TFormLiveShareFrame::TScheme::Active);
    EXPECT_FALSE(frame->LayoutAnnotationTool->GetVisible());
    ShareLogic()->StopShare(dn, false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return Bob->Logic->GetDNs().empty(); }, cWaitMs));
    verified.SetValue(wasVerified);
}

namespace {

// The button of that caption among the form's controls, or null.
TButton* ButtonCaptioned(TFmxObject& lParent, const String& lCaption) {
    for (TFmxObject* child : lParent.GetChildren()) {
        if (auto* button = dynamic_cast<TButton*>(child); button && button->GetText() == lCaption) return button;
        if (TButton* inner = ButtonCaptioned(*child, lCaption)) return inner;
    }
    return nullptr;
}

// What ImageMagick reads the file as ("PNG", "JPEG", "BMP"), or empty; empty too for a file still being
// written.
std::string PictureFormat(const std::string& lFile) {
    if (!std::filesystem::exists(lFile)) return {};
    std::string out;
    if (vxtest::RunCommand({vxtest::FindProgram("identify"), "-format", "%m", lFile}, &out, 30000) != 0) return {};
    return out.substr(0, out.find_first_of("\r\n"));
}

} // namespace

// Ada's desktop share from the Share menu, as a user starts it: lFrame is its frame once shown, with the small tab.
void ShareDesktopSteps(TSteps& lSteps, TFormMain& lMain, TFormLiveShareFrame*& lFrame) {
    auto monitor = std::make_shared<TFormSelectMonitor*>(nullptr);
    lSteps.Then(
        "menu idle", [] { return ActiveMenuView() == nullptr; }, [&lMain] { ClickControl(*lMain.MenuItemShare); });
    lSteps.Then(
        "menu open",
        [&lMain] {
            return lMain.MenuItemShare->GetIsOpen() && OnScreen(FormOfObject(lMain.MenuItemShare->GetSubView()));
        },
        [&lMain] { ClickControl(*lMain.MenuItemDesktop); });
    lSteps.Then(
        "the desktop share window",
        [monitor] { return (*monitor = ShownForm<TFormSelectMonitor>()) && OnScreen(*monitor); },
        [monitor] { ClickControl(*(*monitor)->Footer->ButtonOK); });
    lSteps.Then("the share's frame", [&lFrame] {
        lFrame = ShownForm<TFormLiveShareFrame>();
        return lFrame && OnScreen(lFrame) && lFrame->RectangleSmallHeader->ParentedVisible() &&
               ShareLogic()->GetDNs().size() == 1u;
    });
}

// The window manager's state of a window: maximised (both ways), iconified.
std::string WmState(const std::string& lWindow) {
    return Tool("xprop", {"-id", lWindow, "_NET_WM_STATE"});
}
bool WmMaximized(const std::string& lWindow) {
    const std::string state = WmState(lWindow);
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos &&
           state.find("_NET_WM_STATE_HIDDEN") == std::string::npos;
}

// The main window goes out of the way while Ada shares her desktop and comes back as it was: maximised by the
// window manager (its title bar's double click) before, maximised again after the frame's Close.
TEST_F(ShareViewerProgram, AfterTheDesktopShareTheMainWindowIsMaximisedAgain) {
    VX_REQUIRE_PROGRAM("xprop");
    Open();
    TFormMain& f = *Meeting.Main;
    TvxXMLBoolean& verified = GetHXSettings()->GetShareLiveOptionsVerification();
    const bool wasVerified = verified.GetValue();
    verified.SetValue(true);
    GetHXSettings()->GetStopShareVerification().SetValue(true);
    const std::string window = WindowOf(f);
    TFormLiveShareFrame* frame = nullptr;
    TSteps steps;
    // Not through the program: a double click on the title bar, and the window manager maximises it.
    f.SetBounds(100, 100, 1800, 800);
    ASSERT_TRUE(RunUntil([&] { return ScreenRect(f).Top > 50; }, cWaitMs));
    Tool("xdotool", {"windowactivate", "--sync", window});
    const TRect normal = ScreenRect(f);
    Tool("xdotool", {"mousemove", std::to_string(normal.Left + 300), std::to_string(normal.Top - 5)});
    Tool("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"});
    steps.Then("maximised", [&] { return WmMaximized(window); });
    ShareDesktopSteps(steps, f, frame);
    steps.Then(
        "the main window out of the way", [&] { return !WmMaximized(window); },
        [&] {
            const TPointF onTab{20, 14};
            PointAt(*frame->RectangleSmallHeader, &onTab);
        });
    steps.Then(
        "the frame's large header",
        [&] { return frame->GetIsLargeSize() && frame->ButtonClose->ParentedVisible() && OnScreenAtItsSize(frame); },
        [&] { ClickControl(*frame->ButtonClose); });
    steps.Then("the main window back, maximised",
               [&] { return ShareLogic()->GetDNs().empty() && OnScreen(&f) && WmMaximized(window); });
    const bool ran = steps.Run();
    Screenshot("desktop-share-ended-maximised.png");
    ASSERT_TRUE(ran) << steps.Failure() << "\n" << WmState(window);
    EXPECT_EQ(f.GetWindowState(), wsMaximized);
    const TRect r = ScreenRect(f);
    EXPECT_GE(r.Top, 0) << "the title bar on the screen";
    verified.SetValue(wasVerified);
}

// Annotating her own desktop share never traps Ada: after a stroke on the overlay her frame, with its tool bar,
// still stands above it, and Escape leaves annotation mode.
TEST_F(ShareViewerProgram, AfterAStrokeOnTheOwnDesktopTheFrameStaysAboveTheOverlayAndEscapeLeaves) {
    Open();
    TFormMain& f = *Meeting.Main;
    TvxXMLBoolean& verified = GetHXSettings()->GetShareLiveOptionsVerification();
    const bool wasVerified = verified.GetValue();
    verified.SetValue(true);
    TFormLiveShareFrame* frame = nullptr;
    TvxAnnotator* annotator = nullptr;
    TSteps steps;
    ShareDesktopSteps(steps, f, frame);
    steps.Then(
        "the small tab", [&] { return ActiveMenuView() == nullptr; },
        [&] {
            const TPointF onTab{20, 14};
            PointAt(*frame->RectangleSmallHeader, &onTab);
        });
    steps.Then(
        "the frame's large header",
        [&] {
            return frame->GetIsLargeSize() && frame->ButtonAnnotationModeOff->ParentedVisible() &&
                   OnScreenAtItsSize(frame);
        },
        [&] { ClickControl(*frame->ButtonAnnotationModeOff); });
    steps.Then(
        "the tool bar in the frame",
        [&] {
            annotator =
                dynamic_cast<TvxAnnotator*>(Meeting.Engine().GetShares().GetAnnotator(ShareLogic()->GetDNs().at(0)));
            return frame->IsAnnotationMode() && frame->LayoutAnnotationTool->ParentedVisible() && annotator &&
                   frame->GetAnnotationOverlay() && OnScreen(frame->GetAnnotationOverlay());
        },
        [&] { ClickControl(*frame->GetAnnotationTool()->ButtonPen); });
    steps.Then(
        "the pen", [&] { return annotator->GetAnnotationMode() == amPen; },
        [&] {
            Tool("xdotool", {"mousemove", "1200", "500"});
            Tool("xdotool", {"mousedown", "1"});
            for (int i = 1; i <= 5; ++i)
                Tool("xdotool", {"mousemove", std::to_string(1200 + 30 * i), std::to_string(500 + 15 * i)});
            Tool("xdotool", {"mouseup", "1"});
        });
    steps.Then(
        "drawn, the frame above the overlay",
        [&] {
            return annotator->HasAnnotations(0) && StackedAbove(XIdOf(frame), XIdOf(frame->GetAnnotationOverlay()));
        },
        [&] {
            Screenshot("live-share-frame-after-stroke.png");
            Tool("xdotool", {"key", "Escape"});
        });
    steps.Then("annotation mode left", [&] {
        return !frame->IsAnnotationMode() && frame->GetScheme() == TFormLiveShareFrame::TScheme::Active;
    });
    const bool ran = steps.Run();
    if (!ran) Screenshot("live-share-frame-trapped.png");
    ASSERT_TRUE(ran) << steps.Failure() << " drawn " << (annotator && annotator->HasAnnotations(0)) << ", above "
                     << StackedAbove(XIdOf(frame), XIdOf(frame->GetAnnotationOverlay()));
    EXPECT_FALSE(frame->LayoutAnnotationTool->GetVisible());
    ShareLogic()->StopShare(ShareLogic()->GetDNs().at(0), false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return ShareLogic()->GetDNs().empty(); }, cWaitMs));
    verified.SetValue(wasVerified);
}

// The save dialog's answer decides the file: the extension gives the type (compared case-sensitively, so
// "photo.JPG" becomes "photo.png"); a document is saved as PDF; no answer writes nothing.
// Bob shares a tall window; Ada clicks the actual size, then Fit In View: the picture fills her view's height and
// keeps the window's proportions, not the view's.
TEST_F(ShareViewerProgram, FitInViewShowsAnotherAttendeesWindowInItsOwnProportions) {
    VX_REQUIRE_PROGRAM("xlogo");
    Open();
    vxtest::ChildProcess logo;
    ASSERT_TRUE(logo.Start({vxtest::FindProgram("xlogo"), "-geometry", "400x900+1900+40"}, Dir.File("xlogo.out")));
    TvxConference& bobs = *Bob->Engine;
    const int32_t index = RunningApplication(bobs, u"xlogo");
    ASSERT_GE(index, 0);
    // He shares it and shows it to everyone; Ada's view follows.
    TLiveShares bobsWindows(bobs);
    const String dn = NewCompactGuidString();
    ASSERT_TRUE(
        bobsWindows.AddApplication(dn, u"Application:xlogo", bobs.GetRunningApplicationHandle(index), u"xlogo", true));
    Bob->Logic->ActivateShare(dn);
    TConferenceShares& shares = Meeting.Engine().GetShares();
    TvxTabControlSlider& tabs = *Meeting.Main->TabControlSliderShare;
    TFormShare* view = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            view = tabs.GetTabCount() > 1 ? dynamic_cast<TFormShare*>(tabs.GetTab(1)->GetTagObject()) : nullptr;
            return view && view->GetShareDN() == dn && view->IsLaidOut() && shares.GetResampleWidth(dn) > 0 &&
                   shares.GetWidth(dn) > 0;
        },
        cWaitMs))
        << tabs.GetTabCount() << " tabs, " << shares.GetResampleWidth(dn) << ", " << shares.GetWidth(dn);
    TFrameShareMenus& m = *view->GetFrameShareMenus();
    const int32_t sw = shares.GetWidth(dn), sh = shares.GetHeight(dn);
    TSteps steps;
    steps.Then(
        "actual size", [&] { return Uncovered(*m.ImageCheckboxFitOriginal); },
        [&] { ClickControl(*m.ImageCheckboxFitOriginal); });
    steps.Then(
        "the picture at its own size",
        [&] { return shares.GetResampleWidth(dn) == sw && shares.GetResampleHeight(dn) == sh; },
        [&] { ClickControl(*m.ImageCheckboxFitSize); });
    steps.Then("fitted", [&] { return m.GetIsFitSize() && shares.GetResampleWidth(dn) < sw; });
    ASSERT_TRUE(steps.Run()) << steps.Failure() << ": " << shares.GetResampleWidth(dn) << " x "
                             << shares.GetResampleHeight(dn) << " of " << shares.GetWidth(dn) << " x "
                             << shares.GetHeight(dn) << " (first " << sw << " x " << sh << "), original "
                             << m.GetIsFitOriginal() << ", fit " << m.GetIsFitSize() << ", zoom " << view->GetZoom();
    // The live picture keeps painting: the screenshot is taken as it stands.
    Screenshot("share-fit-in-view-live.png");
    const int32_t w = shares.GetResampleWidth(dn), h = shares.GetResampleHeight(dn);
    const TSizeF area = view->ScrollBoxShare->GetViewportSize();
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " of " + std::to_string(sw) + " x " +
                 std::to_string(sh) + " in " + std::to_string(area.Width) + " x " + std::to_string(area.Height));
    EXPECT_LE(w, int32_t(area.Width) + 1);
    EXPECT_LE(h, int32_t(area.Height) + 1);
    EXPECT_TRUE(std::abs(w - int32_t(area.Width)) <= 1 || std::abs(h - int32_t(area.Height)) <= 1)
        << "one side fills the view";
    EXPECT_NEAR(double(w) / h, double(sw) / sh, 0.01) << "the window's proportions";
    Bob->Logic->StopShare(dn, false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return Meeting.Main->TabControlSliderShare->GetTabCount() == 1; }, cWaitMs));
}

TEST_F(ShareViewerProgram, SavingWritesTheTypeOfTheChosenExtension) {
    for (const char* program : {"identify", "pdfinfo"})
        VX_REQUIRE_PROGRAM(program);
    Open();
    Bob->Logic->ShareWhiteboard(800, 600);
    TFormShare* board = ShareShown(1);
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(RunUntil([&] { return board->GetFrameShareMenus()->ButtonSave->ParentedVisible(); }, cWaitMs));
    vxtest::TempDir out;
    const struct {
        const char* Answer;
        const char* Written;
        const char* Format;
    } cases[] = {{"photo.JPG", "photo.png", "PNG"},
                 {"a.jpg", "a.jpg", "JPEG"},
                 {"a.bmp", "a.bmp", "BMP3"},
                 {nullptr, nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer ? c.Answer : "no file");
        TSteps steps;
        std::string window;
        steps.Then(
            "idle", [] { return ActiveMenuView() == nullptr; },
            [&] { ClickControl(*board->GetFrameShareMenus()->ButtonSave); });
        steps.Then(
            "the save dialog", [&] { return !(window = XWindow("Save Share")).empty(); },
            [&] {
                Screenshot("share-save-dialog.png");
                Tool("xdotool", {"windowactivate", "--sync", window});
                if (!c.Answer) {
                    Tool("xdotool", {"key", "--window", window, "Escape"});
                    return;
                }
                Tool("xdotool", {"key", "--window", window, "ctrl+a"});
                Tool("xdotool", {"type", "--delay", "20", out.File(c.Answer)});
                Tool("xdotool", {"key", "--window", window, "Return"});
            });
        steps.Then("answered", [&] { return XWindow("Save Share").empty(); });
        if (c.Written) steps.Then("written", [&] { return !PictureFormat(out.File(c.Written)).empty(); });
        ASSERT_TRUE(steps.Run()) << steps.Failure();
        if (c.Written) EXPECT_EQ(PictureFormat(out.File(c.Written)), c.Format);
    }
    EXPECT_FALSE(std::filesystem::exists(out.File("photo.JPG")));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out.Path()))
        ++files;
    EXPECT_EQ(files, 3u) << "nothing for the dialog closed without a file";

    // A folder nobody may write in, whatever the user: the save fails and says so.
    TSteps failing;
    std::string dialog;
    TvxTaskForm* error = nullptr;
    failing.Then(
        "idle", [] { return ActiveMenuView() == nullptr; },
        [&] { ClickControl(*board->GetFrameShareMenus()->ButtonSave); });
    failing.Then(
        "the save dialog", [&] { return !(dialog = XWindow("Save Share")).empty(); },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", dialog});
            Tool("xdotool", {"key", "--window", dialog, "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "20", "/proc/share.png"});
            Tool("xdotool", {"key", "--window", dialog, "Return"});
        });
    failing.Then(
        "the error",
        [&] {
            error = ShownForm<TvxTaskForm>();
            return error && OnScreen(error) && ButtonCaptioned(*error, u"OK");
        },
        [&] {
            Screenshot("share-save-failed.png");
            EXPECT_EQ(Trim(error->GetTaskPanel().GetContent().GetText().GetTextStr()), u"Save failed.");
            ClickControl(*ButtonCaptioned(*error, u"OK"));
        });
    failing.Then("closed", [] { return ShownForm<TvxTaskForm>() == nullptr; });
    ASSERT_TRUE(failing.Run()) << failing.Failure();

    // The snapshot goes to the clipboard, and a balloon at the button says so.
    TFormBalloonStandard* balloon = nullptr;
    TSteps snap;
    snap.Then(
        "the snapshot button uncovered", [&] { return Uncovered(*board->GetFrameShareMenus()->ButtonSnapshot); },
        [&] { ClickControl(*board->GetFrameShareMenus()->ButtonSnapshot); });
    // Among the balloons on screen: the notice of the privileges gained may still show.
    snap.Then("the balloon", [&] {
        for (int i = 0; i < Screen->GetFormCount() && !balloon; ++i)
            if (auto* b = dynamic_cast<TFormBalloonStandard*>(Screen->GetForm(i));
                b && b->GetVisible() && b->GetFrame()->GetLabelHeader().GetText() == u"Copied to the clipboard")
                balloon = b;
        return balloon != nullptr;
    });
    const bool snapped = snap.Run();
    if (!snapped) Screenshot("share-snapshot-failed.png");
    ASSERT_TRUE(snapped) << snap.Failure();
    EXPECT_EQ(balloon->GetFrame()->GetLabelMessage().GetText(),
              u"A snapshot of the shared screen has been copied to the clipboard.");
    Screenshot("share-snapshot-balloon.png");

    // A document goes out as PDF.
    ShareDocument("doc.pdf");
    TFormShare* doc = ShareShown(2);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(RunUntil([&] { return doc->GetFrameShareMenus()->ButtonSave->ParentedVisible(); }, cWaitMs));
    TSteps steps;
    std::string window;
    steps.Then(
        "idle", [] { return true; }, [&] { ClickControl(*doc->GetFrameShareMenus()->ButtonSave); });
    steps.Then(
        "the save dialog", [&] { return !(window = XWindow("Save Share")).empty(); },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", window});
            Tool("xdotool", {"key", "--window", window, "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "20", out.File("a.pdf")});
            Tool("xdotool", {"key", "--window", window, "Return"});
        });
    steps.Then("written", [&] { return std::filesystem::exists(out.File("a.pdf")); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    ASSERT_TRUE(
        RunUntil([&] { return Tool("pdfinfo", {out.File("a.pdf")}).find("Pages:") != std::string::npos; }, cWaitMs));
    EXPECT_NE(Tool("pdfinfo", {out.File("a.pdf")}).find("Pages:           3"), std::string::npos);
}

namespace {

// How many grey pixels (the pen's half-transparent black) the PPM file has: neither the white page nor one of
// its coloured squares.
struct TDark {
    int Width = 0, Height = 0, Count = 0;
};
TDark DarkPixels(const std::string& lPpm) {
    TDark d;
    std::ifstream in(lPpm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> d.Width >> d.Height >> maxValue;
    in.get();
    std::vector<unsigned char> px(size_t(d.Width) * size_t(d.Height) * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        d.Count += px[i] < 200 && px[i + 1] < 200 && px[i + 2] < 200;
    return d;
}

} // namespace

// Printing Bob's three pages into a PDF file: one printed page for each, and the stroke Ada drew on the second
// page is on the second printed page only.
TEST_F(ShareViewerProgram, PrintingADocumentPrintsItsPagesWithTheirAnnotations) {
    for (const char* program : {"pdfinfo", "pdftoppm"})
        VX_REQUIRE_PROGRAM(program);
    Open();
    const String dn = ShareDocument("print.pdf");
    TFormShare* share = ShareShown(1);
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(RunUntil([&] { return share->GetFrameShareMenus()->ButtonPrint->ParentedVisible(); }, cWaitMs));
    // Bob turns the page once his side knows the document's pages and may turn them; a key before that
    // turns nothing.
    ASSERT_TRUE(RunUntil(
        [&] {
            bool viewed = false;
            Bob->Logic->GetShares()->WithShare(dn, [&](TShare& s) { viewed = s.GetView() != nullptr; });
            const TPrivileges p = Bob->Engine->GetUserPrivileges(cBob);
            return viewed && Bob->Engine->GetSharePages(dn) == 3 &&
                   (p.Contains(prControlFocus) || p.Contains(prViewAnyPage));
        },
        cWaitMs));
    Bob->Logic->GetShares()->KeyDown(dn, 39);
    ASSERT_TRUE(RunUntil([&] { return share->GetFrameShareMenus()->ComboBoxPage->GetItemIndex() == 1; }, cWaitMs));
    TSteps steps;
    DrawStroke(steps, *share);
    steps.Then("Bob has the stroke on the second page", [&] {
        IvxShareAnnotator* a = BobsAnnotator(*Bob, dn);
        return a && a->HasAnnotations(1) && !a->HasAnnotations(0);
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure();

    vxtest::TempDir out;
    const std::string pdf = out.File("printed.pdf");
    Printer().SetOutputFileName(UTF8Decode(pdf));
    Printer().SetOrientation(TPrinterOrientation::poPortrait);
    TSteps print;
    std::string window;
    print.Then(
        "idle", [] { return true; }, [&] { ClickControl(*share->GetFrameShareMenus()->ButtonPrint); });
    print.Then(
        "the print dialog", [&] { return !(window = XWindow("Print")).empty(); },
        [&] {
            Screenshot("share-print-dialog.png");
            Tool("xdotool", {"windowactivate", "--sync", window});
            Tool("xdotool", {"key", "--window", window, "Return"});
        });
    print.Then("printed", [&] { return std::filesystem::exists(pdf) && XWindow("Print").empty(); });
    ASSERT_TRUE(print.Run()) << print.Failure();
    std::string info;
    ASSERT_TRUE(RunUntil(
        [&] { return (info = Tool("pdfinfo", {pdf})).find("Pages:           3") != std::string::npos; }, cWaitMs))
        << info;
    EXPECT_NE(info.find("print.pdf"), std::string::npos) << info;
    std::vector<int> dark;
    for (int page = 1; page <= 3; ++page) {
        const std::string base = out.File("page" + std::to_string(page));
        Tool("pdftoppm",
             {"-r", "36", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile", pdf, base});
        dark.push_back(DarkPixels(base + ".ppm").Count);
    }
    EXPECT_EQ(dark[0], 0);
    EXPECT_GT(dark[1], 5) << "the stroke on the second page";
    EXPECT_EQ(dark[2], 0);
}

// The share pop-up's whiteboard button: a whiteboard in a tab of its own, and the pop-up's balloon closes, also
// though it never had the keyboard.
TEST_F(ShareViewerProgram, TheSharePopupsWhiteboardOpensItsTabAndClosesThePopup) {
    Open();
    TFormMain& f = *Meeting.Main;
    const int tabs = f.TabControlSliderShare->GetTabCount();
    auto balloon = [&f] { return f.GetFrameShare() ? f.GetShownBalloon(f.GetFrameShare()) : nullptr; };
    TSteps steps;
    steps.Then(
        "idle", [] { return true; }, [&f] { ClickControl(*f.ButtonShare); });
    steps.Then(
        "the pop-up",
        [&] { return balloon() && OnScreen(balloon()) && f.GetFrameShare()->ButtonWhiteBoard->ParentedVisible(); },
        [&f] { ClickControl(*f.GetFrameShare()->ButtonWhiteBoard); });
    steps.Then("the whiteboard's tab", [&] { return f.TabControlSliderShare->GetTabCount() > tabs; });
    steps.Then("the pop-up closed", [&] { return !balloon(); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
}

// Ada's first desktop share asks no live-share options: none of them applies to this desktop (the README says
// why), so the share starts at once and the settings keep their values.
TEST_F(ShareViewerProgram, TheDesktopShareAsksNoLiveShareOptionsAsNoneAppliesHere) {
    Open();
    TFormMain& f = *Meeting.Main;
    TXMLHXSettings& hx = *GetHXSettings();
    hx.GetShareLiveOptionsVerification().SetValue(false);
    hx.GetShareDisableUIEffects().SetValue(false);
    bool asked = false;
    TSteps steps;
    steps.Then(
        "menu idle", [] { return ActiveMenuView() == nullptr; }, [&] { ClickControl(*f.MenuItemShare); });
    steps.Then(
        "menu open",
        [&] { return f.MenuItemShare->GetIsOpen() && OnScreen(FormOfObject(f.MenuItemShare->GetSubView())); },
        [&] { ClickControl(*f.MenuItemDesktop); });
    TFormSelectMonitor* monitor = nullptr;
    steps.Then(
        "the desktop share window", [&] { return (monitor = ShownForm<TFormSelectMonitor>()) && OnScreen(monitor); },
        [&] { ClickControl(*monitor->Footer->ButtonOK); });
    steps.Then("shared", [&] {
        asked = asked || ShownForm<TFormShareLiveOptions>() != nullptr;
        return !ShareLogic()->GetShares()->GetDesktopShareDN().empty();
    });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(hx.GetShareLiveOptionsVerification().GetValue());
    EXPECT_FALSE(hx.GetShareDisableUIEffects().GetValue());
    ShareLogic()->StopShare(ShareLogic()->GetShares()->GetDesktopShareDN(), false, csaNone);
    EXPECT_TRUE(RunUntil([&] { return ShareLogic()->GetShares()->GetDesktopShareDN().empty(); }, cWaitMs));
}

// Ada, a host, holds her stop-sharing hot key (Shift+Ctrl+4 unless she chose another) while Bob's document
// is her active share: on its release the share closes for everybody.
TEST_F(ShareViewerProgram, TheStopSharingHotKeyClosesTheActiveShareForAHost) {
    Open();
    const String dn = ShareDocument("hotkey.pdf");
    ASSERT_FALSE(dn.empty());
    ASSERT_NE(ShareShown(1), nullptr);
    ASSERT_TRUE(RunUntil([&] { return ShareLogic()->GetShares()->GetActiveShareDN() == dn; }, cWaitMs));
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*Meeting.Main->ButtonSideMenu)});
    const THotKeyState& key = HXLogic().Commands().HotKey(hkStopSharing);
    Tool("xdotool", {"keydown", "shift+ctrl+4"});
    // Held until the window's poll saw it, as a user's finger is.
    EXPECT_TRUE(RunUntil([&] { return key.Down; }, cWaitMs));
    Tool("xdotool", {"keyup", "shift+ctrl+4"});
    EXPECT_TRUE(RunUntil([&] { return Bob->Logic->GetDNs().empty(); }, cWaitMs)) << "the meeting closed the share";
    EXPECT_TRUE(RunUntil([&] { return Meeting.Main->TabControlSliderShare->GetTabCount() == 1; }, cWaitMs));
}
