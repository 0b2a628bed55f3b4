// The host's room-system window: dial out to a room system's address (typed, from the call history or
// from the saved room systems), or create sets of addresses that room systems dial in to and pass them on
// by mail or the clipboard. Made once, hidden on close; every Show starts again from the logic's state.
#pragma once

#include <vector>

#include "client/logic/HX.View.InviteMeetingRoom.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TabControl.h"

class TFormBalloonFrame;
class TFrameInviteKindSelectionRS;
class TFrame2ButtonsFooter;

enum TCallStatus : uint8_t { csNotConnected, csConnecting, csRinging, csConnected, csDisconnecting, csWaiting };

// Room-system addresses and their protocol prefixes ("sip:", "sips:", "h323:").
namespace RoomSystemAddress {
bool IncludingProtocolInAddress(const String& lAddress);
String ProtocolToString(TRoomSystemProtocolType lProtocol);
// The prefix is replaced (blanks after it trimmed) by the protocol's; Auto and Unknown leave none.
String MakeAddressWithProtocol(const String& lAddress, TRoomSystemProtocolType lProtocol);
String GetAddressStringFromContact(const TRoomSystemContact* lContact);
} // namespace RoomSystemAddress

// A grid of fixed columns and rows: a header row, text cells and cells that hold a control.
class TInviteMeetingRoomGrid : public TvxLayout {
  public:
    explicit TInviteMeetingRoomGrid(TComponent* AOwner);
    // Keeps the header row with empty texts.
    void Clear();
    int GetRowCount() const { return int(FRows.size()) + 1; }
    int GetColumnCount() const { return int(FColumnWidths.size()); }
    void SetColumnCount(int lCount);
    float GetColumnWidth(int lCol) const { return FColumnWidths.at(size_t(lCol)); }
    void SetColumnWidth(int lCol, float lWidth);
    float GetHeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(float v);
    float RowHeight = 24;
    void SetHeader(int lCol, const String& lText);
    String GetHeader(int lCol) const;
    // A data row (1-based, after the header); its cells are texts or controls.
    int AddRow();
    void SetCells(int lCol, int lRow, const String& lText);
    String GetCells(int lCol, int lRow) const;
    void SetCellControl(int lCol, int lRow, TControl* lControl);
    TControl* GetCellControl(int lCol, int lRow) const;
    TControl* GetRowControl(int lRow) const;
    void SelectRow(int lRow);
    int GetSelectedRow() const { return FSelected; }
    void ClearSelection() { SelectRow(-1); }
    TVertScrollBox* GetScrollBox() const { return FScroll; }
    bool GetVerticalScrollBarVisible() const;
    // More rows than this (the header counted) show the vertical scroll bar.
    int ScrollBarFromRows = 1000;
    std::function<void(int lRow)> OnRowClick;

  private:
    void Relayout();
    TvxLayout* FHeader;
    TVertScrollBox* FScroll;
    float FHeaderHeight = 24;
    std::vector<float> FColumnWidths;
    std::vector<TvxLabel*> FHeaderCells;
    struct TRow {
        TvxRectangle* Panel;
        std::vector<TvxLabel*> Texts;
        std::vector<TControl*> Controls;
    };
    std::vector<TRow> FRows;
    int FSelected = -1;
};

using TOnInviteButtonClick = TDelegate<void(TObject* lSender, int32_t lIndex)>;
using TOnDeleteButtonClick = TDelegate<void(TObject* lSender, int32_t lIndex)>;

class TFrameInviteMeetingRoomGridButtonCell : public TFrame, public IvxGetText {
  public:
    TFrameInviteMeetingRoomGridButtonCell(TComponent* AOwner, int32_t lIndex);
    ~TFrameInviteMeetingRoomGridButtonCell() override;
    void UpdateConnected(bool lConnected);
    void OnChangeLanguage(TObject*) override { UpdateTexts(); }
    int32_t GetIndex() const { return FIndex; }

    TOnInviteButtonClick FOnInviteButtonClick;
    TOnDeleteButtonClick FOnDeleteButtonClick;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonInvite = nullptr;
    TvxButton* ButtonDelete = nullptr;
    TvxLayout* LayoutStatus = nullptr;
    TvxLabel* LabelStatus = nullptr;

  private:
    void UpdateTexts();
    int32_t FIndex;
};

class TFormInviteMeetingRoom : public TForm, public IViewInviteMeetingRoom, public IvxGetText {
  public:
    static constexpr TAlphaColor cConnectedColor = 0xFF0EB685;
    static constexpr uint32_t cConnectedShownMs = 3000;
    static constexpr float cDialInRowHeight = 82;
    static constexpr float cDialInHeaderHeight = 20;

