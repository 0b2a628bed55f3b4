// Makes the dialogs the logic opens. Of the forms it makes it keeps only the waiting-room window and the
// cloud-storage window; every other form belongs to the application object and to the one holding its view.
// A dialog whose form does not exist yet is answered with no view.
#pragma once

#include "client/logic/HX.View.Factory.h"

class IViewMediaShares;
class TForm;
class TFormCloudStorage;
class TFormWaitingRoom;

class TViewsFactory : public IViewFactory {
  public:
    // lMediaShares: the main window's own view, handed out by CreateMediaSharesView.
    explicit TViewsFactory(IViewMediaShares* lMediaShares = nullptr) : FMediaShares(lMediaShares) {}
    ~TViewsFactory() override;
    TViewsFactory(const TViewsFactory&) = delete;
    TViewsFactory& operator=(const TViewsFactory&) = delete;

    IViewAudioPreference* CreateAudioPreferenceView() override;
    IViewPassword* CreatePasswordView() override;
    IViewConfigurator* CreateConfiguratorView() override;
    IViewSettings* CreateSettingsView() override;
    IViewNetworkTools* CreateNetworkToolsView(TNetworkTools* lNetworkTools) override;
    IViewRemoteRequestStatus* CreateRemoteRequestStatusView() override;
    IViewShareDocumentStatus* CreateShareDocumentStatusView() override;
    IViewNetworkToolsResponse* CreateNetworkToolsResponseView() override;
    IViewProgress* CreateProgressView() override;
    IViewFileProgress* CreateFileProgressView() override;
    IViewMediaShares* CreateMediaSharesView() override { return FMediaShares; }
    IViewPTT* CreatePTTView() override;
    IViewRemoteFileAccess* CreateRemoteFileAccessView(const String& lFilesDN, const String& lUserDN) override;
    IViewPrivileges* CreatePrivilegesView() override;
    IViewInviteMeetingRoom* CreateInviteMeetingRoomView() override;
    // A fresh chooser for each use, freed by ClearCloudStorageView.
    bool GetCloudStorageView(IViewCloudStorage*& lView, bool& lIsNew) override;
    // Made once, a waiting list or a waiting room as the first call asks; later calls get the same form.
    bool GetWaitingRoomView(bool lUsesWaitingList, IViewWaitingRoom*& lView, bool& lIsNew) override;
    void ClearWaitingRoomView() override;
    void Clear() override;
    void ClearCloudStorageView() override;
    bool HasWaitingRoomView() override { return FWaitingRoomView != nullptr; }

    TFormWaitingRoom* GetWaitingRoomForm() const { return FWaitingRoomView; }
    TFormCloudStorage* GetCloudStorageForm() const { return FCloudStorageView; }

  private:
    IViewMediaShares* FMediaShares;
    TFormWaitingRoom* FWaitingRoomView = nullptr;   // owned
    TFormCloudStorage* FCloudStorageView = nullptr; // owned
};
