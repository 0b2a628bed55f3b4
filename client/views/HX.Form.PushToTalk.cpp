/*
 * Floats a talk button above the other windows and turns holding it into the push-to-talk state of
 * the audio logic. UpdateEnable drives the window: on shows it and opens an explaining balloon,
 * off closes both. Dragging by the header keeps no flag of its own; the mouse capture is the drag
 * state, which the move, release and deactivate handlers all ask through IsFormMoving.
 */
#include "client/views/HX.Form.PushToTalk.h"

#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"

TFormPushToTalk::TFormPushToTalk(TComponent* AOwner) : TUnfocusedForm(AOwner) {
    SetName(u"FormPushToTalk");
    SetCaption(Tr(u"Push to Talk"));
    SetBorderStyle(TFormBorderStyle::None);
    SetBorderIcons(TBorderIcons{});
    // A tool window above the others with no task-bar button that never takes the focus: neither showing it
    // nor pressing its button or dragging it by its header moves the focus away from where the user works.
    SetFormStyle(TFormStyle::Popup);
    // Lets the rounded corners of the background rectangle show, instead of a square window behind
    // them.
    SetTransparency(true);
    SetSkipTaskbar(true);
    SetShowActivated(false);
    SetBounds(GetLeft(), GetTop(), cWidth, cHeight);
    RectangleBackground = Make<TvxRectangle>(this, this, u"RectangleBackground", TAlignLayout::Client);
    RectangleBackground->SetFillColor(0xFFF8F8F8);
    RectangleBackground->SetStrokeColor(0xFFB0B0B0);
    RectangleBackground->XRadius = 6;
    RectangleBackground->YRadius = 6;
    RectangleHeader = Make<TvxRectangle>(this, RectangleBackground, u"RectangleHeader", TAlignLayout::Top, 15);
    RectangleHeader->SetFillColor(0xFFC8C8C8);
    RectangleHeader->SetStrokeColor(0x00000000);
    RectangleHeader->SetCursor(crSizeAll);
    ButtonInfo = Make<TvxButton>(this, RectangleBackground, u"ButtonInfo", TAlignLayout::None);
    ButtonInfo->SetText(u"?");
    ButtonInfo->SetSize(20, 20);
    // With a width of 126 the button starts at 100 and ends at 120, 6 short of the edge.
    ButtonInfo->SetPosition({float(cWidth - 26), 20});
    ButtonPushToTalk = Make<TvxButton>(this, RectangleBackground, u"ButtonPushToTalk", TAlignLayout::None);
    ButtonPushToTalk->SetText(Tr(u"Talk"));
    ButtonPushToTalk->SetSize(50, 50);
    // Centred: (126 - 50) / 2 gives 38 on either side.
    ButtonPushToTalk->SetPosition({float(cWidth - 50) / 2, 38});
    // Press and release are handled apart instead of as a click, because speech lasts as long as
    // the button is held.
    ButtonPushToTalk->OnMouseDown = MakeMethod(this, &TFormPushToTalk::ButtonPushToTalkMouseDown);
    ButtonPushToTalk->OnMouseUp = MakeMethod(this, &TFormPushToTalk::ButtonPushToTalkMouseUp);
    RectangleHeader->OnMouseDown = MakeMethod(this, &TFormPushToTalk::RectangleHeaderMouseDown);
    RectangleHeader->OnMouseMove = MakeMethod(this, &TFormPushToTalk::RectangleHeaderMouseMove);
    RectangleHeader->OnMouseUp = MakeMethod(this, &TFormPushToTalk::RectangleHeaderMouseUp);
    ButtonInfo->OnClick = MakeMethod(this, &TFormPushToTalk::ButtonInfoClick);
    OnDeactivate = MakeMethod(this, &TFormPushToTalk::FormDeactivate);
    UILanguage().RegisterComponent(this, false);
}

TFormPushToTalk::~TFormPushToTalk() {
    UILanguage().UnregisterComponent(this);
}

