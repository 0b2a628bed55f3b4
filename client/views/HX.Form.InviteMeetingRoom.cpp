/*
 * Lets the host of a meeting bring in room systems, either by calling one at a SIP, SIPS or H.323
 * address or by handing out dial-in addresses that a room system can call. One window holds both
 * pages. Show resets it and refills its grids and lists from the conference logic, and OnStatus
 * later feeds call progress back into it. UpdateControls derives enabled states and
 * state-dependent texts from the call status, the pending-creation flag and the grid's row count,
 * so it runs after a change to these. FUpdating is raised while code writes to the controls, so
 * that their change handlers do not treat this as user input.
 */
#include "client/views/HX.Form.InviteMeetingRoom.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Form.InviteByQuorvaneMail.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.InviteKindSelection.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Dialogs.h"

#include "platform/fmx/FMX.Build.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr TAlphaColor cBlack = 0xFF000000;
constexpr int cHelpTopicRoomSystem = 18;
// Label width plus right margin of the address book link add up to this value in UpdateControls.
constexpr float cEditLinkRight = 463;

// Takes the font by value, so the label the font was read from changes only when the result is set
// on it.
TFont Bold13(TFont lFont) {
    lFont.Size = 13;
    lFont.Style = {TFontStyle::fsBold};
    return lFont;
}

// A text shorter than lLength is returned whole, so a comparison with a longer prefix simply
// fails.
String LowerPrefix(const String& lAddress, size_t lLength) {
    return LowerCase(lAddress.substr(0, lLength));
}

// Ignores case. The length test makes a half-typed prefix fail: "sip" does not start with "sip:".
bool StartsWithText(const String& lText, const String& lPrefix) {
    return lText.size() >= lPrefix.size() && SameText(lText.substr(0, lPrefix.size()), lPrefix);
}

} // namespace

// ---------------------------------------------------------------- addresses

namespace RoomSystemAddress {

// The prefixes need separate lengths: the first four characters of "sips:room1" are "sips", which
// is not "sip:", so only the five-character test finds it. Letter case does not matter.
bool IncludingProtocolInAddress(const String& lAddress) {
    return LowerPrefix(lAddress, 4) == u"sip:" || LowerPrefix(lAddress, 5) == u"sips:" ||
           LowerPrefix(lAddress, 5) == u"h323:";
}

// The results serve both as grid text and, in lower case, as address prefixes, so they are not
// passed through Tr. A protocol outside the four gives an empty string.
String ProtocolToString(TRoomSystemProtocolType lProtocol) {
    switch (lProtocol) {
    case ptAuto:
        return u"Auto";
    case ptSIP:
        return u"SIP";
    case ptSIPS:
        return u"SIPS";
    case ptH323:
        return u"H323";
    default:
        return String();
    }
}

// ptAuto and ptUnknown have no prefix of their own; an address for them is written bare.
static bool HasPrefix(TRoomSystemProtocolType lProtocol) {
    return lProtocol == ptSIP || lProtocol == ptSIPS || lProtocol == ptH323;
}

// Replaces the prefix of an address instead of stacking a second one on it. "SIPS: room1" with
// ptH323 loses "SIPS:" and the blank after it and becomes "h323:room1"; with ptAuto it becomes
// plain "room1".
String MakeAddressWithProtocol(const String& lAddress, TRoomSystemProtocolType lProtocol) {
    String address = lAddress;
    if (IncludingProtocolInAddress(address)) {
        address = address.substr(address.find(u':') + 1);
        size_t first = 0;
        // Skips blanks and control characters (codes below 33) after the colon, so they do not end
        // up between the new prefix and the address. This happens only when a prefix was removed;
        // other addresses keep their leading blanks.
        while (first < address.size() && address[first] < 33)
            ++first;
        address = address.substr(first);
    }
    if (HasPrefix(lProtocol)) address = LowerCase(ProtocolToString(lProtocol)) + u":" + address;
    return address;
}

// A prefix already in the stored address wins over the contact's protocol: a SIP contact stored as
// "h323:room1" is returned unchanged, while "room1" becomes "sip:room1". A null contact gives an
// empty string.
String GetAddressStringFromContact(const TRoomSystemContact* lContact) {
    if (!lContact) return String();
    const String& address = lContact->GetAddress();
    if (HasPrefix(lContact->GetProtocol()) && !IncludingProtocolInAddress(address))
        return LowerCase(ProtocolToString(lContact->GetProtocol())) + u":" + address;
    return address;
}

} // namespace RoomSystemAddress

using namespace RoomSystemAddress;

// ---------------------------------------------------------------- the grid

TInviteMeetingRoomGrid::TInviteMeetingRoomGrid(TComponent* AOwner) : TvxLayout(AOwner) {
    // The header sits outside the scroll box, so it stays in place while the rows scroll.
    FHeader = Make<TvxLayout>(this, this, nullptr, TAlignLayout::Top, FHeaderHeight);
    FScroll = Make<TVertScrollBox>(this, this, nullptr, TAlignLayout::Client);
    FScroll->ShowScrollBars = false;
}

// Call this before rows are added. AddRow creates one text per column known at that moment, and
// Relayout looks up a width for each of those texts. New columns start 64 wide; header labels are
// added as needed but not removed.
void TInviteMeetingRoomGrid::SetColumnCount(int lCount) {
    FColumnWidths.resize(size_t(lCount), 64);
    while (int(FHeaderCells.size()) < lCount) {
        auto* l = Make<TvxLabel>(GetOwner(), FHeader, nullptr, TAlignLayout::Left);
        SetBold(*l);
        FHeaderCells.push_back(l);
    }
    Relayout();
}

// A width of 0 hides the column but keeps its texts readable through GetCells. Both address grids
// use this for column 3, which holds the key of the row.
void TInviteMeetingRoomGrid::SetColumnWidth(int lCol, float lWidth) {
    FColumnWidths.at(size_t(lCol)) = lWidth;
    Relayout();
}

void TInviteMeetingRoomGrid::SetHeaderHeight(float v) {
    FHeaderHeight = v;
    FHeader->SetHeight(v);
}

void TInviteMeetingRoomGrid::SetHeader(int lCol, const String& lText) {
    FHeaderCells.at(size_t(lCol))->SetText(lText);
}

String TInviteMeetingRoomGrid::GetHeader(int lCol) const {
    return FHeaderCells.at(size_t(lCol))->GetText();
}

// Empties the header texts as well as the rows, so the caller has to write the headers again, as
// BuildGrids and UpdateDialInInfrormation do. Column widths are kept. Pointers to cell controls
// are dead after this call.
void TInviteMeetingRoomGrid::Clear() {
    for (TRow& r : FRows)
        delete r.Panel; // frees its cells and the controls put into them
    FRows.clear();
    FSelected = -1;
    for (TvxLabel* l : FHeaderCells)
        l->SetText(String());
    FScroll->UpdateContent();
}

