/*
 * Shows a message as a balloon, a task dialog or a corner pop-up and looks after it until it is
 * gone. The public showing methods all go through DoShow, which drops the previous window and then
 * picks the builder by message type. Balloon and pop-up share BuildContent, which lays out the
 * panel and starts the timer, while a task dialog fills its own panel and uses no timer. Timer
 * ticks and button clicks lead to Hide, the window's hiding is reported to WindowHidden, and a
 * message shown with lFreeOnClose then queues its own deletion.
 */
#include "controls/FMX.vxDisplayMessage.h"

#include <cmath>

#include "common/vxLanguage.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/gettext/Gettext.h"

namespace {

const int cPanelWidth = 250;
const int cIconSize = 32;
const int cButtonWidth = 84;
// The distance between the left edges of neighbouring buttons: 84 of button and 8 of gap.
const int cButtonPitch = 92;
// A timer interval that means "buttons and no duration": the message waits for a button.
const uint32_t cWaitForButton = 1001;
const uint32_t cDefaultDuration = 5000;
// Once a message's time is up but the pointer rests on it, the timer looks again at this interval,
// in milliseconds.
const uint32_t cPointerRecheck = 100;
const int cPopupExtraWidth = 16;
const int cPopupExtraHeight = 25;

// The captions of a "," list, which always ends in ",".
std::vector<String> Captions(const String& lButton) {
    String list = Trim(lButton);
    // The closing comma lets the loop below treat the last caption like the others: "Admit,Deny"
    // becomes "Admit,Deny," and gives two captions. An empty text becomes "," and gives one empty
    // caption. Only the ends of the whole list are trimmed, so a space after an inner comma stays
    // in its caption.
    if (list.empty() || list.back() != u',') list += u',';
    std::vector<String> captions;
    size_t start = 0;
    for (size_t comma; (comma = list.find(u',', start)) != String::npos; start = comma + 1)
        captions.push_back(list.substr(start, comma - start));
    return captions;
}

} // namespace

String DisplayMessageAgeText(uint32_t lElapsedMs) {
    // Whole minutes, rounded down: up to 59999 ms is under a minute, 60000 to 119999 is one
    // minute, and 185000 gives 3.
    if (lElapsedMs <= 59999) return Tr(u" [< 1 min. ago]");
    if (lElapsedMs >= 120000) return Format(Tr(u" [%d mins ago]"), {int(lElapsedMs / 60000)});
    return Tr(u" [1 min. ago]");
}

TvxDisplayMessage::TvxDisplayMessage() {
    FTimer.SetEnabled(false);
    FTimer.OnTimer = MakeMethod(this, &TvxDisplayMessage::TimerTick);
}

TvxDisplayMessage::~TvxDisplayMessage() {
    // Called first, while the window and all fields are still there for the handler to read.
    if (OnFree) OnFree(this);
    FTimer.SetEnabled(false);
    ReleaseWindow();
}

void TvxDisplayMessage::SetBitmap(const TBitmap* v) {
    if (!v) {
        FBitmap.reset();
        return;
    }
    // An existing bitmap is overwritten in place, so a pointer got from GetBitmap stays valid
    // until null is set.
    if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
    *FBitmap = *v;
}

void TvxDisplayMessage::ReleaseWindow() {
    TCommonCustomForm* w = FMessageWindow.Get();
    // The references are cleared before the window is touched, so nothing called from here on
    // finds the old window through the message.
    FMessageWindow = nullptr;
    if (TPaintBox* icon = FIcon.Get()) icon->OnPaint = nullptr;
    FIcon = nullptr;
    FLabelHeader = nullptr;
    FTaskPanel = nullptr;
    if (!w) return;
    // The handlers go before Hide below. Otherwise hiding the old window would reach WindowHidden
    // and, with FFreeOnClose still set from the last showing, queue the deletion of a message that
    // is just being shown again.
    if (auto* p = dynamic_cast<TvxPopupForm*>(w)) p->OnPopupHide = {};
    if (auto* b = dynamic_cast<TvxBalloon*>(w)) b->OnBalloonHide = {};
    w->OnClose = {};
    w->Hide();
    w->Release();
}

bool TvxDisplayMessage::Execute(bool lFreeOnClose) {
    return DoShow(TMode::Modal, nullptr, lFreeOnClose);
}

bool TvxDisplayMessage::ExecuteAt(const TPointF& lLocation, bool lFreeOnClose) {
    return DoShow(TMode::Modal, &lLocation, lFreeOnClose);
}

void TvxDisplayMessage::Show(bool lFreeOnClose) {
    DoShow(TMode::Modeless, nullptr, lFreeOnClose);
}

