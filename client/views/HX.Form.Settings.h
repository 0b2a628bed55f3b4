// The conference client's settings dialog: a list of pages on the left (General, Audio, Audio Advanced, Video,
// Video Advanced, Sharing, Hotkeys, Notification, Connection) and the chosen page's controls on the right. The
// values are written back on OK (or "Save and Connect") only; device, volume and processing choices act at once.
// Main thread only.
#pragma once

#include <array>
#include <memory>

#include "client/logic/HX.View.Settings.h"
#include "client/model/HX.SettingsDialog.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxHotKey.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TabControl.h"

// Declares a dialog that is a form, the settings view that the logic drives through IViewSettings,
// and a listener for language changes through IvxGetText. Callers open it on a page, ask it to
// refresh its device lists and close it through that interface, while private methods build the
// pages, load them and handle the events of their controls. Each page is held twice, as a list
// entry and as a tab, in two arrays that share one index, the page kind. Between events the state
// lives in the current page, a few flags, the pending volume bits and three timers, so a device or
// volume change can be noted first and applied on a later tick.
class TvxTimer;
class TXMLAudioDevice;
class TScrollBox;
class TValue;

class TFormSettings : public TForm, public IViewSettings, public IvxGetText {
  public:
    explicit TFormSettings(TComponent* AOwner);
    // Must be defined in the source file, not here: TvxTimer and TSoundControls are incomplete
    // types in this header, and the unique_ptr members need the complete types to delete them.
    // Defaulting it inline would not compile. The same holds for the constructor, which has to be
    // able to destroy the members if it fails halfway.
    ~TFormSettings() override;
    // A copy would hold the same raw control pointers as the original, and the timers and sound
    // groups have a single owner, so copying is ruled out openly.
    TFormSettings(const TFormSettings&) = delete;
    TFormSettings& operator=(const TFormSettings&) = delete;

    // ---- IViewSettings
    bool ShowSettings(int32_t lPage) override;
    void CloseSettings() override;
    void UpdateAudioDevices() override;
    void UpdateVideoDevices() override;
    void Release() override;
    // ---- IvxGetText
    void OnChangeLanguage(TObject* Sender) override;

    // Starts as stkNone, before a page has been selected. Check for that value before passing the
    // result on to PageItem or PageTab, which use it as an array index.
    TSettingsTabKind GetCurrentPage() const { return FCurrentPage; }
    void SelectPage(TSettingsTabKind lKind);
    // The list entry of a page; null when the meeting removed it.
    TvxColoredListBoxItem* PageItem(TSettingsTabKind lKind) const { return FPageItems[lKind]; }
    // Indexes the array without a range check, as PageItem does, so the kind must be one of the
    // nine real pages. A slot that has not been filled gives null.
    TTabItem* PageTab(TSettingsTabKind lKind) const { return FTabs[lKind]; }
    // How many "Must restart" notices the dialog showed.
    int32_t GetRestartNotices() const { return FRestartNotices; }
    // A device chosen in the speaker or microphone list that its timer has not applied yet.
    bool IsDeviceChangePending() const;

    // This pointer and the control pointers below start as null and are usable once the building
    // code has assigned them, so building has to come before any loading or event handling. They
    // are plain pointers: unlike the timers and sound groups further down, they delete nothing
    // when the form's members are destroyed.
    TvxColoredListBox* ListBoxTabs = nullptr;
    TTabControl* TabControlOptions = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxButton* ButtonSaveConnect = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