// Returns the new row's number, which the other row methods expect. Rows count from 1 because the
// header counts as row 0, both here and in GetRowCount.
int TInviteMeetingRoomGrid::AddRow() {
    TRow r;
    r.Panel = Make<TvxRectangle>(GetOwner(), FScroll->GetContent(), nullptr, TAlignLayout::Top, RowHeight);
    // Top-aligned rows keep the order of their positions: each new one goes below the others.
    r.Panel->SetPosition({0, 100000.0f + float(FRows.size()) * 1000.0f});
    // The alpha byte is 0, so an unselected row has no visible fill; SelectRow switches between
    // this and an opaque colour.
    r.Panel->SetFillColor(0x00FFFFFF);
    r.Panel->SetStrokeColor(0xFFE0E0E0);
    // Read before the push_back below: with no data rows the count is 1, the header alone, so the
    // first row gets number 1 and is stored at index 0. The click handler can keep the number
    // because rows are removed only all together, by Clear.
    const int row = GetRowCount();
    r.Panel->OnClick = [this, row](TObject*) {
        if (OnRowClick) OnRowClick(row);
    };
    for (size_t c = 0; c < FColumnWidths.size(); ++c) {
        auto* l = Make<TvxLabel>(GetOwner(), r.Panel, nullptr, TAlignLayout::Left);
        // Lets a click on the text go through to the panel, whose OnClick reports the row.
        l->SetHitTest(false);
        l->SetWordWrap(true);
        l->GetMargins().SetLeft(4);
        r.Texts.push_back(l);
        // Keeps Controls as long as Texts, so that one column number indexes both.
        r.Controls.push_back(nullptr);
    }
    FRows.push_back(r);
    // Gives the new texts their widths and decides again whether the scroll bar is needed.
    Relayout();
    return row;
}

// Data rows only, from 1. Row 0 would turn into a huge index and make at() throw; header texts are
// written through SetHeader.
void TInviteMeetingRoomGrid::SetCells(int lCol, int lRow, const String& lText) {
    FRows.at(size_t(lRow - 1)).Texts.at(size_t(lCol))->SetText(lText);
}

// Unlike SetCells, this accepts row 0 and then returns the header text.
String TInviteMeetingRoomGrid::GetCells(int lCol, int lRow) const {
    if (lRow == 0) return GetHeader(lCol);
    return FRows.at(size_t(lRow - 1)).Texts.at(size_t(lCol))->GetText();
}

// The control becomes a child of the cell's text, so it is hidden along with a zero-width column
// and freed with the row by Clear. Callers must not delete it themselves.
void TInviteMeetingRoomGrid::SetCellControl(int lCol, int lRow, TControl* lControl) {
    TRow& r = FRows.at(size_t(lRow - 1));
    r.Controls.at(size_t(lCol)) = lControl;
    lControl->SetParent(r.Texts.at(size_t(lCol)));
    lControl->SetAlign(TAlignLayout::Center);
}

// Gives nullptr for a cell that holds only text.
TControl* TInviteMeetingRoomGrid::GetCellControl(int lCol, int lRow) const {
    return FRows.at(size_t(lRow - 1)).Controls.at(size_t(lCol));
}

TControl* TInviteMeetingRoomGrid::GetRowControl(int lRow) const {
    return FRows.at(size_t(lRow - 1)).Panel;
}

// Repaints each row, which also removes the earlier highlight. A number that matches no row, such
// as 0, leaves the grid without a highlight.
void TInviteMeetingRoomGrid::SelectRow(int lRow) {
    FSelected = lRow;
    for (size_t i = 0; i < FRows.size(); ++i)
        FRows[i].Panel->SetFillColor(int(i) + 1 == lRow ? 0xFFD6EAF8 : 0x00FFFFFF);
}

bool TInviteMeetingRoomGrid::GetVerticalScrollBarVisible() const {
    return FScroll->ShowScrollBars;
}

// Applies widths, row height and scroll bar state to what is already built. RowHeight and
// ScrollBarFromRows are plain fields, so a new value in them takes effect at the next call, for
// instance from AddRow or SetColumnWidth.
void TInviteMeetingRoomGrid::Relayout() {
    for (size_t c = 0; c < FHeaderCells.size() && c < FColumnWidths.size(); ++c) {
        FHeaderCells[c]->SetWidth(FColumnWidths[c]);
        FHeaderCells[c]->SetVisible(FColumnWidths[c] > 0);
    }
    for (TRow& r : FRows) {
        r.Panel->SetHeight(RowHeight);
        for (size_t c = 0; c < r.Texts.size(); ++c) {
            r.Texts[c]->SetWidth(FColumnWidths[c]);
            r.Texts[c]->SetVisible(FColumnWidths[c] > 0);
        }
    }
    // GetRowCount includes the header. With ScrollBarFromRows at 4, three data rows give 4 > 4, so
    // no bar, and the fourth gives 5 > 4 and shows it.
    FScroll->ShowScrollBars = GetRowCount() > ScrollBarFromRows;
    FScroll->UpdateContent();
}

// ---------------------------------------------------------------- the dial-in row's buttons

TFrameInviteMeetingRoomGridButtonCell::TFrameInviteMeetingRoomGridButtonCell(TComponent* AOwner, int32_t lIndex)
    : TFrame(AOwner), FIndex(lIndex) {
    // The two layouts fill the same area and UpdateConnected shows one of them at a time: the
    // buttons while the address is free, the status text once a room system is connected. FIndex
    // is the grid row, passed back with each click.
    SetSize(188, 30);
    LayoutButtons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Client);
    ButtonInvite = Make<TvxButton>(this, LayoutButtons, u"ButtonInvite", TAlignLayout::Left);
    ButtonInvite->SetWidth(90);
    ButtonInvite->OnClick = [this](TObject*) {
        // Sends the button rather than the frame as sender, because the window's handler anchors
        // its balloon to the control it receives.
        if (FOnInviteButtonClick) FOnInviteButtonClick(ButtonInvite, FIndex);
    };
    ButtonDelete = Make<TvxButton>(this, LayoutButtons, u"ButtonDelete", TAlignLayout::Right);
    ButtonDelete->SetWidth(90);
    ButtonDelete->OnClick = [this](TObject*) {
        if (FOnDeleteButtonClick) FOnDeleteButtonClick(this, FIndex);
    };
    LayoutStatus = Make<TvxLayout>(this, this, u"LayoutStatus", TAlignLayout::Client);
    LayoutStatus->SetVisible(false);
    LabelStatus = Make<TvxLabel>(this, LayoutStatus, u"LabelStatus", TAlignLayout::Client);
    LabelStatus->SetFont(Bold13(LabelStatus->GetFont()));
    LabelStatus->SetFontColor(TFormInviteMeetingRoom::cConnectedColor);
    UpdateTexts();
    // Paired with UnregisterComponent in the destructor. These frames are freed whenever the
    // dial-in grid is cleared, long before the window goes, so the registration must not outlive
    // them.
    UILanguage().RegisterComponent(this, false);
}

void TFrameInviteMeetingRoomGridButtonCell::UpdateTexts() {
    ButtonInvite->SetText(Tr(u"Invite"));
    ButtonInvite->GetHint().SetText(Tr(u"Invite attendees to a meeting."));
    ButtonDelete->SetText(Tr(u"Delete"));
    LabelStatus->SetText(Tr(u"Connected "));
}

TFrameInviteMeetingRoomGridButtonCell::~TFrameInviteMeetingRoomGridButtonCell() {
    UILanguage().UnregisterComponent(this);
}

// Exactly one of the two layouts is visible after this call.
void TFrameInviteMeetingRoomGridButtonCell::UpdateConnected(bool lConnected) {
    LayoutButtons->SetVisible(!lConnected);
    LayoutStatus->SetVisible(lConnected);
}

// ---------------------------------------------------------------- the window