TvxBalloon* TvxDisplayMessage::CreateBalloon(bool lFreeOnClose) {
    if (GetMessageType() != dmtBalloon) {
        DoShow(TMode::Modal, nullptr, lFreeOnClose);
        return nullptr;
    }
    DoShow(TMode::CreateOnly, nullptr, lFreeOnClose);
    return dynamic_cast<TvxBalloon*>(FMessageWindow.Get());
}

bool TvxDisplayMessage::DoShow(TMode lMode, const TPointF* lLocation, bool lFreeOnClose) {
    FTimer.SetEnabled(false);
    ReleaseWindow();
    FFreeOnClose = lFreeOnClose;
    switch (GetMessageType()) {
    case dmtBalloon:
        ShowBalloon(lMode, lLocation);
        return false;
    case dmtTaskDialog:
        // A modal task dialog may have deleted this message by the time it returns, so the result
        // is passed straight on and no member is used after the call.
        return ShowTaskDialog(lMode);
    case dmtPopup:
        ShowPopup();
        return false;
    }
    return false;
}

void TvxDisplayMessage::ShowBalloon(TMode lMode, const TPointF* lLocation) {
    TCommonCustomForm* main = Application->GetMainForm();
    auto* balloon = new TvxBalloon(main);
    FMessageWindow = balloon;
    TvxCalloutPanel& panel = balloon->GetCalloutPanel();
    // A client-aligned panel takes its size from its window, but here the window must take its
    // size from the content. So alignment is off while BuildContent sizes the panel, and comes
    // back once the window has that size.
    panel.SetAlign(TAlignLayout::None);
    BuildContent(panel);
    balloon->SetBounds(balloon->GetLeft(), balloon->GetTop(), int(panel.GetWidth()), int(panel.GetHeight()));
    panel.SetAlign(TAlignLayout::Client);
    balloon->SetOrigWidth(balloon->GetWidth());
    balloon->SetOrigHeight(balloon->GetHeight());
    // Indexed by the message's position, 0 to 6: the order here must follow the order of that
    // enumeration, and a new position needs an entry.
    static const TvxBalloonPosition cPositions[] = {bpMainFormCenter, bpScreenCenter, bpDesktopCenter,
                                                    bpRightOfControl, bpBelowControl, bpLeftOfControl,
                                                    bpAboveControl};
    balloon->SetPreferredPosition(cPositions[GetPosition()]);
    panel.OnClick = [this](TObject*) {
        if (OnClick) OnClick(this);
    };
    TControl* associate = nullptr;
    if (main && !GetAssociate().empty())
        if (auto* o = main->FindStyleResource(GetAssociate())) associate = o->AsControl();
    // A control found by the name in GetAssociate wins. With no main form, no name or no match,
    // the control set by SetAssociateControl is used, which may be null.
    balloon->SetAssociate(associate ? associate : FAssociateControl);
    balloon->OnBalloonHide = [this](TObject*) { WindowHidden(); };
    if (lMode == TMode::CreateOnly) return;
    if (lLocation)
        balloon->ShowAt(lLocation);
    else
        balloon->Show();
}

