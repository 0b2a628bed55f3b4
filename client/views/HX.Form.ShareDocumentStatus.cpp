/*
 * Builds the whole window in code on one bordered panel and then lets its owner drive it through
 * three calls: show it, change the status line, close it. The user's Close button takes the same
 * path as a close from the program, so both end in CloseStatus. That method works once per object:
 * it hides the form and gives it up for freeing, and the destructor then notifies the watchers. A
 * window that has been closed can't be shown again; a new one has to be made.
 */
#include "client/views/HX.Form.ShareDocumentStatus.h"

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

TFormShareDocumentStatus::TFormShareDocumentStatus(TComponent* AOwner) : TForm(AOwner) {
    UILanguage().RegisterComponent(this, false);
    SetCaption(Tr(u"Sharing Document"));
    SetBorderStyle(TFormBorderStyle::None);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(472);
    SetClientHeight(249);
    RectanglePanel = Make<TvxRectangle>(this, this, u"RectanglePanel", TAlignLayout::Client);
    RectanglePanel->SetFillColor(0xFFFFFFFF);
    RectanglePanel->SetStrokeColor(0xFFAFAFAF);
    RectanglePanel->OnResize = MakeMethod(this, &TFormShareDocumentStatus::PanelResize);
    // Margins of 20 on both sides leave 432 of the panel's 472 for the text.
    const auto label = [&](const char16_t* lName, const String& lText, float lHeight) {
        auto* l = Make<TvxLabel>(this, RectanglePanel, lName, TAlignLayout::Top, lHeight);
        l->SetText(lText);
        l->SetWordWrap(true);
        l->GetMargins().SetRect({20, 6, 20, 0});
        return l;
    };
    LabelHeader = label(u"LabelHeader", Tr(u"Sharing Document"), 30);
    LabelHeader->SetFontColor(0xFF0072D2);
    LabelSubHeader = label(u"LabelSubHeader",
                           Tr(u"The document you selected is being processed for sharing. This can take some time. "
                              u"Once processing has finished, the document will be displayed."),
                           54);
    auto* row = Make<TvxLayout>(this, RectanglePanel, u"LayoutStatus", TAlignLayout::Top, 28);
    row->GetMargins().SetRect({20, 8, 20, 0});
    LabelStatusCaption = Make<TvxLabel>(this, row, u"LabelStatusCaption", TAlignLayout::Left);
    LabelStatusCaption->SetWidth(60);
    LabelStatusCaption->SetText(Tr(u"Status:"));
    LabelStatus = Make<TvxLabel>(this, row, u"LabelStatus", TAlignLayout::Client);
    LabelStatus->SetText(Tr(u"Opening document..."));
    LabelInfo = label(u"LabelInfo", Tr(u"You can close this window at any time while you wait."), 28);
    ButtonClose = Make<TvxButton>(this, RectanglePanel, u"ButtonClose", TAlignLayout::None);
    ButtonClose->SetText(Tr(u"Close"));
    ButtonClose->SetSize(90, 28);
    // Only the 200 lasts; PanelResize replaces the 0 with the centred position.
    ButtonClose->SetPosition({0, 200});
    ButtonClose->OnClick = [this](TObject*) { CloseStatus(); };
    PanelResize(nullptr);
}

TFormShareDocumentStatus::~TFormShareDocumentStatus() {
    // Whoever keeps this window as its status view lets it go now.
    RemoveObjectFreeNotifications(this);
    // Pairs with RegisterComponent in the constructor, so that no registration outlives the form.
    UILanguage().UnregisterComponent(this);
}

// Centres the button and keeps its height on the panel. The integer division gives a whole
// coordinate: (472 - 90) / 2 = 191, and a panel of 473 gives 191 too.
void TFormShareDocumentStatus::PanelResize(TObject*) {
    ButtonClose->SetPosition(
        {float(int32_t(RectanglePanel->GetWidth() - ButtonClose->GetWidth()) / 2), ButtonClose->GetPosition().GetY()});
}

void TFormShareDocumentStatus::ShowStatus() {
    Guarded(this, u"ShowStatus", [&] { Show(); });
}

void TFormShareDocumentStatus::CloseStatus() {
    Guarded(this, u"CloseStatus", [&] {
        // A second close, such as one from the program after the user's click, must not release
        // the form again. The flag is set before Activate and Hide, so a call made from within
        // them also stops here.
        if (FClosing) return;
        FClosing = true;
        // The main window comes to the front.
        if (TCommonCustomForm* main = Application ? Application->GetMainForm() : nullptr; main && main != this)
            main->Activate();
        Hide();
        Release();
    });
}

// Any step other than dsOptimize reads as converting; the opening text set by the constructor
// doesn't come back.
void TFormShareDocumentStatus::UpdateStatus(TDocumentStep lStep) {
    Guarded(this, u"UpdateStatus", [&] {
        LabelStatus->SetText(lStep == dsOptimize ? Tr(u"Optimizing document for sharing...")
                                                 : Tr(u"Converting document..."));
    });
}