TFormInviteMeetingRoom::TFormInviteMeetingRoom(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormInviteMeetingRoom");
    SetClientWidth(569);
    SetClientHeight(570);
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    GetPadding().SetRect({12, 10, 12, 8});
    // Closing only hides the window, so the same object can be shown again; Show then rebuilds its
    // contents.
    OnClose = [](TObject*, TCloseAction& Action) { Action = TCloseAction::caHide; };

    LayoutButtons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Top, 40);
    ImageCheckboxDialOut = Make<TvxImageCheckbox>(this, LayoutButtons, u"ImageCheckboxDialOut", TAlignLayout::Left);
    ImageCheckboxDialOut->SetWidth(260);
    // The two image checkboxes work as the tab strip: Initialize hides the real tabs, and these
    // handlers switch the page.
    ImageCheckboxDialOut->OnChange = MakeMethod(this, &TFormInviteMeetingRoom::ImageCheckboxDialOutChange);
    ImageCheckboxDialIn = Make<TvxImageCheckbox>(this, LayoutButtons, u"ImageCheckboxDialIn", TAlignLayout::Left);
    ImageCheckboxDialIn->SetWidth(280);
    ImageCheckboxDialIn->OnChange = MakeMethod(this, &TFormInviteMeetingRoom::ImageCheckboxDialInChange);

    // ---- footer
    // As high as the footer frame is made, so that its buttons keep their height.
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 52);
    ButtonHelp = Make<TvxImageButton>(this, footer, u"ButtonHelp", TAlignLayout::Left);
    ButtonHelp->SetWidth(28);
    if (const TBitmap* help = GetFrameImageList()->GetBitmap(u"ImageNotificationInviteLink"))
        ButtonHelp->SetBitmap(help);
    ButtonHelp->OnClick = MakeMethod(this, &TFormInviteMeetingRoom::ButtonHelpClick);
    FrameFooter = Make<TFrame2ButtonsFooter>(this, footer, u"FrameFooter", TAlignLayout::Client);
    FrameFooter->GetButtonCancel().SetVisible(false);
    FrameFooter->GetButtonOK().OnClick = [this](TObject*) { Close(); };

    TabControlContents = Make<TTabControl>(this, this, u"TabControlContents", TAlignLayout::Client);
    TabItemDialOut = TabControlContents->AddTab(String());
    TabItemDialOut->SetName(u"TabItemDialOut");
    TabItemDialIn = TabControlContents->AddTab(String());
    TabItemDialIn->SetName(u"TabItemDialIn");

    // ---- dial out
    TFmxObject* out = TabItemDialOut->GetContent();
    FLabelAddress = Make<TvxLabel>(this, out, u"LabelAddress", TAlignLayout::Top, 22);
    ComboEditAddress = Make<TvxComboEdit>(this, out, u"ComboEditAddress", TAlignLayout::Top, 26);
    ComboEditAddress->GetMargins().SetRight(4);
    ComboEditAddress->OnChangeTracking = MakeMethod(this, &TFormInviteMeetingRoom::ComboEditAddressChangeTracking);
    ComboEditAddress->OnExit = [this](TObject*) { ComboEditAddress->SetItemIndex(-1); };
    auto* protocolRow = Make<TvxLayout>(this, out, u"LayoutProtocol", TAlignLayout::Top, 30);
    // Top-aligned controls stack by their vertical position. The values 1000, 2000, 3000 and 3500
    // on this page only set the order (protocol, dialing, title, link); alignment then works out
    // the real places.
    protocolRow->SetPosition({0, 1000});
    protocolRow->GetMargins().SetTop(6);
    RadioButtonAuto = Make<TvxRadioButton>(this, protocolRow, u"RadioButtonAuto", TAlignLayout::Left);
    RadioButtonAuto->SetWidth(70);
    // The shared group name makes Auto and Manual exclude each other. Checking one therefore
    // changes both, and RadioButtonChange has to sort out the two events.
    RadioButtonAuto->GroupName = u"Protocol";
    RadioButtonAuto->OnChange = MakeMethod(this, &TFormInviteMeetingRoom::RadioButtonChange);
    RadioButtonManual = Make<TvxRadioButton>(this, protocolRow, u"RadioButtonManual", TAlignLayout::Left);
    RadioButtonManual->SetWidth(80);
    RadioButtonManual->GroupName = u"Protocol";
    RadioButtonManual->OnChange = MakeMethod(this, &TFormInviteMeetingRoom::RadioButtonChange);
    ComboBoxProtocol = Make<TvxComboBox>(this, protocolRow, u"ComboBoxProtocol", TAlignLayout::Left);
    ComboBoxProtocol->SetWidth(100);
    ComboBoxProtocol->OnChange = MakeMethod(this, &TFormInviteMeetingRoom::ComboBoxProtocolChange);
    ImageTargetInfo = Make<TImage>(this, protocolRow, u"ImageTargetInfo", TAlignLayout::Left);
    ImageTargetInfo->SetWidth(24);
    ImageTargetInfo->GetMargins().SetLeft(6);
    GetFrameImageList()->AssignTo(u"ImageNotificationInviteLink", *ImageTargetInfo);
    LayoutDialing = Make<TvxLayout>(this, out, u"LayoutDialing", TAlignLayout::Top, 36);
    LayoutDialing->SetPosition({0, 2000});
    LayoutDialing->GetMargins().SetTop(6);
    ButtonHangUp = Make<TvxButton>(this, LayoutDialing, u"ButtonHangUp", TAlignLayout::Right);
    ButtonHangUp->SetWidth(100);
    ButtonHangUp->GetMargins().SetLeft(6);
    ButtonHangUp->OnClick = MakeMethod(this, &TFormInviteMeetingRoom::ButtonHangUpClick);
    ButtonCallNow = Make<TvxButton>(this, LayoutDialing, u"ButtonCallNow", TAlignLayout::Right);
    ButtonCallNow->SetWidth(110);
    ButtonCallNow->OnClick = MakeMethod(this, &TFormInviteMeetingRoom::ButtonCallNowClick);
    ImageCheck = Make<TImage>(this, LayoutDialing, u"ImageCheck", TAlignLayout::Left);
    ImageCheck->SetWidth(18);
    // Shown by UpdateCallStatusText when the status text is written in the connected colour.
    ImageCheck->SetVisible(false);
    GetFrameImageList()->AssignTo(u"ImageDeviceFound", *ImageCheck);
    LabelCallStatus = Make<TvxLabel>(this, LayoutDialing, u"LabelCallStatus", TAlignLayout::Client);
    LabelCallStatus->SetFont(Bold13(LabelCallStatus->GetFont()));
    auto* bookTitle = Make<TvxLayout>(this, out, u"LayoutAddressBookTitle", TAlignLayout::Top, 26);
    bookTitle->SetPosition({0, 3000});
    bookTitle->GetMargins().SetTop(10);
    LabelAddressBook = Make<TvxLabel>(this, bookTitle, u"LabelAddressBook", TAlignLayout::Left);
    LabelAddressBook->SetWidth(200);
    // The link has a row of its own, its right edge at a fixed place (see UpdateControls).
    auto* linkRow = Make<TvxLayout>(this, out, u"LayoutEditAddressBook", TAlignLayout::Top, 22);
    linkRow->SetPosition({0, 3500});
    LabelEditAddressBook = Make<TvxLabel>(this, linkRow, u"LabelEditAddressBook", TAlignLayout::Right);
    LabelEditAddressBook->SetFontColor(0xFF0072D2);
    TFont underline = LabelEditAddressBook->GetFont();
    underline.Style = {TFontStyle::fsUnderline};
    LabelEditAddressBook->SetFont(underline);
    LabelEditAddressBook->SetHitTest(true);
    LabelEditAddressBook->SetCursor(crHandPoint);
    LabelEditAddressBook->OnClick = [this](TObject*) {
        Guarded(this, u"LabelEditAddressBookClick", [&] { ConferenceLogic()->OpenEditAddressPage(); });
    };
    GridAddressBook = Make<TInviteMeetingRoomGrid>(this, out, u"GridAddressBook", TAlignLayout::Client);
    // Name, address and protocol, plus a fourth column of width 0 that holds the contact id for
    // AddressBookRowClick.
    GridAddressBook->SetColumnCount(4);
    GridAddressBook->RowHeight = 24;
    GridAddressBook->OnRowClick = [this](int lRow) { AddressBookRowClick(lRow); };

    // ---- dial in
    TFmxObject* in = TabItemDialIn->GetContent();
    FLabelDialIn = Make<TvxLabel>(this, in, u"LabelDialIn", TAlignLayout::Top, 22);
    LabelDialInInstruction = Make<TvxLabel>(this, in, u"LabelDialInInstruction", TAlignLayout::Top, 17);
    LabelDialInInstruction->SetPosition({0, 1000});
    LabelDialInInstruction->SetWordWrap(true);
    GridDialInAddressList = Make<TInviteMeetingRoomGrid>(this, in, u"GridDialInAddressList", TAlignLayout::Top);
    GridDialInAddressList->SetPosition({0, 2000});
    // Icon, address and buttons, plus a fourth column of width 0 that holds the id needed to
    // delete the address.
    GridDialInAddressList->SetColumnCount(4);
    GridDialInAddressList->RowHeight = cDialInRowHeight;
    // The bar appears with the fourth address. AddItemToAddressList repeats this limit when it
    // narrows the address column, so change the two together.
    GridDialInAddressList->ScrollBarFromRows = 4;
    // A click on a dial-in row only highlights it; the actions are on the buttons inside the row.
    GridDialInAddressList->OnRowClick = [this](int lRow) { GridDialInAddressList->SelectRow(lRow); };
    auto* createRow = Make<TvxLayout>(this, in, u"LayoutCreateAddress", TAlignLayout::Top, 34);
    createRow->SetPosition({0, 3000});
    createRow->GetMargins().SetTop(8);
    ButtonCreateAddress = Make<TvxButton>(this, createRow, u"ButtonCreateAddress", TAlignLayout::Left);
    ButtonCreateAddress->SetWidth(200);
    ButtonCreateAddress->OnClick = MakeMethod(this, &TFormInviteMeetingRoom::ButtonCreateAddressClick);

    // Started only by OnStatus when a call connects, and stopped by its own handler, so it fires
    // once per connection.
    FConnectedTimer.SetEnabled(false);
    FConnectedTimer.SetInterval(cConnectedShownMs);
    FConnectedTimer.OnTimer = MakeMethod(this, &TFormInviteMeetingRoom::ClearConnectedStatus);

    UpdateTexts();
    UILanguage().RegisterComponent(this, false);
    // Comes last because it shows and hides controls made above. The lists stay empty until Show
    // fills them.
    FormCreate();
}

