/*
 * Builds a header, a message and two buttons, one for each place a file can come from. Both
 * buttons close the surrounding form first; the local one then hands over to the OnClickShareLocal
 * delegate, while the cloud one calls the share logic directly. The texts are set in
 * OnChangeLanguage, which the constructor also uses for the first filling.
 */
#include "client/views/HX.Frame.PopupShareOpenFile.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxPictures.h"
#include "controls/HX.View.Layout.h"

TFramePopupShareOpenFile::TFramePopupShareOpenFile(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FramePopupShareOpenFile");
    SetSize(258, 155);
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::MostTop, 24);
    ButtonInfo = Make<TvxImageButton>(this, LayoutHeader, u"ButtonInfo", TAlignLayout::Right);
    ButtonInfo->SetSize(24, 24);
    ButtonInfo->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    ButtonInfo->SetText(u"?");
    ButtonInfo->OnClick = MakeMethod(this, &TFramePopupShareOpenFile::ButtonInfoClick);
    LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->SetTextAlign(TTextAlign::Center);
    TFont bold = LabelHeader->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelHeader->SetFont(bold);
    LabelMessage = Make<TvxLabel>(this, this, u"LabelMessage", TAlignLayout::Top, 24);
    LabelMessage->SetTextAlign(TTextAlign::Center);
    LabelMessage->SetWordWrap(true);
    LayoutShareOpenFile = Make<TvxLayout>(this, this, u"LayoutShareOpenFile", TAlignLayout::Client);
    // Takes no text, because OnChangeLanguage supplies it. Two buttons of 124 with side margins of
    // 2 need 256 of the frame's width of 258.
    const auto button = [&](const char16_t* lName, TAlignLayout lAlign) {
        auto* b = Make<TvxButton>(this, LayoutShareOpenFile, lName, lAlign);
        b->SetSize(124, 75);
        b->GetMargins().SetRect({2, 8, 2, 8});
        b->SetStyleLookup(u"ImageButtonVerticalTextStyle");
        b->SetWordWrap(true);
        return b;
    };
    ButtonMyComputer = button(u"ButtonMyComputer", TAlignLayout::Left);
    SetStyleImagePicture(*ButtonMyComputer, {u"computer", u"computer-symbolic", nullptr, 0}, 24);
    ButtonMyComputer->OnClick = MakeMethod(this, &TFramePopupShareOpenFile::ButtonMyComputerClick);
    ButtonCloudStorage = button(u"ButtonCloudStorage", TAlignLayout::Right);
    SetStyleImagePicture(*ButtonCloudStorage, {u"cloud", u"folder-remote-symbolic", nullptr, 0}, 24);
    ButtonCloudStorage->OnClick = MakeMethod(this, &TFramePopupShareOpenFile::ButtonCloudStorageClick);
    // Has to come after the labels and both buttons are created, since it dereferences them.
    OnChangeLanguage(this);
    UILanguage().RegisterComponent(this, false);
}

TFramePopupShareOpenFile::~TFramePopupShareOpenFile() {
    UILanguage().UnregisterComponent(this);
}

// Translates from the source texts again at each call, so it can run any number of times.
void TFramePopupShareOpenFile::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        LabelHeader->SetText(TLanguage::TranslateText(u"File Location"));
        LabelMessage->SetText(TLanguage::TranslateText(u"Select from where you want to share a file."));
        ButtonMyComputer->SetText(TLanguage::TranslateText(u"From My Computer"));
        // Before the HX logic exists the name is empty, and the cloud button's text simply lacks
        // it until the next call.
        const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
        ButtonCloudStorage->SetText(Format(TLanguage::TranslateText(u"From %s Cloud"), {product}));
    });
}

// Closes the nearest form above the frame and leaves outer forms alone. A frame that sits in no
// form is left as it is.
void TFramePopupShareOpenFile::ClosePopup() {
    for (TFmxObject* p = GetParent(); p; p = p->GetParent())
        if (auto* form = dynamic_cast<TCommonCustomForm*>(p)) {
            form->Close();
            return;
        }
}

void TFramePopupShareOpenFile::ButtonMyComputerClick(TObject* Sender) {
    Guarded(this, u"ButtonMyComputerClick", [&] {
        // The balloon goes first, so that the file dialog is not left behind it.
        ClosePopup();
        // The delegate may be unset; the click then does no more than close the pop-up.
        if (OnClickShareLocal) OnClickShareLocal(Sender);
    });
}

void TFramePopupShareOpenFile::ButtonCloudStorageClick(TObject*) {
    Guarded(this, u"ButtonCloudStorageClick", [&] {
        // Same order as for the local file: the pop-up is gone before the share logic takes over.
        ClosePopup();
        ShareLogic()->ShareFilesHandoutsFromCloud();
    });
}

void TFramePopupShareOpenFile::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // The conference logic's manual address goes first, and the handouts topic is the fallback
        // for an empty one.
        String url = ConferenceLogic()->WLOnlineManualURL();
        if (url.empty()) url = GetHelpTopicURL(mtHandouts);
        OpenDocument(url);
    });
}