    // General
    TvxCheckBox* CheckBoxShowConfigurator = nullptr;
    TvxCheckBox* CheckBoxShowFinishShare = nullptr;
    TvxCheckBox* CheckBoxShowLeaveDialog = nullptr;
    TvxCheckBox* CheckBoxShowQuickHelp = nullptr;
    TvxCheckBox* CheckBoxShowLiveShareOption = nullptr;
    TvxCheckBox* CheckBoxUseLocalLayout = nullptr;
    TvxLayout* LayoutGeneralLanguage = nullptr;
    TvxCheckBox* CheckBoxLanguageDefault = nullptr;
    TvxLabel* LabelLanguages = nullptr;
    TvxComboBox* ComboBoxLanguage = nullptr;
    // Audio
    TvxCheckBox* CheckBoxAudioEnable = nullptr;
    TvxLayout* LayoutAudioSpeaker = nullptr;
    TvxLabel* LabelAudioPlayDevice = nullptr;
    TvxComboBox* ComboBoxAudioPlayDevice = nullptr;
    TvxLabel* LabelSpeakerNotConnected = nullptr;
    TvxLabel* LabelAudioOutVolume = nullptr;
    TvxTrackBar* TrackBarAudioPlayVolume = nullptr;
    TvxLayout* LayoutAudioMicrophone = nullptr;
    TvxLabel* LabelAudioRecordDevice = nullptr;
    TvxComboBox* ComboBoxAudioRecordDevice = nullptr;
    TvxLabel* LabelMicNotConnected = nullptr;
    TvxLabel* LabelAudioInVolume = nullptr;
    TvxTrackBar* TrackBarAudioRecordVolume = nullptr;
    TvxCheckBox* CheckBoxAudioBoost = nullptr;
    // Audio Advanced
    TvxLayout* LayoutPushToTalk = nullptr;
    TvxCheckBox* CheckBoxAudioPTT = nullptr;
    TvxHotKey* HotKeyAudio = nullptr;
    TvxCheckBox* CheckBoxAudioUnderstand = nullptr;
    TvxCheckBox* CheckBoxAudioAEC = nullptr;
    TvxCheckBox* CheckBoxAudioANC = nullptr;
    // Video
    TvxCheckBox* CheckBoxVideoEnable = nullptr;
    TvxLabel* LabelVideoCamera = nullptr;
    TvxLayout* LayoutVideoCamera = nullptr;
    TvxLabel* LabelVideoDevice = nullptr;
    TvxComboBox* ComboBoxVideoDevice = nullptr;
    TvxLabel* LabelVideoNotConnected = nullptr;
    TvxButton* ButtonVideoDeviceConfiguration = nullptr;
    TvxComboBox* ComboBoxVideoInput = nullptr;
    TvxButton* ButtonVideoFormatExport = nullptr;
    TvxCheckBox* CheckBoxVideoAutomaticResolutionAdjustment = nullptr;
    TvxCheckBox* CheckBoxVideoAJAAPI = nullptr;
    // Video Advanced
    TvxCheckBox* CheckBoxVideoUnderstand = nullptr;
    TvxTrackBar* TrackBarVideoPriority = nullptr;
    TvxLabel* LabelVideoLowest = nullptr;
    TvxLabel* LabelVideoNormal = nullptr;
    TvxLabel* LabelVideoHighest = nullptr;
    // Sharing
    TvxCheckBox* CheckBoxShareDisableAero = nullptr;
    TvxLayout* LayoutShareLayered = nullptr;
    TvxCheckBox* CheckBoxShareLayeredWindows = nullptr;
    TvxLayout* LayoutShareScreen = nullptr;
    TvxComboBox* ComboBoxSharingDesktopQuality = nullptr;
    TvxLabel* LabelShareLiveFrames = nullptr;
    TvxTrackBar* TrackBarShareLiveFrames = nullptr;
    TvxLayout* LayoutVertical = nullptr;
    TvxLabel* LabelDesignApps = nullptr;
    TvxLayout* LayoutAutoCAD = nullptr;
    TvxCheckBox* CheckBoxAutoCAD = nullptr;
    TImage* ImageOtherDesignAppIcon = nullptr;
    TvxLabel* LabelOtherDesignAppName = nullptr;
    TvxButton* ButtonOtherDesignAppRegister = nullptr;
    TvxButton* ButtonOtherDesignAppReset = nullptr;
    // Hotkeys
    TvxHotKey* HotKeyFollowMyLayout = nullptr;
    TvxHotKey* HotKeyApplyMyLayout = nullptr;
    TvxHotKey* HotKeyStopSharing = nullptr;
    TvxHotKey* HotKeyStopControl = nullptr;
    // Notification
    TvxCheckBox* CheckBoxNotifyPopupJoin = nullptr;
    TvxCheckBox* CheckBoxNotifyPopupLeave = nullptr;
    TvxCheckBox* CheckBoxNotifySoundJoin = nullptr;
    TvxCheckBox* CheckBoxNotifySoundLeave = nullptr;
    TvxCheckBox* CheckBoxNotifySoundChat = nullptr;
    TvxLayout* LayoutNotifySoundJoin = nullptr;
    TvxLayout* LayoutNotifySoundLeave = nullptr;
    TvxLayout* LayoutNotifySoundChat = nullptr;
    TvxComboBox* ComboBoxNotifyUserJoin = nullptr;
    TvxComboBox* ComboBoxNotifyUserLeave = nullptr;
    TvxComboBox* ComboBoxNotifyReceiveChat = nullptr;
    // Connection
    TvxRadioButton* RadioButtonNoProxy = nullptr;
    TvxRadioButton* RadioButtonAutoProxy = nullptr;
    TvxRadioButton* RadioButtonManualProxy = nullptr;
    TvxLayout* LayoutConnectionManualProxy = nullptr;
    TvxRadioButton* RadioButtonTunnelProxy = nullptr;
    TvxRadioButton* RadioButtonSocks4Proxy = nullptr;
    TvxRadioButton* RadioButtonSocks5Proxy = nullptr;
    TvxEdit* EditProxyAddress = nullptr;
    TvxEdit* EditProxyPort = nullptr;
    TvxEdit* EditProxyUser = nullptr;
    TvxEdit* EditProxyPassword = nullptr;
    TvxCheckBox* CheckBoxAutoConfigUrl = nullptr;
    TvxEdit* EditAutoConfigUrl = nullptr;
    TvxCheckBox* CheckBoxQos = nullptr;
    TvxComboBox* ComboBoxQosTrafficType = nullptr;