// The texts that do not change with the window's state; UpdateControls writes the others.
void TFormInviteMeetingRoom::UpdateTexts() {
    SetCaption(Tr(u"Invite Room System"));
    ImageCheckboxDialOut->SetText(Tr(u"Connect to Room System"));
    ImageCheckboxDialOut->GetHint().SetText(Tr(u"Click the button to connect to a Room System."));
    ImageCheckboxDialIn->SetText(Tr(u"Receive Calls from Room Systems"));
    ImageCheckboxDialIn->GetHint().SetText(Tr(u"Click the button to let a Room System connect to a meeting."));
    TabItemDialOut->SetText(Tr(u"Connect to Room System"));
    TabItemDialIn->SetText(Tr(u"Receive Calls from Room Systems"));
    FLabelAddress->SetText(Tr(u"Room System Address"));
    RadioButtonAuto->SetText(Tr(u"Auto"));
    RadioButtonAuto->GetHint().SetText(
        Tr(u"Attempts to connect to the Room System through SIPS. If this fails, it attempts to connect through SIP "
           u"and H.323. Please note SIPS connection is secured, and SIP and H.323 connections  are unsecured."));
    RadioButtonManual->SetText(Tr(u"Manual"));
    ButtonHangUp->SetText(Tr(u"Disconnect"));
    ButtonCallNow->SetText(Tr(u"Connect Now"));
    LabelAddressBook->SetText(Tr(u"Saved Room Systems"));
    LabelEditAddressBook->SetText(Tr(u"Edit My Saved Room Systems"));
    LabelEditAddressBook->GetHint().SetText(
        Tr(u"Go to the My Account web portal page to edit your Saved Room Systems."));
    FLabelDialIn->SetText(Tr(u"Receive Calls from Room Systems"));
}

TFormInviteMeetingRoom::~TFormInviteMeetingRoom() {
    // Stopped first, so that the timer cannot call into a window that is being torn down.
    FConnectedTimer.SetEnabled(false);
    UILanguage().UnregisterComponent(this);
}

// Runs once, from the constructor. It stores the set of allowed protocols in the conference logic,
// where the import methods read it back to filter contacts and history.
void TFormInviteMeetingRoom::FormCreate() {
    Guarded(this, u"FormCreate", [&] {
        FCreatingDialin = false;
        TConferenceLogic& logic = *ConferenceLogic();
        TRoomSystemProtocolTypes available;
        if (logic.IsRoomSystemH323Available()) available.Include(ptH323);
        if (logic.IsRoomSystemSIPAvailable()) available.Include(ptSIP);
        if (logic.IsRoomSystemSIPSAvailable()) available.Include(ptSIPS);
        // Auto needs at least one real protocol to try: SIP alone gives the set SIP and Auto,
        // while no protocol leaves the set empty.
        if (!available.Empty()) available.Include(ptAuto);
        logic.SetAvailableRoomSystemProtocols(available);
        const bool shareContacts = logic.IsRoomSystemShareContactsAvailable();
        GridAddressBook->SetVisible(shareContacts);
        LabelAddressBook->SetVisible(shareContacts);
        LabelEditAddressBook->SetVisible(shareContacts);
        ImageCheckboxDialIn->SetVisible(logic.IsRSDialInAvailable());
    });
}

// The order matters. Initialize empties the grids and lists that the imports then fill, and
// UpdateControls needs the final row count of the dial-in grid. The form appears last, when its
// contents are complete.
void TFormInviteMeetingRoom::Show(bool lDialInPage) {
    Guarded(this, u"Show", [&] {
        if (lDialInPage)
            SelectDialIn();
        else
            SelectDialOut();
        Initialize();
        ImportAddressBook();
        ImportAddressHistory();
        ImportDialInAddress();
        UpdateControls();
        TForm::Show();
    });
}

void TFormInviteMeetingRoom::Initialize() {
    FCallStatus = csNotConnected;
    FRingingUserDN.clear();
    // BuildComboBoxes sets an index only for a protocol that is available, so the others must be
    // back at -1 before it runs.
    FIndexSIP = FIndexSIPS = FIndexH323 = -1;
    TabControlContents->SetTabPosition(TTabPosition::None);
    // Without the flag, clearing the text would run UpdateProtocolSelected, and checking Auto
    // would run RadioButtonChange, while the window is half reset.
    FUpdating = true;
    ComboEditAddress->GetItems().Clear();
    ComboEditAddress->SetText(String());
    RadioButtonAuto->SetIsChecked(true);
    FUpdating = false;
    BuildGrids();
    BuildComboBoxes();
}

