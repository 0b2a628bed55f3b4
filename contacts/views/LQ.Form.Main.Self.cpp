// The main window's own picture and its hover look, the Help commands that the sign-in window shares, the
// task dialogs' closing, and the fitting of the side menu's and the pages' texts.
#include "contacts/views/LQ.Form.Main.h"

#include <memory>

#include "client/views/shared/Shared.Form.About.h"
#include "client/views/shared/Shared.Frame.ContactList.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/views/LQ.Frame.Contacts.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Effects.h"

namespace {

// The program's dialogs stand centred on its main form: the sign-in window while nobody is signed in.
constexpr int cMainFormCenter = int(TFormPosition::MainFormCenter);

// The page buttons' and Logout's caption size, and the one that a caption too wide for it takes.
constexpr float cSideMenuFontSize = 11, cSideMenuSmallFontSize = 10;
// Measured a little wider than the control, as the caption may use its padding.
constexpr float cSideMenuTextSlack = 5;
const char16_t* const cProductName = u"Quorvane";
// The modal result that ends a task dialog as closed.
constexpr TModalResult cTaskDialogClosed = 8;

} // namespace

void TFormMain::BuildSelfImage() {
    RectangleBackgroundSelfImage =
        Make<TvxRectangle>(this, LayoutSelfImage, u"RectangleBackgroundSelfImage", TAlignLayout::Client);
    RectangleBackgroundSelfImage->SetFillColor(0xFFBFE9EF);
    RectangleBackgroundSelfImage->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    RectangleBackgroundSelfImage->XRadius = 3;
    RectangleBackgroundSelfImage->YRadius = 3;
    RectangleBackgroundSelfImage->SetOpacity(0);
    RectangleBackgroundSelfImage->SetHitTest(true);
    RectangleBackgroundSelfImage->OnMouseEnter = MakeMethod(this, &TFormMain::RectangleBackgroundSelfImageMouseEnter);
    RectangleBackgroundSelfImage->OnMouseLeave = MakeMethod(this, &TFormMain::RectangleBackgroundSelfImageMouseLeave);
    RectangleSelectedSelfImage =
        Make<TvxRectangle>(this, RectangleBackgroundSelfImage, u"RectangleSelectedSelfImage", TAlignLayout::Client);
    RectangleSelectedSelfImage->SetFillColor(0xFF00A8C1);
    RectangleSelectedSelfImage->SetStroke(TStrokeBrush(TBrushKind::None, 0));
    RectangleSelectedSelfImage->SetVisible(false);
    RectangleSelectedSelfImage->SetHitTest(false);
    // The picture paints nothing itself: the effect draws its target inside the inscribed circle.
    ImageSelfPicture = Make<TvxImage>(this, LayoutSelfImage, u"ImageSelfPicture", TAlignLayout::Center);
    ImageSelfPicture->SetWidth(40);
    ImageSelfPicture->SetHeight(40);
    ImageSelfPicture->SetHitTest(false);
    EffectSelfPicture = new TCircleTransitionEffect(this);
    EffectSelfPicture->SetProgress(50);
    EffectSelfPicture->SetCircleSize(1);
    EffectSelfPicture->SetFuzzyAmount(0.01f);
    EffectSelfPicture->SetParent(ImageSelfPicture);
    TBitmap picture;
    LoadPictureOrDefault(picture, nullptr, true, true);
    EffectSelfPicture->SetTarget(picture);
    ImageSelfState = Make<TvxImage>(this, LayoutSelfImage, u"ImageSelfState", TAlignLayout::None);
    ImageSelfState->SetBounds(52, 42, 16, 16);
    ImageSelfState->SetHitTest(false);
    ResetScale();
}

void TFormMain::SetSelfPicture(TStream& lPicture) {
    Guarded(this, u"SetSelfPicture", [&] {
        TBitmap picture;
        // Without a picture of the account's own, its initials stand for it, as for any contact.
        if (LoadPictureOrDefault(picture, &lPicture, true, true)) {
            const TMyAccountLogic& account = MyAccountLogic();
            DrawNamePicture(account.GetSelfCN().empty() ? account.GetLoginID() : account.GetSelfCN(), 80, 1, picture);
        }
        EffectSelfPicture->SetTarget(picture);
        ResetScale();
    });
}

void TFormMain::ResetScale() {
    Guarded(this, u"ResetScale", [&] {
        const float scale = GetSceneScale();
        EffectSelfPicture->SetCenter(
            {ImageSelfPicture->GetWidth() * scale / 2, ImageSelfPicture->GetHeight() * scale / 2});
    });
}

void TFormMain::RectangleBackgroundSelfImageMouseEnter(TObject*) {
    Guarded(this, u"RectangleBackgroundSelfImageMouseEnter", [&] { RectangleBackgroundSelfImage->SetOpacity(1); });
}

