// The context menu of one or more attendees, which the attendee panel and each video tile embed: video,
// audio and telephone control, system information and network tools, chat and remote access, role and
// privileges, screen name, expulsion, and control of room systems. Its owner supplies the attendees through
// the two events and opens PopupMenuAttendee after UpdateControl or UpdateControls. Main thread only.
#pragma once

#include <map>
#include <vector>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMenus.h"

class TFramePopupAudioSettings;
class TFramePopupVideoSettings;
class TFrameSystemInformation;
class TFramePopupEncryptionStatus;
class TFramePopupDTMF;
class TControlStates;

using TGetUserDNsEvent = TDelegate<void(std::vector<String>& lUserDNs)>;
using TGetUserDNEvent = TDelegate<void(String& lUserDN)>;

class TCommonPopupMenus : public TFrame, public IvxGetText {
  public:
    explicit TCommonPopupMenus(TComponent* AOwner);
    ~TCommonPopupMenus() override;
    TCommonPopupMenus(const TCommonPopupMenus&) = delete;
    TCommonPopupMenus& operator=(const TCommonPopupMenus&) = delete;

    void OnChangeLanguage(TObject*) override {}
    void UpdateControl(const String& lUserDN);
    void UpdateControls(const std::vector<String>& lUserDNs);
    void OnVideoFloatingChange(TObject* Sender, const String& lNotifyDN);

    // The item of that name ("MenuItemStopAllTests"), or null.
    TMenuItem* Item(const String& lName) const;

    TGetUserDNsEvent OnGetUserDNs;
    TGetUserDNEvent OnGetUserDN;

    TvxPopupMenu* PopupMenuAttendee = nullptr;
    TFramePopupAudioSettings* FFrameAudioSetting = nullptr;
    TFramePopupVideoSettings* FFrameVideoSetting = nullptr;
    TFrameSystemInformation* FFrameSystemInfo = nullptr;
    TFramePopupEncryptionStatus* FFrameEncryptionStatus = nullptr;
    TFramePopupDTMF* FFrameDTMF = nullptr;

    // One row of the menu's table.
    struct TItemSpec;

  private:
    void CreatePopupMenuAttendee();
    TvxMenuItem* HostFrame(const char16_t* lItem, TControl* lFrame);
    void Apply(const TControlStates& lStates);
    void InitializeFrames(const String& lUserDN);
    std::vector<String> UserDNs() const;
    String UserDN() const;
    void MenuItemClick(TObject* Sender);

    std::map<String, TMenuItem*> FItems;
    std::map<TMenuItem*, const TItemSpec*> FSpecs;
};