void TFormInviteMeetingRoom::BuildGrids() {
    GridAddressBook->Clear();
    // Clear has just emptied the header texts, so they are written again here.
    GridAddressBook->SetHeader(0, Tr(u"Name"));
    GridAddressBook->SetHeader(1, Tr(u"Address"));
    GridAddressBook->SetHeader(2, Tr(u"Protocol"));
    GridAddressBook->SetColumnWidth(3, 0);
    GridDialInAddressList->Clear();
    GridDialInAddressList->SetHeaderHeight(cDialInHeaderHeight);
    // The button column has to hold the 188-wide button frame. The icon column has no header text,
    // and the last column is hidden.
    const float widths[] = {47, 221, 208, 0};
    for (int c = 0; c < 4; ++c)
        GridDialInAddressList->SetColumnWidth(c, widths[c]);
    GridDialInAddressList->SetHeader(1, Tr(u"Address"));
    // With no rows the grid is as high as its header; AddItemToAddressList makes it grow.
    GridDialInAddressList->SetHeight(GridDialInAddressList->GetHeaderHeight());
}

// Adds only the protocols the logic allows and records where each one landed, since the positions
// vary. With H323 unavailable, SIP is at 0 and SIPS at 1. Expects Initialize to have reset the
// recorded indexes to -1.
void TFormInviteMeetingRoom::BuildComboBoxes() {
    TConferenceLogic& logic = *ConferenceLogic();
    FUpdating = true;
    ComboBoxProtocol->Clear();
    if (logic.IsRoomSystemH323Available()) FIndexH323 = ComboBoxProtocol->AddItem(u"H323")->GetIndex();
    if (logic.IsRoomSystemSIPAvailable()) FIndexSIP = ComboBoxProtocol->AddItem(u"SIP")->GetIndex();
    if (logic.IsRoomSystemSIPSAvailable()) FIndexSIPS = ComboBoxProtocol->AddItem(u"SIPS")->GetIndex();
    // No protocol is selected, to match the Auto button that Initialize has just checked.
    ComboBoxProtocol->SetItemIndex(-1);
    FUpdating = false;
}

// Adds rows without clearing the grid, which BuildGrids has done before. The contact pointers are
// read here and not freed.
void TFormInviteMeetingRoom::ImportAddressBook() {
    Guarded(this, u"ImportAddressBook", [&] {
        std::vector<TRoomSystemContact*> contacts;
        ConferenceLogic()->GetRoomSystemAddressBooks(&contacts);
        const TRoomSystemProtocolTypes available = ConferenceLogic()->GetAvailableRoomSystemProtocols();
        GridAddressBook->SetColumnWidth(0, 217);
        GridAddressBook->SetColumnWidth(1, 160);
        for (TRoomSystemContact* c : contacts) {
            // A contact whose protocol is not allowed is left out of the list, so it cannot be
            // picked for a call.
            if (!available.Contains(c->GetProtocol())) continue;
            const int row = GridAddressBook->AddRow();
            GridAddressBook->SetCells(0, row, c->GetName());
            GridAddressBook->SetCells(1, row, c->GetAddress());
            GridAddressBook->SetCells(2, row, ProtocolToString(c->GetProtocol()));
            // The hidden id, not the row number, leads from a clicked row back to its contact;
            // rows and contacts need not match one to one after the filter above.
            GridAddressBook->SetCells(3, row, c->GetContactId());
        }
        // The count includes the header, so up to six contacts leave the column 99 wide, and from
        // the seventh on it gives up 20.
        GridAddressBook->SetColumnWidth(2, GridAddressBook->GetRowCount() < 8 ? 99 : 79);
    });
}

// Appends to the drop-down list, so callers empty the list first. Entries are stored with their
// protocol prefix, which lets UpdateProtocolSelected read the protocol back from the text alone.
void TFormInviteMeetingRoom::ImportAddressHistory() {
    Guarded(this, u"ImportAddressHistory", [&] {
        if (!ConferenceLogic()->IsRoomSystemShareContactsAvailable()) return;
        std::vector<TRoomSystemContact*> histories;
        ConferenceLogic()->GetRoomSystemHistories(&histories);
        const TRoomSystemProtocolTypes available = ConferenceLogic()->GetAvailableRoomSystemProtocols();
        for (TRoomSystemContact* c : histories)
            if (available.Contains(c->GetProtocol()) || c->GetProtocol() == ptAuto)
                ComboEditAddress->GetItems().Add(GetAddressStringFromContact(c));
    });
}

void TFormInviteMeetingRoom::ImportDialInAddress() {
    Guarded(this, u"ImportDialInAddress", [&] {
        for (const TRoomSystemDialInInfo& info : ConferenceLogic()->GetRoomSystemDialInInfos())
            AddItemToAddressList(info);
        // Tells the next OnInviteButtonClick that the rows, and with them the invite buttons used
        // as anchors, have been rebuilt.
        FClearedDialInInfo = true;
    });
}

void TFormInviteMeetingRoom::AddItemToAddressList(const TRoomSystemDialInInfo& lInfo) {
    TInviteMeetingRoomGrid& grid = *GridDialInAddressList;
    const int row = grid.AddRow();
    // The form is the owner, but SetCellControl makes the image a child of its cell, so it goes
    // when the row is cleared. The same holds for the button frame below.
    auto* image = new TImage(this);
    image->SetSize(32, 32);
    image->SetHitTest(false);
    GetFrameImageList()->AssignTo(u"ImageUserRoomSystemOn", *image);
    grid.SetCellControl(0, row, image);
    grid.SetCells(1, row, lInfo.GetAddressText());
    // The row number given here comes back as lIndex in both click handlers, which use it to read
    // the address and the id from the grid.
    auto* cell = new TFrameInviteMeetingRoomGridButtonCell(this, row);
    cell->FOnInviteButtonClick = MakeMethod(this, &TFormInviteMeetingRoom::OnInviteButtonClick);
    cell->FOnDeleteButtonClick = MakeMethod(this, &TFormInviteMeetingRoom::OnDeleteButtonClick);
    cell->UpdateConnected(lInfo.FConnected);
    grid.SetCellControl(2, row, cell);
    grid.SetCells(3, row, lInfo.FUserDN);
    // The count includes the header: one or two addresses get the height of two rows, three or
    // more the height of three. From the fourth on the list scrolls.
    const int shownRows = grid.GetRowCount() < 4 ? 2 : 3;
    grid.SetHeight(grid.GetHeaderHeight() + float(shownRows) * cDialInRowHeight);
    // Four addresses make the count 5, the point at which the scroll bar appears, so the column
    // then gives up 20 of its width.
    grid.SetColumnWidth(1, grid.GetRowCount() < 5 ? 221 : 201);
}

// Rebuilds only the dial-in list and leaves the address field and the call status alone. The old
// button frames are freed, so no pointer to one may be kept across this call.
void TFormInviteMeetingRoom::UpdateDialInInfrormation() {
    Guarded(this, u"UpdateDialInInfrormation", [&] {
        GridDialInAddressList->Clear();
        GridDialInAddressList->SetHeader(1, Tr(u"Address"));
        // A long list may have left the column at 201. AddItemToAddressList sets the width again
        // for each row, but an empty list would otherwise keep the narrow value.
        GridDialInAddressList->SetColumnWidth(1, 221);
        GridDialInAddressList->SetHeight(GridDialInAddressList->GetHeaderHeight());
        ImportDialInAddress();
        UpdateControls();
    });
}

// ---------------------------------------------------------------- pages

void TFormInviteMeetingRoom::SelectDialOut() {
    // The page changes first, because UpdateImageCheckBoxPressed reads the active tab to decide
    // which checkbox is pressed.
    TabControlContents->SetActiveTab(TabItemDialOut);
    UpdateImageCheckBoxPressed();
}

