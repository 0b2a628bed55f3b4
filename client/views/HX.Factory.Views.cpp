/*
 * Builds the client's dialogs on request and hands them back as view interfaces, so the calling
 * logic deals with no concrete form class. The Create methods here make a new form owned by
 * Application and keep no pointer to it. The waiting room and cloud storage windows go another
 * way: the Get methods make them without an owner and remember them in members, and the Clear
 * methods, which the destructor also runs, release them.
 */
#include "client/views/HX.Factory.Views.h"

#include "client/views/HX.Form.CloudStorage.h"
#include "client/views/HX.Form.Configurator.h"
#include "client/views/HX.Form.InviteMeetingRoom.h"
#include "client/views/HX.Form.MyAudioSettings.h"
#include "client/views/HX.Form.NetworkTools.h"
#include "client/views/HX.Form.NetworkToolsResponse.h"
#include "client/views/HX.Form.Password.h"
#include "client/views/HX.Form.Privileges.h"
#include "client/views/HX.Form.Progress.h"
#include "client/views/HX.Form.PushToTalk.h"
#include "client/views/HX.Form.RemoteFileAccess.h"
#include "client/views/HX.Form.RemoteRequestStatus.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/HX.Form.ShareDocumentStatus.h"
#include "client/views/HX.Form.WaitingList.h"
#include "client/views/HX.Form.WaitingRoom.h"
#include "client/views/Shared.Form.FileProgress.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLog.h"

#include <utility>

TViewsFactory::~TViewsFactory() {
    // Clear is virtual, but inside a destructor the call resolves to this class's own version, so
    // an override in a derived class would not run here.
    Clear();
}

IViewPassword* TViewsFactory::CreatePasswordView() {
    // The nullptr is the result GuardedRoutine has to return when it gets no form from the lambda,
    // so a caller has to be ready for a missing view.
    return GuardedRoutine<IViewPassword*>(u"CreatePasswordView", nullptr,
                                          [] { return new TFormPassword(Application); });
}

IViewProgress* TViewsFactory::CreateProgressView() {
    return GuardedRoutine<IViewProgress*>(u"CreateProgressView", nullptr,
                                          [] { return new TFormProgress(Application); });
}

IViewFileProgress* TViewsFactory::CreateFileProgressView() {
    return GuardedRoutine<IViewFileProgress*>(u"CreateFileProgressView", nullptr,
                                              [] { return new TFormFileProgress(Application); });
}

IViewRemoteRequestStatus* TViewsFactory::CreateRemoteRequestStatusView() {
    return GuardedRoutine<IViewRemoteRequestStatus*>(u"CreateRemoteRequestStatusView", nullptr,
                                                     [] { return new TFormRemoteRequestStatus(Application); });
}

IViewRemoteFileAccess* TViewsFactory::CreateRemoteFileAccessView(const String& lFilesDN, const String& lUserDN) {
    return GuardedRoutine<IViewRemoteFileAccess*>(u"CreateRemoteFileAccessView", nullptr, [&] {
        // The form is handed this factory as well, and both strings are borrowed by reference only
        // for the length of this call.
        return new TFormRemoteFileAccess(Application, lFilesDN, lUserDN, this);
    });
}

IViewNetworkTools* TViewsFactory::CreateNetworkToolsView(TNetworkTools* lNetworkTools) {
    // Made without GuardedRoutine, so an exception from the constructor goes straight to the
    // caller.
    return new TFormNetworkTools(Application, lNetworkTools);
}

IViewNetworkToolsResponse* TViewsFactory::CreateNetworkToolsResponseView() {
    return new TFormNetworkToolsResponse(Application);
}

IViewShareDocumentStatus* TViewsFactory::CreateShareDocumentStatusView() {
    return new TFormShareDocumentStatus(Application);
}

IViewAudioPreference* TViewsFactory::CreateAudioPreferenceView() {
    return GuardedRoutine<IViewAudioPreference*>(u"CreateAudioPreferenceView", nullptr,
                                                 [] { return new TFormMyAudioSettings(Application); });
}

IViewConfigurator* TViewsFactory::CreateConfiguratorView() {
    return GuardedRoutine<IViewConfigurator*>(u"CreateConfiguratorView", nullptr,
                                              [] { return new TFormConfigurator(Application, GetHXSettings()); });
}

IViewPTT* TViewsFactory::CreatePTTView() {
    return GuardedRoutine<IViewPTT*>(u"CreatePTTView", nullptr, [] { return new TFormPushToTalk(Application); });
}

IViewSettings* TViewsFactory::CreateSettingsView() {
    return new TFormSettings(Application);
}

IViewInviteMeetingRoom* TViewsFactory::CreateInviteMeetingRoomView() {
    // No template argument is given here, so the type is deduced. Both casts name the interface,
    // since a bare nullptr would not deduce as IViewInviteMeetingRoom*.
    return GuardedRoutine(u"CreateInviteMeetingRoomView", static_cast<IViewInviteMeetingRoom*>(nullptr),
                          [] { return static_cast<IViewInviteMeetingRoom*>(new TFormInviteMeetingRoom(Application)); });
}

IViewPrivileges* TViewsFactory::CreatePrivilegesView() {
    return new TFormPrivileges(Application);
}

bool TViewsFactory::GetWaitingRoomView(bool lUsesWaitingList, IViewWaitingRoom*& lView, bool& lIsNew) {
    // Both results are reset first, so a failed creation leaves no stale view and no false "new"
    // flag with the caller.
    lView = nullptr;
    lIsNew = false;
    return GuardedRoutine(u"GetWaitingRoomView", false, [&] {
        if (!FWaitingRoomView) {
            // lUsesWaitingList counts only while no form exists. A later call with the other value
            // still gets the first form, until ClearWaitingRoomView forgets it.
            FWaitingRoomView =
                lUsesWaitingList ? new TFormWaitingList(nullptr, this) : new TFormWaitingRoom(nullptr, this);
            lIsNew = true;
        }
        lView = FWaitingRoomView;
        return true;
    });
}

void TViewsFactory::ClearWaitingRoomView() {
    TFormWaitingRoom* form = FWaitingRoomView;
    // Forgotten before it is released: HasWaitingRoomView answers false at once, and a new form
    // can be made while the old one is still finishing.
    FWaitingRoomView = nullptr;
    // The form may be inside its own modal loop (it forgets itself from there): it is freed once that returns.
    if (form) form->FreeWhenDone();
}

bool TViewsFactory::GetCloudStorageView(IViewCloudStorage*& lView, bool& lIsNew) {
    lView = nullptr;
    lIsNew = false;
    return GuardedRoutine(u"GetCloudStorageView", false, [&] {
        // The previous chooser goes first, so at most one exists, and if the new constructor
        // throws the member is already null.
        ClearCloudStorageView();
        FCloudStorageView = new TFormCloudStorage(nullptr);
        lView = FCloudStorageView;
        lIsNew = true;
        return true;
    });
}

void TViewsFactory::ClearCloudStorageView() {
    // The member is null before the destructor runs, and deleting null does nothing, so repeated
    // calls are harmless.
    delete std::exchange(FCloudStorageView, nullptr);
}

void TViewsFactory::Clear() {
    ClearCloudStorageView();
    ClearWaitingRoomView();
}