void TFormMain::RectangleBackgroundSelfImageMouseLeave(TObject*) {
    Guarded(this, u"RectangleBackgroundSelfImageMouseLeave", [&] {
        if (FFormAccountVisible) return;
        // Edges count as inside, as the pointer stands on them when the leave comes from a child.
        const TRectF r = RectangleBackgroundSelfImage->GetAbsoluteRect();
        const TPointF p = ScreenToClient(Screen->GetMousePos());
        if (p.X < r.Left || p.X > r.Right || p.Y < r.Top || p.Y > r.Bottom) RectangleBackgroundSelfImage->SetOpacity(0);
    });
}

void TFormMain::OnShowMyAccountBalloon() {
    Guarded(this, u"OnShowMyAccountBalloon", [&] {
        FFormAccountVisible = true;
        SetMyAccountBalloonShowState(true);
    });
}

void TFormMain::OnCloseMyAccountBalloon() {
    Guarded(this, u"OnCloseMyAccountBalloon", [&] {
        FFormAccountVisible = false;
        SetMyAccountBalloonShowState(false);
    });
}

void TFormMain::SetMyAccountBalloonShowState(bool lShown) {
    RectangleBackgroundSelfImage->SetOpacity(lShown ? 1 : 0);
    RectangleSelectedSelfImage->SetVisible(lShown);
    RectangleBackgroundSelfImage->SetHitTest(!lShown);
}

void TFormMain::CloseAllTaskDlg() {
    Guarded(this, u"CloseAllTaskDlg", [&] {
        for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (auto* dialog = dynamic_cast<TvxTaskForm*>(Screen->GetForm(i)))
                dialog->SetModalResult(cTaskDialogClosed);
    });
}

bool TFormMain::AskErrorYesNo(const String& lInstruction, const String& lText) {
    return Guarded(this, u"ShowTaskDlg", false, [&] {
        return TaskMessageDlg(itError, lInstruction, lText, {}, {tbYes, tbNo}, cMainFormCenter, this) == mrYes;
    });
}

// ---------------------------------------------------------------- the Help commands

void TFormMain::MenuItemAboutClick(TObject*) {
    Guarded(this, u"MenuItemAboutClick", [&] {
        // This program has no vertical edition, no logos of its own and no home address of a meeting.
        auto about = std::make_unique<TFormAbout>(this, cProductName, ProgramCopyrightText(), u"", u"", u"", false);
        about->SetPosition(TFormPosition::MainFormCenter);
        about->ShowModal();
        // Freed after the messages its closing left, not inside the menu click that opened it.
        TThread::ForceQueue(nullptr, [gone = TFmxWeakRef(about.release())] { delete gone.Get(); });
    });
}

void TFormMain::MenuItemCheckForUpdatesClick(TObject*) {
    Guarded(this, u"MenuItemCheckForUpdatesClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->DoCheckForUpdates();
    });
}

void TFormMain::MenuItemOnlineManualClick(TObject*) {
    Guarded(this, u"MenuItemOnlineManualClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ActionOnlineManualExecute();
    });
}

void TFormMain::MenuItemTroubleshootingClick(TObject*) {
    Guarded(this, u"MenuItemTroubleshootingClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ActionTroubleshootingExecute();
    });
}

void TFormMain::MenuItemMyAccountPageClick(TObject*) {
    Guarded(this, u"MenuItemMyAccountPageClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ActionOpenMyAccountPage();
    });
}

// ---------------------------------------------------------------- texts

void TFormMain::CheckSideMenuTextWidths() {
    Guarded(this, u"CheckSideMenuTextWidths", [&] {
        TTextControl* const controls[] = {CheckBoxContacts, CheckBoxMeetNow,      CheckBoxChats,
                                          CheckBoxMessages, CheckBoxNotification, ButtonLogout};
        for (TTextControl* control : controls) {
            TFont font = control->GetFont();
            font.Size = cSideMenuFontSize;
            TTextLayout layout;
            layout.BeginUpdate();
            layout.Text = control->GetText();
            layout.Font = font;
            layout.MaxSize = {control->GetWidth() + cSideMenuTextSlack, control->GetHeight()};
            layout.WordWrap = control->GetWordWrap();
            layout.HorizontalAlign = control->GetTextAlign();
            layout.EndUpdate();
            font.Size = layout.TextWidth() >= control->GetWidth() ? cSideMenuSmallFontSize : cSideMenuFontSize;
            control->SetFont(font);
        }
    });
}

void TFormMain::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The filter box's hint comes back in the new language; a filter the user typed in the meantime stays.
        TFrameContactList& contactList = FFrameContacts->GetFrameContactList();
        TLQLogic* logic = LQLogic();
        if (logic && logic->FEditSearchEmpty && contactList.FrameSharedContactList->GetEditSearchEmpty())
            contactList.SetTextToEditSearch(u"");
        CheckSideMenuTextWidths();
        if (FFirstResizeDone) DoResize();
    });
}

void TFormMain::FormPaint(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"PaintRects", [&] {
        if (FFirstResizeDone) return;
        // The designed bounds are those of the first paint; translated texts grow from them.
        FFirstResizeDone = true;
        FResizeManager->SetFMXObjInitialMemory(this);
        DoResize();
    });
}

void TFormMain::DoResize() {
    FResizeManager->Execute(FFrameContacts->GetFrameContactList().FrameSharedContactList->CheckBoxHideOfflineContacts);
}