void TFormInviteMeetingRoom::SelectDialIn() {
    TabControlContents->SetActiveTab(TabItemDialIn);
    UpdateImageCheckBoxPressed();
}

// Makes the checkboxes follow the active tab. The pressed one stops taking clicks, so the user
// cannot uncheck it and end up with neither pressed. FUpdating keeps SetIsChecked from starting
// the two change handlers.
void TFormInviteMeetingRoom::UpdateImageCheckBoxPressed() {
    FUpdating = true;
    const bool out = TabControlContents->GetActiveTab() == TabItemDialOut;
    ImageCheckboxDialOut->SetIsChecked(out);
    ImageCheckboxDialOut->SetHitTest(!out);
    ImageCheckboxDialIn->SetIsChecked(!out);
    ImageCheckboxDialIn->SetHitTest(out);
    FUpdating = false;
}

void TFormInviteMeetingRoom::ImageCheckboxDialOutChange(TObject*) {
    Guarded(this, u"ImageCheckboxDialOutChange", [&] {
        if (FUpdating) return;
        // Switches only when the box was checked and its page is not yet active. In other cases
        // the boxes are set back to match the page shown.
        if (ImageCheckboxDialOut->GetIsChecked() && TabControlContents->GetActiveTab() != TabItemDialOut)
            SelectDialOut();
        else
            UpdateImageCheckBoxPressed();
    });
}

void TFormInviteMeetingRoom::ImageCheckboxDialInChange(TObject*) {
    Guarded(this, u"ImageCheckboxDialInChange", [&] {
        if (FUpdating) return;
        if (ImageCheckboxDialIn->GetIsChecked() && TabControlContents->GetActiveTab() != TabItemDialIn)
            SelectDialIn();
        else
            UpdateImageCheckBoxPressed();
    });
}

// ---------------------------------------------------------------- protocol and address

TRoomSystemProtocolType TFormInviteMeetingRoom::GetSelectedProtocol() const {
    // Auto wins over whatever the combo box holds.
    if (RadioButtonAuto->GetIsChecked()) return ptAuto;
    const int index = ComboBoxProtocol->GetItemIndex();
    // Must come before the comparisons below. An unavailable protocol has the index -1, so an
    // empty selection would otherwise match it: with SIP unavailable, -1 == FIndexSIP would report
    // ptSIP.
    if (index < 0) return ptUnknown;
    if (index == FIndexSIP) return ptSIP;
    if (index == FIndexSIPS) return ptSIPS;
    if (index == FIndexH323) return ptH323;
    return ptUnknown;
}

void TFormInviteMeetingRoom::RadioButtonChange(TObject* Sender) {
    Guarded(this, u"RadioButtonChange", [&] {
        if (FUpdating) return;
        // Both buttons of the group report; the one that became checked acts.
        auto* button = dynamic_cast<TvxRadioButton*>(Sender);
        if (button && !button->GetIsChecked()) return;
        UpdateControls();
        FUpdating = true;
        // Manual starts with the first available protocol, Auto with none.
        ComboBoxProtocol->SetItemIndex(RadioButtonManual->GetIsChecked() && ComboBoxProtocol->GetCount() > 0 ? 0 : -1);
        // Needs the index set just above, since GetSelectedProtocol reads it. With H323 first in
        // the list, changing to Manual turns "sip:room1" into "h323:room1", and going back to Auto
        // leaves "room1".
        ComboEditAddress->SetText(MakeAddressWithProtocol(ComboEditAddress->GetText(), GetSelectedProtocol()));
        FUpdating = false;
    });
}

// The combo box drives the text: the prefix in the address is replaced by that of the chosen
// protocol.
void TFormInviteMeetingRoom::ComboBoxProtocolChange(TObject*) {
    Guarded(this, u"ComboBoxProtocolChange", [&] {
        if (FUpdating) return;
        FUpdating = true;
        if (RadioButtonManual->GetIsChecked())
            ComboEditAddress->SetText(MakeAddressWithProtocol(ComboEditAddress->GetText(), GetSelectedProtocol()));
        FUpdating = false;
        // The text was replaced as a whole, so the caret is put at its end for further typing.
        ComboEditAddress->SetCaretPosition(int(ComboEditAddress->GetText().size()));
    });
}

void TFormInviteMeetingRoom::ComboEditAddressChangeTracking(TObject*) {
    Guarded(this, u"ComboEditAddressChangeTracking", [&] {
        // ptUnknown asks UpdateProtocolSelected to work out the protocol from the text. Text
        // written by the window itself is ignored.
        if (!FUpdating) UpdateProtocolSelected(ptUnknown);
    });
}

// The reverse of ComboBoxProtocolChange: the address drives the radio buttons and the combo box,
// and the text itself is left as typed. Typing "sips:room1" selects Manual and SIPS; removing the
// prefix goes back to Auto.
void TFormInviteMeetingRoom::UpdateProtocolSelected(TRoomSystemProtocolType lProtocol) {
    TRoomSystemProtocolType protocol = lProtocol;
    if (protocol != ptAuto && protocol != ptSIP && protocol != ptSIPS && protocol != ptH323) {
        const String text = ComboEditAddress->GetText();
        if (StartsWithText(text, u"sip:"))
            protocol = ptSIP;
        else if (StartsWithText(text, u"sips:"))
            protocol = ptSIPS;
        else if (StartsWithText(text, u"h323:"))
            protocol = ptH323;
        else
            protocol = ptAuto;
    }
    FUpdating = true;
    if (protocol == ptAuto) {
        RadioButtonAuto->SetIsChecked(true);
        ComboBoxProtocol->SetItemIndex(-1);
    } else {
        RadioButtonManual->SetIsChecked(true);
        // A typed protocol that is not available has the index -1, so nothing is selected.
        // GetSelectedProtocol then gives ptUnknown, and ButtonCallNowClick refuses the call with
        // its protocol message.
        ComboBoxProtocol->SetItemIndex(protocol == ptSIP ? FIndexSIP : protocol == ptSIPS ? FIndexSIPS : FIndexH323);
    }
    FUpdating = false;
    // Has to run here because RadioButtonChange returned early while FUpdating was set, and the
    // combo box must still be enabled or disabled to match.
    UpdateControls();
}

void TFormInviteMeetingRoom::AddressBookRowClick(int lRow) {
    Guarded(this, u"AddressBookRowClick", [&] {
        GridAddressBook->SelectRow(lRow);
        const TRoomSystemContact* contact = ConferenceLogic()->GetRoomSystemContact(GridAddressBook->GetCells(3, lRow));
        // The id no longer leads to a contact: the row stays highlighted and the address field
        // keeps its text.
        if (!contact) return;
        FUpdating = true;
        ComboEditAddress->SetText(GetAddressStringFromContact(contact));
        FUpdating = false;
        // The contact's own protocol is passed on and, if it is one of the four known ones,
        // decides the selection; otherwise the prefix in the text does.
        UpdateProtocolSelected(contact->GetProtocol());
    });
}

// ---------------------------------------------------------------- calls and addresses

void TFormInviteMeetingRoom::ShowError(const String& lText) {
    // Uses the main form's own dialog if that form offers one. A missing Application or main form
    // casts to null and leads to the plain dialog, which gets this window as its parent.
    if (auto* dialog = dynamic_cast<IViewDialog*>(Application ? Application->GetMainForm() : nullptr))
        dialog->TaskMessageDlg(itError, Tr(u"Error"), lText, {}, TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 0);
    else
        TaskMessageDlg(itError, Tr(u"Error"), lText, {}, TvxTaskButtons{tbOK}, cDialogScreenCenter, this);
}