  private:
    // Declared here and defined elsewhere. The header needs it just for a reference parameter and
    // for unique_ptr, which both work with an incomplete type.
    struct TSoundControls;

    void BuildWindow();
    TScrollBox* BuildPage(TSettingsTabKind lKind);
    void BuildGeneralPage();
    void BuildAudioPages();
    void BuildVideoPages();
    void BuildSharingPage();
    void BuildHotKeyPage();
    void BuildNotifyPage();
    void BuildConnectionPage();
    void RemoveUnofferedPages();
    // PageItem promises null for a removed page, so the slot in FPageItems has to be cleared along
    // with the entry; otherwise callers that test for null would use a freed item.
    void FreePageItem(TSettingsTabKind lKind);
    void Initialize(int32_t lKind);
    void UpdateSettings();
    bool UpdateSettingsValue();
    void PostProcessing(bool lRestartNeeded);
    void UpdateMessages();
    void ButtonOKClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);

    // General
    void FillLanguageComboBox();
    void CheckBoxLanguageDefaultChange(TObject* Sender);
    // Audio
    void UpdatePlayDevices();
    void UpdatePlayDeviceSettings();
    void UpdateRecordDevices();
    void UpdateRecordDeviceSettings();
    void ChangePlayDevice();
    void ChangeRecordDevice();
    // One handler serves both sliders, with true for the speaker and false for the microphone.
    // ReadVolumeBack splits the two the same way, so a change to one direction has to be checked
    // for the other.
    void TrackBarVolumeChange(bool lPlayback);
    void ReadVolumeBack(bool lPlayback);
    void TimerVolumeUpdateTimer(TObject* Sender);
    void CheckBoxAudioBoostChange(TObject* Sender);
    void CheckBoxAudioAECChange(TObject* Sender);
    void CheckBoxAudioANCChange(TObject* Sender);
    // Video
    void UpdateVideoDeviceList();
    void UpdateVideoInputs();
    void ComboBoxVideoDeviceChange(TObject* Sender);
    void ComboBoxVideoInputChange(TObject* Sender);
    void ButtonVideoFormatExportClick(TObject* Sender);
    void UpdateVideoPriorityControls();
    // Sharing
    void InitializeVerticalSetting();
    void ComboBoxSharingDesktopQualityChange(TObject* Sender);
    void TrackBarShareLiveFramesChange(TObject* Sender);
    void ShareDesignAppsOther(TObject* Sender);
    void ButtonOtherDesignAppResetClick(TObject* Sender);
    // Hot keys
    void LoadHotKeys();
    // Notify
    void LoadNotifyPage();
    // Takes the group of controls by reference, so one method can serve every entry of FSounds.
    // The entry must exist before its event can be handled, because a reference cannot stand for
    // an empty slot.
    void SoundListChange(TSoundControls& lSound);
    void SelectOtherSound(const TValue& lParam);
    // Connection
    void LoadConnectionPage();
    void SaveConnectionPage();
    // The default argument lets the method act both as a change event of the controls and as a
    // plain call after loading. Code inside it must therefore accept a null Sender.
    void UpdateConnectionControls(TObject* Sender = nullptr);

    // Nine slots, one per page from General to Connection, indexed by TSettingsTabKind. The braces
    // set them all to null. A new page kind needs a larger size here and in FTabs, or its index
    // would run past the end.
    std::array<TvxColoredListBoxItem*, 9> FPageItems{};
    std::array<TTabItem*, 9> FTabs{};
    TSettingsTabKind FCurrentPage = stkNone;
    bool FAllowLanguageChange = false;
    bool FIsChangedBySelf = false;
    int32_t FRestartNotices = 0;
    // Bit 1 speaker, bit 2 microphone: a volume the logic has not heard of yet.
    int32_t FVolumeBits = 0;
    // Owned by the form and destroyed with its members, which happens before the TForm base is
    // torn down, so no timer outlives the form its handler works on.
    std::unique_ptr<TvxTimer> FTimerPlayDevice, FTimerRecordDevice, FTimerVolumeUpdate;
    // One slot for each notification that can play a sound: join, leave and chat. The slots are
    // null until a group is created for them, and each group is deleted with the form.
    std::array<std::unique_ptr<TSoundControls>, 3> FSounds;
};