bool TvxDisplayMessage::ShowTaskDialog(TMode lMode) {
    auto* form = new TvxTaskForm(nullptr);
    FMessageWindow = form;
    TvxTaskPanel& panel = form->GetTaskPanel();
    FTaskPanel = &panel;
    switch (GetIconType()) {
    case ditDefault:
    case ditCustom:
        panel.GetContent().GetIcon().SetCustomBitmap(&vxPlatform().GetIcon32());
        break;
    // A task dialog does not show the message's own bitmap: this type gets no icon at all.
    case ditBitmap:
        panel.GetContent().GetIcon().SetIconType(itNone);
        break;
    default:
        // The cast needs the remaining icon types to have the same numbers in both enumerations.
        // PaintIcon relies on the same match.
        panel.GetContent().GetIcon().SetIconType(TvxTaskIconType(GetIconType()));
        break;
    }
    panel.GetContent().SetInstruction(GetHeader());
    panel.GetContent().GetText().SetText(GetMessage());
    // The comma decides how clicks are handled. With one, each caption gets a button whose click
    // is reported to OnButtonClick; without one, a single button closes the dialog with mrOk and
    // reports nothing.
    if (GetButton().find(u',') != String::npos) {
        const std::vector<String> captions = Captions(GetButton());
        for (size_t i = 0; i < captions.size(); ++i) {
            TvxTaskCustomButton& b = panel.GetCustomButtons().Add();
            // The value carries the caption's index plus 100, and the click handler takes the 100
            // off again: the second button has 101 and is reported as 1.
            b.SetValue(100 + int(i));
            b.SetCaption(captions[i]);
        }
        panel.OnCustomButtonClicked = [this, form](TObject*, TvxTaskCustomButton* lButton) {
            bool close = true;
            if (OnButtonClick) OnButtonClick(this, lButton->GetValue() - 100, close);
            // A handler that sets its close flag to false keeps the dialog open for another
            // answer.
            if (!close) return;
            if (form->IsModal())
                form->SetModalResult(mrOk);
            else
                form->Close();
        };
    } else {
        TvxTaskCustomButton& b = panel.GetCustomButtons().Add();
        b.SetCaption(GetButton().empty() ? Tr(u"OK") : GetButton());
        b.SetModalResult(mrOk);
    }
    panel.GetButtonArea().SetButtons({});
    if (!GetVerification().empty()) {
        panel.GetVerification().SetVisible(true);
        panel.GetVerification().SetText(GetVerification());
        panel.GetVerification().SetChecked(GetVerificationChecked());
    }
    if (!GetHyperlink().empty())
        AddLinkLabel(panel, GetHyperlink(), [this](TObject* lSender) {
            if (OnLinkClick) OnLinkClick(lSender, static_cast<TFmxObject*>(lSender)->GetTagString(), sltURL);
        });
    switch (GetPosition()) {
    case dmpScreenCenter:
        form->SetPosition(TFormPosition::ScreenCenter);
        break;
    case dmpDesktopCenter:
        form->SetPosition(TFormPosition::DesktopCenter);
        break;
    // The positions beside a control have no meaning for a task dialog and fall back to the centre
    // of the main form.
    default:
        form->SetPosition(TFormPosition::MainFormCenter);
        break;
    }
    panel.BuildPanel();
    if (lMode != TMode::Modal) {
        // Without a modal loop the final state of the check box is known only here. It is stored
        // before the deletion is queued, so an OnFree handler can still read it.
        form->OnClose = [this](TObject*, TCloseAction&) {
            if (FTaskPanel) SetVerificationChecked(FTaskPanel->GetVerification().GetChecked());
            if (FFreeOnClose) FreeLater();
        };
        form->Show();
        return false;
    }
    form->ShowModal();
    // Kept in a local because the message may be deleted before the return, when its own copy is
    // gone.
    const bool checked = panel.GetVerification().GetChecked();
    SetVerificationChecked(checked);
    // The very last step: nothing of the message is touched afterwards.
    if (FFreeOnClose) delete this;
    return checked;
}

void TvxDisplayMessage::ShowPopup() {
    auto* form = new TvxPopupForm(nullptr);
    FMessageWindow = form;
    TPanel& panel = form->GetPanel();
    panel.OnClick = [this](TObject*) {
        if (OnClick) OnClick(this);
    };
    panel.SetAlign(TAlignLayout::None);
    BuildContent(panel);
    // The window is larger than its content by a fixed margin: a panel 250 wide gives a window 266
    // wide.
    form->SetBounds(form->GetLeft(), form->GetTop(), int(panel.GetWidth()) + cPopupExtraWidth,
                    int(panel.GetHeight()) + cPopupExtraHeight);
    panel.SetAlign(TAlignLayout::Client);
    form->OnPopupHide = [this](TObject*) { WindowHidden(); };
    form->ShowWithoutFocus();
    form->CalculatePosition();
}