// Checks the meeting lock, then the protocol, then the address format, and stops at the first
// failure with its own message, so the user sees one error at a time. The call itself reports back
// through OnStatus.
void TFormInviteMeetingRoom::ButtonCallNowClick(TObject*) {
    Guarded(this, u"ButtonCallNowClick", [&] {
        TConferenceLogic& logic = *ConferenceLogic();
        if (logic.IsConferenceLocked()) {
            ShowError(Tr(u"Connection failed. The meeting room is locked. Unlock the meeting, and then try again."));
            return;
        }
        bool available = false;
        switch (GetSelectedProtocol()) {
        case ptAuto:
            available = logic.IsRoomSystemAvailable();
            break;
        case ptSIP:
            available = logic.IsRoomSystemSIPAvailable();
            break;
        case ptSIPS:
            available = logic.IsRoomSystemSIPSAvailable();
            break;
        case ptH323:
            available = logic.IsRoomSystemH323Available();
            break;
        // ptUnknown ends here, for instance when Manual is checked but no protocol is selected;
        // available stays false and the call is refused.
        default:
            break;
        }
        if (!available) {
            ShowError(Tr(u"You attempted to connect through a protocol limited by Administrators. Please contact "
                         u"your System Administrator."));
            return;
        }
        const String address = ComboEditAddress->GetText();
        if (!logic.ValidateAddress(address)) {
            ShowError(Tr(u"The address was not in a valid format. Please check the address and try again."));
            return;
        }
        logic.MakeIPCall(address);
        // Prevents a second call before the first status arrives; OnStatus ends in UpdateControls,
        // which decides the button's state anew.
        ButtonCallNow->SetEnabled(false);
        UpdateCallStatusText(Tr(u"Connecting..."), cBlack);
    });
}

void TFormInviteMeetingRoom::ButtonHangUpClick(TObject*) {
    // The DN was stored by OnStatus when ringing began. UpdateControls enables this button only in
    // the ringing state, so a DN has been received by then.
    Guarded(this, u"ButtonHangUpClick", [&] { ConferenceLogic()->HangUpIPCall(FRingingUserDN); });
}

void TFormInviteMeetingRoom::ButtonCreateAddressClick(TObject*) {
    Guarded(this, u"ButtonCreateAddressClick", [&] {
        TConferenceLogic& logic = *ConferenceLogic();
        if (logic.IsConferenceLocked()) {
            ShowError(Tr(u"Failed to create an address because the meeting room was locked. Please unlock the "
                         u"meeting room and try again."));
            return;
        }
        if (logic.IsRequiredRegistration()) {
            ShowError(Tr(u"You cannot receive calls from Room System when Registration is on. Use \u2018Connect to "
                         u"Room System\u2019 or end your meeting and turn off Registration."));
            return;
        }
        logic.CreateAddress();
        // Keeps the button disabled through later UpdateControls calls until OnStatus reports the
        // end of the request with code 3, 4 or 6. It is set after CreateAddress, so an exception
        // there does not leave it raised.
        FCreatingDialin = true;
        ButtonCreateAddress->SetEnabled(false);
    });
}

void TFormInviteMeetingRoom::ButtonHelpClick(TObject*) {
    Guarded(this, u"ButtonHelpClick", [&] {
        OpenDocument(HelpAddress(ConferenceLogic()->WLOnlineManualURL(),
                                 GetHelpTopicURL(TManualTopicType(cHelpTopicRoomSystem))));
    });
}

// The colour carries meaning: cConnectedColor also brings up the check image, so use it only for
// the connected text. An empty text hides both label and image.
void TFormInviteMeetingRoom::UpdateCallStatusText(const String& lText, TAlphaColor lColor) {
    LabelCallStatus->SetText(lText);
    LabelCallStatus->SetFontColor(lColor);
    if (lText.empty()) {
        LabelCallStatus->SetVisible(false);
        ImageCheck->SetVisible(false);
        return;
    }
    LabelCallStatus->SetVisible(true);
    if (lColor == cConnectedColor) {
        ImageCheck->SetVisible(true);
        LabelCallStatus->GetMargins().SetLeft(20);
    } else {
        LabelCallStatus->GetMargins().SetLeft(0);
    }
}

// Can be called at any time, as it computes the state anew from the fields and controls. The order
// inside matters where one button's state is read from another.
void TFormInviteMeetingRoom::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TConferenceLogic& logic = *ConferenceLogic();
        ComboBoxProtocol->SetEnabled(RadioButtonManual->GetIsChecked());
        // Disconnect works only while a call is ringing; a connected call is not ended from this
        // window.
        ButtonHangUp->SetEnabled(FCallStatus == csRinging);
        if (LabelCallStatus->GetText().empty()) UpdateCallStatusText(String(), cBlack);
        TTextLayout link;
        link.Text = LabelEditAddressBook->GetText();
        link.Font = LabelEditAddressBook->GetFont();
        // A text measuring 150.3 is rounded up to 151 and gets a width of 155, with a right margin
        // of 308. Beyond a width of 463 the margin stays at 0. It is measured on each call because
        // a translation changes the text.
        LabelEditAddressBook->SetWidth(std::ceil(link.TextWidth()) + 4);
        LabelEditAddressBook->GetMargins().SetRight(std::max(0.0f, cEditLinkRight - LabelEditAddressBook->GetWidth()));
        const String product = HXLogic().GetProductName();
        LabelDialInInstruction->SetText(Format(Tr(u"Create addresses to let Room Systems connect to %s."), {product}));
        TTextLayout instruction;
        instruction.Text = LabelDialInInstruction->GetText();
        instruction.Font = LabelDialInInstruction->GetFont();
        // One line is 17 high, two are 34. In a label 500 wide, a text that measures 495 exceeds
        // 492 and gets two lines; the 8 leaves some slack before wrapping starts.
        LabelDialInInstruction->SetHeight(instruction.TextWidth() > LabelDialInInstruction->GetWidth() - 8 ? 34 : 17);
        // The count includes the header row, so more than 1 means at least one address.
        const bool hasRows = GridDialInAddressList->GetRowCount() > 1;
        GridDialInAddressList->SetVisible(hasRows);
        ButtonCreateAddress->SetEnabled(logic.IsRSDialInEnabled() && !FCreatingDialin);
        // Reads back the state of the two buttons set above, so it must stay after both. It is off
        // while an address is being created or a call is ringing.
        ButtonCallNow->SetEnabled(ButtonCreateAddress->GetEnabled() && !ButtonHangUp->GetEnabled());
        if (hasRows) {
            ButtonCreateAddress->SetText(Tr(u"Create Additional Address"));
            ButtonCreateAddress->GetHint().SetText(
                Tr(u"Create another set of addresses to let a Room System connect to a meeting. A maximum of two "
                   u"Room Systems can be connected to a meeting."));
        } else {
            ButtonCreateAddress->SetText(Tr(u"Create Addresses"));
            ButtonCreateAddress->GetHint().SetText(
                Format(Tr(u"Create a set of addresses to let Room Systems connect to %s Meeting."), {product}));
        }
    });
}

