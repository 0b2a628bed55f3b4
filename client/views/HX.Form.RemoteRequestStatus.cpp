/*
 * Builds the borderless notice in code and drives it with two calls: ShowRequest fills in the
 * texts and opens the window, and SetStatus replaces the waiting text with the answer and starts
 * the timer that closes it. The button and the timer both end in Close, whose handler has the form
 * freed. A pointer to the form is therefore good only until the free notification that the
 * destructor sends.
 */
#include "client/views/HX.Form.RemoteRequestStatus.h"

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

namespace {

TvxLabel* TextLabel(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, float lHeight) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    label->SetWordWrap(true);
    label->GetMargins().SetBottom(8);
    return label;
}

} // namespace

TFormRemoteRequestStatus::TFormRemoteRequestStatus(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormRemoteRequestStatus");
    SetCaption(TLanguage::TranslateText(u"Remote File Access"));
    SetBorderStyle(TFormBorderStyle::None);
    SetTransparency(true);
    SetClientWidth(500);
    SetClientHeight(249);
    SetPosition(TFormPosition::MainFormCenter);
    GetPadding().SetRect({20, 20, 20, 20});
    RectangleBackground = Make<TRectangle>(this, this, u"RectangleBackground", TAlignLayout::Client);
    RectangleBackground->XRadius = 6;
    RectangleBackground->YRadius = 6;
    RectangleBackground->SetFillColor(0xFFFFFFFF);
    RectangleBackground->SetStrokeColor(0xFFAFAFAF);
    RectangleBackground->GetPadding().SetRect({16, 16, 16, 16});
    LabelHeader = TextLabel(this, RectangleBackground, u"LabelHeader", 24);
    // The heading stays on one line, so the wrapping that TextLabel turns on is taken back here.
    LabelHeader->SetWordWrap(false);
    // This copy of the heading's font, made bold, is used again for LabelStatus below, so the
    // answer stands out in the same way.
    TFont bold = LabelHeader->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelHeader->SetFont(bold);
    LabelHeader->SetFontColor(0xFF0072D2);
    LabelSubHeader = TextLabel(this, RectangleBackground, u"LabelSubHeader", 60);
    LayoutLabelStatus = Make<TvxLayout>(this, RectangleBackground, u"LayoutLabelStatus", TAlignLayout::Top, 24);
    LabelStatusCaption = Make<TvxLabel>(this, LayoutLabelStatus, u"LabelStatusCaption", TAlignLayout::Left);
    LabelStatusCaption->SetWidth(60);
    LabelStatusCaption->SetText(TLanguage::TranslateText(u"Status:"));
    LabelStatus = Make<TvxLabel>(this, LayoutLabelStatus, u"LabelStatus", TAlignLayout::Client);
    LabelStatus->SetFont(bold);
    LabelStatus->SetText(TLanguage::TranslateText(u"waiting..."));
    LabelInfo = TextLabel(this, RectangleBackground, u"LabelInfo", 24);
    LabelInfo->SetText(TLanguage::TranslateText(u"You can close this window at any time while you wait."));
    ButtonClose = Make<TvxButton>(this, RectangleBackground, u"ButtonClose", TAlignLayout::Bottom);
    // Taken out of the bottom docking so that FormResize can centre the button; a docked button
    // would be stretched across the window.
    ButtonClose->SetAlign(TAlignLayout::None);
    ButtonClose->SetSize(128, 26);
    ButtonClose->SetText(TLanguage::TranslateText(u"Close"));
    ButtonClose->OnClick = [this](TObject*) { Close(); };
    // The timer stays off until SetStatus, so an unanswered request keeps its notice open until
    // the user closes it.
    TimerHide.SetEnabled(false);
    TimerHide.SetInterval(cHideAfterMs);
    TimerHide.OnTimer = [this](TObject*) {
        // Stopped before Close so that the timer fires once for an answer.
        TimerHide.SetEnabled(false);
        Close();
    };
    OnClose = MakeMethod(this, &TFormRemoteRequestStatus::FormClose);
    OnResize = MakeMethod(this, &TFormRemoteRequestStatus::FormResize);
    UILanguage().RegisterComponent(this, false);
    // Places the button for the starting size; later sizes come through OnResize.
    FormResize(this);
}

TFormRemoteRequestStatus::~TFormRemoteRequestStatus() {
    // The timer's handler uses this form, so it is stopped before the form is torn down.
    TimerHide.SetEnabled(false);
    UILanguage().UnregisterComponent(this);
    // The logic forgets this notice and makes a new one for the next request.
    RemoveObjectFreeNotifications(this);
}

void TFormRemoteRequestStatus::FormResize(TObject*) {
    Guarded(this, u"FormResize", [&] {
        // With the starting 500 by 249 client area and 20 of form padding, the rectangle is 460 by
        // 209. The width between its paddings is 460 - 32 = 428, so the button's left edge is 16 +
        // (428 - 128) / 2 = 166.
        const float width = RectangleBackground->GetWidth() - RectangleBackground->GetPadding().GetLeft() -
                            RectangleBackground->GetPadding().GetRight();
        // Only the bottom padding is taken off, because the top position counts from the
        // rectangle's upper edge: 209 - 16 - 26 = 167.
        const float height = RectangleBackground->GetHeight() - RectangleBackground->GetPadding().GetBottom();
        ButtonClose->SetPosition({RectangleBackground->GetPadding().GetLeft() +
                                      float(int(std::max(0.0f, width - ButtonClose->GetWidth())) / 2),
                                  std::max(0.0f, height - ButtonClose->GetHeight())});
    });
}

void TFormRemoteRequestStatus::ShowRequest(const String& lRequest, const String& lUserName) {
    Guarded(this, u"ShowRequest", [&] {
        LabelHeader->SetText(lRequest);
        LabelSubHeader->SetText(Format(
            TLanguage::TranslateText(u"Your request for %s of %s has been sent to the remote computer. This user "
                                     u"can allow or deny your request. Awaiting response..."),
            {lRequest, lUserName}));
        Show();
    });
}

void TFormRemoteRequestStatus::SetStatus(const String& lText) {
    Guarded(this, u"SetStatus", [&] {
        LabelStatus->SetText(lText);
        // Turning the timer off and on restarts its interval, so a second status is also shown for
        // the full cHideAfterMs.
        TimerHide.SetEnabled(false);
        TimerHide.SetEnabled(true);
    });
}

void TFormRemoteRequestStatus::FormClose(TObject*, TCloseAction& Action) {
    // Closing frees the form instead of hiding it, so nothing may use the form after Close has run
    // its course.
    Action = caFree;
}