// Places icon, header, text and buttons from top to bottom, with y as the running lower edge, then
// sets the panel's size, which the callers read to size their window. It also starts the timer, so
// it must run once for each showing.
void TvxDisplayMessage::BuildContent(TControl& lPanel) {
    int iconW = cIconSize, iconH = cIconSize;
    // The scale applies only to pictures 1 to 32 pixels wide: 24 pixels at 1.5 give a box 36 wide.
    // A wider picture keeps the 32 by 32 box and is fitted into it.
    if (GetIconType() == ditBitmap && FBitmap && FBitmap->GetWidth() >= 1 && FBitmap->GetWidth() <= cIconSize) {
        iconW = int(std::lround(FBitmap->GetWidth() * FBitmapScale));
        iconH = int(std::lround(FBitmap->GetHeight() * FBitmapScale));
    }
    auto* icon = new TPaintBox(&lPanel);
    // Icon and labels let the mouse through, so a click on them reaches the panel and its OnClick.
    icon->SetHitTest(false);
    icon->SetBounds(13, 11, float(iconW), float(iconH));
    icon->OnPaint = MakeMethod(this, &TvxDisplayMessage::PaintIcon);
    icon->SetParent(&lPanel);
    FIcon = icon;
    // A picture too big for the icon box is shown round: the circle effect draws it over the empty box.
    if (GetIconType() == ditBitmap && FBitmap && FBitmap->GetWidth() > cIconSize && FShowAsRound) {
        auto* circle = new TCircleTransitionEffect(icon);
        // The centre is given in scaled pixels: the 32-wide box has its centre at 16 for scale 1
        // and at 32 for scale 2.
        const float scale = lPanel.GetScene() ? lPanel.GetScene()->GetSceneScale() : 1;
        circle->SetCenter({scale * float(iconW) / 2, scale * float(iconH) / 2});
        circle->SetCircleSize(1);
        circle->SetFuzzyAmount(0.01f);
        circle->SetProgress(50);
        circle->SetTarget(*FBitmap);
        circle->SetParent(icon);
    }

    TPointF at{13, 46};
    if (!GetHeader().empty()) {
        auto* header = new TLabel(&lPanel);
        header->SetHitTest(false);
        // With the usual icon the header starts at 32 + 21 = 53 and ends at 237, which leaves 13
        // on the right, as on the left.
        header->SetBounds(float(iconW + 21), 9, 184, 37);
        header->SetTextAlign(TTextAlign::Leading);
        header->SetStyleLookup(u"popupformheaderstyle");
        TFont font;
        font.Size = 14;
        font.Style = {fsBold};
        header->SetFont(font);
        header->SetText(GetHeader());
        header->SetParent(&lPanel);
        FLabelHeader = header;
        // Text under a header starts at 56 instead of 46. The other corner applies when a scaled
        // picture rounds to no width, such as 1 pixel at 0.4.
        at = iconW < 1 ? TPointF{61, 49} : TPointF{13, 56};
    }
    float y = at.Y;
    if (!GetMessage().empty()) {
        auto* text = new TLabel(&lPanel);
        text->SetHitTest(false);
        text->SetWordWrap(true);
        TTextLayout layout;
        layout.BeginUpdate();
        layout.Text = GetMessage();
        layout.Font = text->GetFont();
        layout.WordWrap = true;
        // The panel's 250 less 13 on each side. The text is measured first, because the label's
        // height decides where the buttons go.
        layout.MaxSize = {224, 100};
        layout.EndUpdate();
        const TRectF r = layout.TextRect();
        text->SetBounds(at.X, at.Y, std::ceil(r.Width()), std::ceil(r.Height()));
        text->SetText(GetMessage());
        text->SetParent(&lPanel);
        y = std::trunc(text->GetHeight() + y);
    }
    // The starting point for the age that TimerTick adds to the header; only messages without a
    // duration show one.
    if (GetDuration() == 0) FInviteTickCount = vxPlatform().GetTickCount();
    lPanel.SetWidth(float(cPanelWidth));
    bool hasButtons = false;
    if (!GetButton().empty()) {
        const std::vector<String> captions = Captions(GetButton());
        const int n = int(captions.size());
        // The last button has no gap after it. Two buttons take 92 * 2 - 8 = 176, so the row
        // starts at (250 - 176) / 2 = 37.
        const int row = cButtonPitch * n - 8;
        float x = float(std::lround((cPanelWidth - row) * 0.5));
        float last = 0;
        for (int i = 0; i < n; ++i) {
            auto* b = new TButton(&lPanel);
            b->SetStyleLookup(u"ButtonWithFrameStyle");
            b->SetText(captions[size_t(i)]);
            b->SetTag(i);
            b->SetBounds(x, y + 16, float(cButtonWidth), b->GetHeight() > 0 ? b->GetHeight() : 22);
            b->OnClick = [this, i](TObject*) { ButtonClicked(i); };
            b->SetParent(&lPanel);
            x += cButtonPitch;
            last = b->GetHeight();
        }
        // 16 above the buttons and 13 below: with y at 90 and buttons 22 high the panel ends at
        // 141.
        y += 16 + std::trunc(last) + 13;
        hasButtons = n > 0;
    }
    lPanel.SetHeight(y);
    // A set duration wins, even with buttons. Without one, buttons make the message wait and a
    // message without buttons gets 5 seconds. A duration of exactly 1001 equals the waiting mark,
    // so that message does not hide by time either.
    FTimer.SetInterval(GetDuration() >= 1 ? uint32_t(GetDuration()) : hasButtons ? cWaitForButton : cDefaultDuration);
    FTimer.SetEnabled(true);
}