// Turns a status code into call state, status text and the creation flag. lDN is used only by code
// 5, which remembers it for Disconnect. Codes without a case change no state but still refresh the
// controls.
void TFormInviteMeetingRoom::OnStatus(const String& lDN, int32_t lStatus, const String&) {
    Guarded(this, u"OnStatus", [&] {
        switch (lStatus) {
        case 1:
            FCallStatus = csNotConnected;
            UpdateCallStatusText(String(), cBlack);
            break;
        case 2:
            FCallStatus = csConnected;
            UpdateCallStatusText(Tr(u"Connected "), cConnectedColor);
            FRingingUserDN.clear();
            // Switching off and on restarts the interval, so a second connection shortly after the
            // first is also shown for the full cConnectedShownMs.
            FConnectedTimer.SetEnabled(false);
            FConnectedTimer.SetEnabled(true);
            // ImportAddressHistory only appends, so without this the old entries would appear
            // twice.
            ComboEditAddress->GetItems().Clear();
            ImportAddressHistory();
            break;
        case 3:
        case 4:
            FCallStatus = csNotConnected;
            FRingingUserDN.clear();
            UpdateCallStatusText(String(), cBlack);
            // These codes end a pending address request as well as a call, so the create button is
            // released in both cases.
            FCreatingDialin = false;
            break;
        case 5:
            FCallStatus = csRinging;
            FRingingUserDN = lDN;
            UpdateCallStatusText(Tr(u"Connecting..."), cBlack);
            break;
        case 6:
            // Ends only the address request; the call state and its text stay as they are.
            FCreatingDialin = false;
            break;
        default:
            break;
        }
        // Also gives back the buttons that the click handlers disabled while they waited for a
        // status.
        UpdateControls();
    });
}

// Removes the text only. FCallStatus stays at csConnected until a later status or Show changes it.
void TFormInviteMeetingRoom::ClearConnectedStatus(TObject*) {
    Guarded(this, u"ClearConnectedStatus", [&] {
        FConnectedTimer.SetEnabled(false);
        UpdateCallStatusText(String(), cBlack);
    });
}

// ---------------------------------------------------------------- inviting through a dial-in address

void TFormInviteMeetingRoom::OnInviteButtonClick(TObject* lSender, int32_t lIndex) {
    Guarded(this, u"OnInviteButtonClick", [&] {
        GridDialInAddressList->SelectRow(lIndex);
        // Works for the first click too, as deleting a null pointer does nothing. FFrameInviteKind
        // dangles from here until it is assigned again below.
        delete FFormInvite; // frees its kind frame with it
        FFormInvite = new TFormBalloonFrame(this);
        FFormInvite->SetIsNoNeedResize(true);
        FFrameInviteKind = new TFrameInviteKindSelectionRS(FFormInvite);
        // The tag carries the row's address text to the three invitation handlers, which get no
        // row number themselves.
        FFrameInviteKind->SetTagString(GridDialInAddressList->GetCells(1, lIndex));
        FFrameInviteKind->SetInviteByEmailEvent(MakeMethod(this, &TFormInviteMeetingRoom::OnInviteByEmailClick));
        FFrameInviteKind->SetInviteByQuorvaneMailEvent(
            MakeMethod(this, &TFormInviteMeetingRoom::OnInviteByQuorvaneMailClick));
        FFrameInviteKind->SetCopyRoomSystemAddressesEvent(
            MakeMethod(this, &TFormInviteMeetingRoom::OnCopyRoomSystemAddressesClick));
        FFrameInviteKind->UpdateControls();
        // After the list was rebuilt, the button a balloon was last attached to is gone, so the
        // anchor is reset once before the new one is shown.
        if (FClearedDialInInfo) {
            FFormInvite->ResetAnchor();
            FClearedDialInInfo = false;
        }
        FFrameInviteKind->ButtonCopyRoomSystemAddresses->GetHint().SetText(
            Tr(u"Copy meeting room's addresses to the clipboard. You can then paste these addresses into any "
               u"messaging or email application."));
        FFormInvite->Show(dynamic_cast<TControl*>(lSender), FFrameInviteKind, true);
    });
}

void TFormInviteMeetingRoom::OnDeleteButtonClick(TObject*, int32_t lIndex) {
    Guarded(this, u"OnDeleteButtonClick", [&] {
        // Deletes by the hidden id. The row itself stays until UpdateDialInInfrormation rebuilds
        // the list.
        ConferenceLogic()->DeleteAddress(GridDialInAddressList->GetCells(3, lIndex));
        UpdateControls();
    });
}

void TFormInviteMeetingRoom::OnInviteByEmailClick(TObject*) {
    Guarded(this, u"OnInviteByEmailClick", [&] {
        // The frame's tag is read after this, here and in the two handlers below, so Close must
        // not free the frame; the next OnInviteButtonClick does that.
        if (FFormInvite) FFormInvite->Close();
        String error;
        // A message appears only when the call fails and gives a reason; a failure with an empty
        // text stays silent.
        if (!ConferenceLogic()->InviteByEmailForRoomSystem(FFrameInviteKind->GetTagString(), error) && !error.empty())
            ShowMessage(error);
    });
}

void TFormInviteMeetingRoom::OnInviteByQuorvaneMailClick(TObject*) {
    Guarded(this, u"OnInviteByQuorvaneMailClick", [&] {
        if (FFormInvite) FFormInvite->Close();
        TConferenceLogic& logic = *ConferenceLogic();
        // Captures nothing and asks for the conference logic when the mail is sent, so it does not
        // depend on this window. The outcome goes back through lResult.
        const TSendEvent send = [](TObject* Sender, const TGUID& lConferenceID, const TGUID& lTemplateID,
                                   const String& lMessage, const String& lSubject, const String& lReplyTo,
                                   TContentType lContentType, const String& lEMails, bool lToSelf, bool& lResult) {
            ConferenceLogic()->SendInvitation(Sender, lConferenceID, lTemplateID, lMessage, lSubject, lReplyTo,
                                              lContentType, lEMails, lToSelf, lResult);
        };
        // Subject and message come ready-made for room systems, the message built from the address
        // text in the tag.
        auto* form = new TFormInviteByQuorvaneMailHX(
            this, String(), TGUID{}, logic.GetEmailInviteID(), logic.GetInviteTemplates(), logic.GetReplyTo(),
            logic.GetEmailToSelf(), send, TGetTemplateDataEvent(), logic.GetRoomSystemInvitationSubject(),
            logic.GetRoomSystemInvitationMessage(FFrameInviteKind->GetTagString()));
        form->Show();
    });
}

void TFormInviteMeetingRoom::OnCopyRoomSystemAddressesClick(TObject*) {
    Guarded(this, u"OnCopyRoomSystemAddressesClick", [&] {
        // Read before Close, so that the confirmation can appear at the same place as the balloon
        // being closed.
        TControl* anchor = FFormInvite ? FFormInvite->GetAnchor() : nullptr;
        if (FFormInvite) FFormInvite->Close();
        // Without a successful copy there is no confirmation.
        if (!SetClipboardText(FFrameInviteKind->GetTagString())) return;
        auto* balloon = new TFormBalloonStandard(this);
        balloon->SetAutoHideMilliSecond(5000);
        // Falls back to the create button when no invite balloon or anchor exists.
        balloon->Show(anchor ? anchor : static_cast<TControl*>(ButtonCreateAddress),
                      GetFrameImageList()->GetBitmap(u"ImageNotificationInviteLink"), Tr(u"Address Copied"),
                      Tr(u"The addresses to the meeting room have been copied to the clipboard."), true);
    });
}

// The grid headers are set here because UpdateTexts does not cover them. UpdateControls follows to
// translate the texts that depend on state and to measure the link and the instruction again in
// the new language.
void TFormInviteMeetingRoom::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        UpdateTexts();
        GridAddressBook->SetHeader(0, Tr(u"Name"));
        GridAddressBook->SetHeader(1, Tr(u"Address"));
        GridAddressBook->SetHeader(2, Tr(u"Protocol"));
        GridDialInAddressList->SetHeader(1, Tr(u"Address"));
        UpdateControls();
    });
}
