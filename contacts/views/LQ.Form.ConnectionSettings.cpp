/*
 * Shows the connection settings in a fixed-size dialog and stores them when OK is pressed. The
 * editing itself is done by the embedded TFrameSettingsConnectionItems; the form adds the header,
 * the panel and the buttons around it. OK has the frame save, then writes both settings objects
 * held by the logic and only then sets the modal result. Cancel has no handler, just a modal
 * result, so it bypasses all of this.
 */
#include "contacts/views/LQ.Form.ConnectionSettings.h"

#include "common/Shared.CommonSettings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Frame.SettingsConnection.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

TFormConnectionSettings::TFormConnectionSettings(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormConnectionSettings");
    SetCaption(u"Connection Settings");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(487);
    SetClientHeight(618);
    BuildControls();
    // Registered last, when all controls exist, and unregistered in the destructor so that the
    // language object keeps no pointer to a freed form.
    UILanguage().RegisterComponent(this, true);
}

TFormConnectionSettings::~TFormConnectionSettings() {
    UILanguage().UnregisterComponent(this);
}

void TFormConnectionSettings::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(56);
    LayoutHeader->GetPadding().SetRect({16, 8, 16, 8});
    ImageHeader = Make<TvxImage>(this, LayoutHeader, u"ImageHeader", TAlignLayout::Left);
    ImageHeader->SetWidth(40);
    LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->GetMargins().SetLeft(8);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");
    LabelHeader->SetText(u"Connection settings");

    LayoutFooter = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    LayoutFooter->SetHeight(48);
    LayoutFooter->GetPadding().SetRect({16, 12, 16, 12});
    ButtonCancel = Make<TvxButton>(this, LayoutFooter, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(100);
    ButtonCancel->SetText(u"Cancel");
    ButtonCancel->ModalResult = mrCancel;
    ButtonOK = Make<TvxButton>(this, LayoutFooter, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(u"OK");
    ButtonOK->OnClick = MakeMethod(this, &TFormConnectionSettings::ButtonOKClick);

    // The panel takes what the header and footer leave: 618 - 56 - 48 = 514 high, and 487 less two
    // margins of 16 = 455 wide. The 28 of the setting header and the frame's top margin of 8 then
    // leave the frame 478.
    RectanglePanel = Make<TvxRectangle>(this, this, u"RectanglePanel", TAlignLayout::Client);
    RectanglePanel->GetMargins().SetRect({16, 0, 16, 0});
    RectanglePanel->SetFillColor(TAlphaColors::White);
    RectangleSettingHeader = Make<TvxRectangle>(this, RectanglePanel, u"RectangleSettingHeader", TAlignLayout::Top);
    RectangleSettingHeader->SetHeight(28);
    RectangleSettingHeader->SetFillColor(0xFFE5E5E5);
    RectangleSettingHeader->GetPadding().SetRect({8, 0, 8, 0});
    LabelSetting = Make<TvxLabel>(this, RectangleSettingHeader, u"LabelSetting", TAlignLayout::Client);
    LabelSetting->SetText(u"Setting");
    LayoutSettingItems = Make<TvxLayout>(this, RectanglePanel, u"LayoutSettingItems", TAlignLayout::Client);
    // The form is passed as owner and so frees the frame; the parent set below only decides where
    // it is displayed.
    FrameSettingsConnectionItems = new TFrameSettingsConnectionItems(this);
    FrameSettingsConnectionItems->SetAlign(TAlignLayout::Client);
    FrameSettingsConnectionItems->GetMargins().SetTop(8);
    FrameSettingsConnectionItems->SetParent(LayoutSettingItems);
}

void TFormConnectionSettings::SaveToXML() {
    TLQLogic* logic = LQLogic();
    // Without the logic there are no settings objects to write, and the OK handler still goes on
    // to close the dialog.
    if (!logic) return;
    // The two objects are checked separately, so a missing one doesn't keep the other from being
    // saved.
    if (TXMLCommonSettingsData* common = logic->GetCommonSettingsData()) common->Save();
    if (TXMLLQSettingsData* settings = logic->GetLQSettingsData()) settings->Save();
}

void TFormConnectionSettings::ButtonOKClick(TObject*) {
    Guarded(this, u"ButtonOKClick", [&] {
        // The frame goes first, so that whatever it changes in the settings objects is included in
        // the files written next. If either step throws, mrOk isn't set.
        FrameSettingsConnectionItems->Save();
        SaveToXML();
        SetModalResult(mrOk);
    });
}