void TvxDisplayMessage::PaintIcon(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) {
    const TBitmap* image = nullptr;
    switch (GetIconType()) {
    case ditDefault:
    case ditCustom:
        image = &vxPlatform().GetIcon32();
        break;
    case ditBitmap:
        image = FBitmap.get();
        break;
    default: {
        auto* c = static_cast<TControl*>(Sender);
        image = TaskIconImage(TvxTaskIconType(GetIconType()), c->GetScene() && c->GetScene()->GetSceneScale() == 2);
        break;
    }
    }
    if (!image || image->GetWidth() < 1) return;
    // A round picture is drawn by its circle effect.
    if (GetIconType() == ditBitmap && image->GetWidth() > cIconSize && FShowAsRound) return;
    Canvas->DrawBitmap(*image, {0, 0, float(image->GetWidth()), float(image->GetHeight())}, ARect, 1);
}

void TvxDisplayMessage::ButtonClicked(int lIndex) {
    // Stopped first, so the time cannot run out while the handler works. If the handler keeps the
    // message open, the timer stays off and the message no longer hides by itself.
    FTimer.SetEnabled(false);
    bool close = true;
    if (OnButtonClick) OnButtonClick(this, lIndex, close);
    if (close) Hide();
}

bool TvxDisplayMessage::PointerOver() const {
    if (auto* b = dynamic_cast<TvxBalloon*>(FMessageWindow.Get())) return b->GetMouseOver();
    if (auto* p = dynamic_cast<TvxPopupForm*>(FMessageWindow.Get())) return p->GetMouseOver();
    return false;
}

void TvxDisplayMessage::TimerTick(TObject*) {
    // The interval itself tells the two kinds of message apart. The recheck interval of 100 also
    // differs from the mark, so later ticks come back to this branch until the pointer has left.
    if (FTimer.GetInterval() != cWaitForButton) {
        if (PointerOver()) {
            FTimer.SetInterval(cPointerRecheck);
            return;
        }
        FTimer.SetEnabled(false);
        Hide();
        return;
    }
    // The text is built from GetHeader each time, so ages do not pile up. The unsigned difference
    // stays right when the tick counter wraps round to zero.
    if (GetDuration() == 0 && FLabelHeader && dynamic_cast<TvxBalloon*>(FMessageWindow.Get()))
        FLabelHeader->SetText(GetHeader() + DisplayMessageAgeText(vxPlatform().GetTickCount() - FInviteTickCount));
}

void TvxDisplayMessage::Hide() {
    TCommonCustomForm* w = FMessageWindow.Get();
    // Balloon and pop-up report their hiding through their own events, which lead to WindowHidden.
    // Another window has no such event here, so WindowHidden is called directly; with no window
    // nothing happens.
    if (auto* b = dynamic_cast<TvxBalloon*>(w)) {
        b->Hide(false);
    } else if (auto* p = dynamic_cast<TvxPopupForm*>(w)) {
        p->HidePopup();
    } else if (w) {
        w->Hide();
        WindowHidden();
    }
}

void TvxDisplayMessage::WindowHidden() {
    if (!FFreeOnClose) return;
    if (FTaskPanel) SetVerificationChecked(FTaskPanel->GetVerification().GetChecked());
    FreeLater();
}

// The window that reports its hiding is still in its own handler: the message goes from the main loop.
void TvxDisplayMessage::FreeLater() {
    // Hiding and closing can both ask for the deletion; a second post would delete the message
    // twice.
    if (FFreeing) return;
    FFreeing = true;
    TThreadQueue::Main()->Post([this] { delete this; });
}

void ShowDisplayMessage(TvxDisplayMessageType lMessageType, TvxDisplayIconType lIconType, const String& lHeader,
                        const String& lText) {
    auto* m = new TvxDisplayMessage;
    m->SetMessageType(lMessageType);
    m->SetIconType(lIconType);
    m->SetHeader(lHeader);
    m->SetMessage(lText);
    // The message owns itself from here on: a task dialog has deleted it before Execute returns,
    // the other kinds delete it later from the main loop. The pointer must not be used after this
    // call.
    m->Execute(true);
}

void ShowDisplayMessageWithBitmap(TvxDisplayMessageType lMessageType, const TBitmap* lBitmap, const String& lHeader,
                                  const String& lText, float lBitmapScale) {
    auto* m = new TvxDisplayMessage;
    m->SetMessageType(lMessageType);
    m->SetIconType(ditBitmap);
    // The message keeps its own copy, so the caller may free its bitmap as soon as this function
    // returns.
    m->SetBitmap(lBitmap);
    m->SetBitmapScale(lBitmapScale);
    m->SetHeader(lHeader);
    m->SetMessage(lText);
    m->Execute(true);
}