// May be called repeatedly with the same value. A visible window is not shown again, but a balloon
// that has closed meanwhile is opened anew.
void TFormPushToTalk::UpdateEnable(bool lEnabled) {
    Guarded(this, u"UpdateEnable", [&] {
        if (lEnabled) {
            if (!GetVisible()) ShowWithoutFocus();
            ShowPTTBalloon();
        } else {
            // Cleared here as well as in the close handler, so the next enabling can open a
            // balloon without depending on when that handler runs.
            FBalloonShowing = false;
            if (FBalloon) FBalloon->Close();
            Hide();
        }
    });
}

// One balloon at a time: the flag is raised before the balloon is made and falls when it closes.
void TFormPushToTalk::ShowPTTBalloon() {
    Guarded(this, u"ShowPTTBalloon", [&] {
        if (FBalloonShowing) return;
        FBalloonShowing = true;
        auto* balloon = new TFormBalloonStandard(this);
        FBalloon = balloon;
        ++FBalloonsOpened;
        balloon->SetAutoHideMilliSecond(cBalloonMs);
        // Keeps the balloon to the same rule as this window, which must not draw the focus away
        // from the user's work.
        balloon->SetGetFocus(false);
        // The balloon is compared with the current one because a close can arrive late. If
        // push-to-talk goes off and on again quickly, the end of the first balloon must not clear
        // the pointer to the second.
        balloon->OnBalloonClose = [this, balloon] {
            if (FBalloon != balloon) return;
            FBalloon = nullptr;
            FBalloonShowing = false;
        };
        const TFrameImageList* images = GetFrameImageList();
        // The balloon opens without a picture when there is no image list.
        balloon->Show(ButtonPushToTalk, images ? images->GetBitmap(u"ImageNotificationPTT") : nullptr,
                      Tr(u"Press and hold this button to talk"),
                      Tr(u"\"Enable Push-to-Talk\" is set. Whenever you want to be heard by attendees, you need to "
                         u"press and hold this Push-to-Talk button."),
                      true);
    });
}

void TFormPushToTalk::ButtonPushToTalkMouseDown(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonPushToTalkMouseDown", [&] { AudioLogic()->SetAudioPTTKeyDown(true); });
}

void TFormPushToTalk::ButtonPushToTalkMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonPushToTalkMouseUp", [&] { AudioLogic()->SetAudioPTTKeyDown(false); });
}

// True while the header holds the mouse capture, which RectangleHeaderMouseDown takes for the left
// button alone.
bool TFormPushToTalk::IsFormMoving() {
    return Guarded(this, u"IsFormMoving", false, [&] { return GetCaptured() == RectangleHeader; });
}

void TFormPushToTalk::RectangleHeaderMouseDown(TObject*, TMouseButton Button, TShiftState, float X, float Y) {
    Guarded(this, u"RectangleHeaderMouseDown", [&] {
        if (Button != TMouseButton::mbLeft) return;
        // The grab point in header coordinates, the reference for later moves.
        FMouseOffset = {X, Y};
        SetCaptured(RectangleHeader);
    });
}

void TFormPushToTalk::RectangleHeaderMouseMove(TObject*, TShiftState, float X, float Y) {
    Guarded(this, u"RectangleHeaderMouseMove", [&] {
        if (!IsFormMoving()) return;
        // The header travels with the window, so X and Y measure how far the pointer has run
        // ahead. Grabbed at (40, 7) and now at (45, 9), the window moves 5 right and 2 down, which
        // brings the pointer back over (40, 7).
        SetBounds(GetLeft() + int(X - FMouseOffset.X), GetTop() + int(Y - FMouseOffset.Y), GetWidth(), GetHeight());
    });
}

void TFormPushToTalk::RectangleHeaderMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"RectangleHeaderMouseUp", [&] {
        if (IsFormMoving()) SetCaptured(nullptr);
    });
}

// Ends a drag when the window is deactivated, as the release of the button may then not arrive
// here and the window would keep following the pointer.
void TFormPushToTalk::FormDeactivate(TObject*) {
    Guarded(this, u"FormDeactivate", [&] {
        if (IsFormMoving()) SetCaptured(nullptr);
    });
}

void TFormPushToTalk::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // Stays empty without conference logic, leaving HelpAddress the push-to-talk topic to work
        // with.
        const String branded = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
        OpenDocument(HelpAddress(branded, GetHelpTopicURL(mtPushToTalk)));
    });
}