    explicit TFormInviteMeetingRoom(TComponent* AOwner);
    ~TFormInviteMeetingRoom() override;
    TFormInviteMeetingRoom(const TFormInviteMeetingRoom&) = delete;
    TFormInviteMeetingRoom& operator=(const TFormInviteMeetingRoom&) = delete;

    // ---- IViewInviteMeetingRoom
    void Show(bool lDialInPage) override;
    void UpdateDialInInfrormation() override;
    void UpdateControls() override;
    void OnStatus(const String& lDN, int32_t lStatus, const String& lAddress) override;
    void OnChangeLanguage(TObject* Sender) override;

    TRoomSystemProtocolType GetSelectedProtocol() const;
    TCallStatus GetCallStatus() const { return FCallStatus; }
    TFrameInviteKindSelectionRS* GetFrameInviteKind() const { return FFrameInviteKind; }
    TFormBalloonFrame* GetFormInvite() const { return FFormInvite; }

    TvxLayout* LayoutButtons = nullptr;
    TvxImageCheckbox* ImageCheckboxDialOut = nullptr;
    TvxImageCheckbox* ImageCheckboxDialIn = nullptr;
    TTabControl* TabControlContents = nullptr;
    TTabItem* TabItemDialOut = nullptr;
    TTabItem* TabItemDialIn = nullptr;
    TvxComboEdit* ComboEditAddress = nullptr;
    TvxRadioButton* RadioButtonAuto = nullptr;
    TvxRadioButton* RadioButtonManual = nullptr;
    TvxComboBox* ComboBoxProtocol = nullptr;
    TImage* ImageTargetInfo = nullptr;
    TvxLayout* LayoutDialing = nullptr;
    TvxLabel* LabelCallStatus = nullptr;
    TImage* ImageCheck = nullptr;
    TvxButton* ButtonCallNow = nullptr;
    TvxButton* ButtonHangUp = nullptr;
    TvxLabel* LabelAddressBook = nullptr;
    TvxLabel* LabelEditAddressBook = nullptr;
    TInviteMeetingRoomGrid* GridAddressBook = nullptr;
    TvxLabel* LabelDialInInstruction = nullptr;
    TInviteMeetingRoomGrid* GridDialInAddressList = nullptr;
    TvxButton* ButtonCreateAddress = nullptr;
    TvxImageButton* ButtonHelp = nullptr;
    TFrame2ButtonsFooter* FrameFooter = nullptr;

  private:
    TvxLabel* FLabelAddress = nullptr;
    TvxLabel* FLabelDialIn = nullptr;
    void FormCreate();
    void UpdateTexts();
    void Initialize();
    void BuildGrids();
    void BuildComboBoxes();
    void ImportAddressBook();
    void ImportAddressHistory();
    void ImportDialInAddress();
    void AddItemToAddressList(const TRoomSystemDialInInfo& lInfo);
    void SelectDialOut();
    void SelectDialIn();
    void UpdateImageCheckBoxPressed();
    void UpdateProtocolSelected(TRoomSystemProtocolType lProtocol);
    void UpdateCallStatusText(const String& lText, TAlphaColor lColor);
    void ShowError(const String& lText);
    void ImageCheckboxDialOutChange(TObject* Sender);
    void ImageCheckboxDialInChange(TObject* Sender);
    void RadioButtonChange(TObject* Sender);
    void ComboBoxProtocolChange(TObject* Sender);
    void ComboEditAddressChangeTracking(TObject* Sender);
    void ButtonCallNowClick(TObject* Sender);
    void ButtonHangUpClick(TObject* Sender);
    void ButtonCreateAddressClick(TObject* Sender);
    void ButtonHelpClick(TObject* Sender);
    void AddressBookRowClick(int lRow);
    void OnInviteButtonClick(TObject* lSender, int32_t lIndex);
    void OnDeleteButtonClick(TObject* lSender, int32_t lIndex);
    void OnInviteByEmailClick(TObject* Sender);
    void OnInviteByQuorvaneMailClick(TObject* Sender);
    void OnCopyRoomSystemAddressesClick(TObject* Sender);
    void ClearConnectedStatus(TObject* Sender);

    TCallStatus FCallStatus = csNotConnected;
    String FRingingUserDN;
    int FIndexSIP = -1, FIndexSIPS = -1, FIndexH323 = -1;
    bool FCreatingDialin = false;
    TFormBalloonFrame* FFormInvite = nullptr; // owned by the window
    TFrameInviteKindSelectionRS* FFrameInviteKind = nullptr;
    bool FClearedDialInInfo = false;
    // Clears "Connected " after its time on the main thread; owned, so it cannot outlive the window.
    TvxTimer FConnectedTimer;
    bool FUpdating = false; // a change set by code, not by the user
};
