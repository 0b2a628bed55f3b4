// Makes the dialogs the logic opens, on demand, and keeps the waiting-room and cloud-storage windows.
// Views it makes are freed by their owner (the window system, or their own Release), never by the logic.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewAudioPreference;
class IViewCloudStorage;
class IViewConfigurator;
class IViewFileProgress;
class IViewInviteMeetingRoom;
class IViewMediaShares;
class IViewNetworkTools;
class IViewNetworkToolsResponse;
class IViewPassword;
class IViewPrivileges;
class IViewProgress;
class IViewPTT;
class IViewRemoteFileAccess;
class IViewRemoteRequestStatus;
class IViewSettings;
class IViewShareDocumentStatus;
class IViewWaitingRoom;
class TNetworkTools;

class IViewFactory {
  public:
    virtual IViewAudioPreference* CreateAudioPreferenceView() = 0;
    virtual IViewPassword* CreatePasswordView() = 0;
    virtual IViewConfigurator* CreateConfiguratorView() = 0;
    virtual IViewSettings* CreateSettingsView() = 0;
    virtual IViewNetworkTools* CreateNetworkToolsView(TNetworkTools* lNetworkTools) = 0;
    virtual IViewRemoteRequestStatus* CreateRemoteRequestStatusView() = 0;
    virtual IViewShareDocumentStatus* CreateShareDocumentStatusView() = 0;
    virtual IViewNetworkToolsResponse* CreateNetworkToolsResponseView() = 0;
    virtual IViewProgress* CreateProgressView() = 0;
    virtual IViewFileProgress* CreateFileProgressView() = 0;
    virtual IViewMediaShares* CreateMediaSharesView() = 0;
    virtual IViewPTT* CreatePTTView() = 0;
    virtual IViewRemoteFileAccess* CreateRemoteFileAccessView(const String& lFilesDN, const String& lUserDN) = 0;
    virtual IViewPrivileges* CreatePrivilegesView() = 0;
    virtual IViewInviteMeetingRoom* CreateInviteMeetingRoomView() = 0;
    virtual bool GetCloudStorageView(IViewCloudStorage*& lView, bool& lIsNew) = 0;
    // The waiting-room window is made once and kept.
    virtual bool GetWaitingRoomView(bool lUsesWaitingList, IViewWaitingRoom*& lView, bool& lIsNew) = 0;
    virtual void ClearWaitingRoomView() = 0;
    // Releases every view the factory keeps.
    virtual void Clear() = 0;
    virtual void ClearCloudStorageView() = 0;
    virtual bool HasWaitingRoomView() = 0;

  protected:
    virtual ~IViewFactory() = default;
};
