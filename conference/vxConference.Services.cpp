// Invitations mailed by the server, files fetched from it, the service's help and offer addresses and
// terms of service that it pushes, and the installer build it offers.
#include "conference/vxConference.h"
#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"

namespace {

// Requests only. The answers to the two downloads carry the next number up, 2001 and 2003, and are
// picked out in HandleServicesMain.
enum : uint16_t {
    cCmdSendInvites = 300,
    cCmdDownloadGetFileInfo = 2000,
    cCmdDownloadGetFile = 2002,
};

// cKeyFilename serves both the download requests and their answers, so an answer can be matched to
// its request by name.
enum : int32_t {
    cKeyTemplateId = 600,
    cKeyMessage = 604,
    cKeySubject = 605,
    cKeyContentType = 606,
    cKeyReplyTo = 608,
    cKeyEmails = 650,
    cKeyEmailToSelf = 651,
    cKeySendICal = 652,
    cKeyFilename = 6000,
    cKeyFileDate = 6001,
    cKeyFileSize = 6002,
    cKeyFileVersion = 6003,
    cKeyFileData = 6004,
    cKeyTutorialInvitations = 8086,
    cKeyTutorialSettings = 8087,
    cKeyTutorialSharing = 8088,
    cKeyTutorialPrivileges = 8089,
    cKeyTrial = 8090,
    cKeyTermsContent = 8100,
    cKeyTermsVersion = 8101,
};

template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

// Shares its name with the helper for room systems but writes the file name key instead of the DN.
// The unnamed namespaces keep the two apart.
TBytes Named(const String& lFilename) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyFilename, lFilename);
    return w.ToByteArray();
}

} // namespace

void TvxConference::SendInvites(const TGUID& lTemplateId, const String& lEmails, bool lEmailToSelf, bool lSendICal,
                                const String& lSubject, const String& lReplyTo, const String& lMessage,
                                TContentType lContentType) {
    Guarded(this, u"SendInvites", [&] {
        TvxExtensibleStringSetter w;
        w.SetGUID(cKeyTemplateId, lTemplateId);
        // All recipients travel as one string, neither split nor checked here.
        w.SetUnicodeString(cKeyEmails, lEmails);
        w.SetBoolean(cKeyEmailToSelf, lEmailToSelf);
        w.SetBoolean(cKeySendICal, lSendICal);
        w.SetUnicodeString(cKeySubject, lSubject);
        w.SetUnicodeString(cKeyReplyTo, lReplyTo);
        w.SetUnicodeString(cKeyMessage, lMessage);
        // The content type is sent as its integer value, so the enumerator values belong to the
        // protocol.
        w.SetInteger(cKeyContentType, lContentType);
        OutData(w.ToByteArray(), cCmdSendInvites, tcpData);
    });
}

// The two download requests raise to their caller.
void TvxConference::SetDownloadGetFileInfo(const String& lFilename) {
    OutData(Named(lFilename), cCmdDownloadGetFileInfo, tcpData);
}

void TvxConference::SetDownloadGetFile(const String& lFilename) {
    OutData(Named(lFilename), cCmdDownloadGetFile, tcpData);
}

void TvxConference::InDownloadFileInfo(const TBytes& lData) {
    Guarded(this, u"InDownloadFileInfo", [&] {
        const TvxExtensibleStringGetter r(lData);
        // The date arrives as an integer, so the TDateTime built from it has no fractional part.
        Raise(OnDownloadFileInfo, this, r.GetUnicodeString(cKeyFilename), TDateTime(double(r.GetInteger(cKeyFileDate))),
              r.GetInteger(cKeyFileSize), r.GetInteger(cKeyFileVersion));
    });
}

void TvxConference::InDownloadFile(const TBytes& lData) {
    Guarded(this, u"InDownloadFile", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnDownloadFile, this, r.GetUnicodeString(cKeyFilename), r.GetByteArray(cKeyFileData));
    });
}

void TvxConference::InSalesOfficeInfo(const TBytes& lData) {
    Guarded(this, u"InSalesOfficeInfo", [&] {
        const TvxExtensibleStringGetter r(lData);
        // All five addresses are replaced under one lock. Each message counts as a complete set: a
        // key it leaves out overwrites the earlier address with an empty string.
        TLockGuard g(FServiceInfoLock);
        FTutorialInvitationsUrl = r.GetUnicodeString(cKeyTutorialInvitations);
        FTutorialSettingsUrl = r.GetUnicodeString(cKeyTutorialSettings);
        FTutorialSharingUrl = r.GetUnicodeString(cKeyTutorialSharing);
        FTutorialPrivilegesUrl = r.GetUnicodeString(cKeyTutorialPrivileges);
        FTrialUrl = r.GetUnicodeString(cKeyTrial);
    });
}

void TvxConference::InTermsOfService(const TBytes& lData) {
    Guarded(this, u"InTermsOfService", [&] {
        const TvxExtensibleStringGetter r(lData);
        // Text and version change under the same lock, so GetTermsOfService cannot return the text
        // of one version with the number of another.
        TLockGuard g(FServiceInfoLock);
        FTermsOfService.Content = r.GetUnicodeString(cKeyTermsContent);
        FTermsOfService.Version = r.GetUnicodeString(cKeyTermsVersion);
    });
}

// Hands out a copy of the whole structure; callers should take both fields from one call, since a
// new push may arrive between two.
TTermsOfService TvxConference::GetTermsOfService() const {
    TLockGuard g(FServiceInfoLock);
    return FTermsOfService;
}

// This getter and those after it each take the lock separately, so addresses read one after
// another may come from different pushes.
String TvxConference::GetTutorialInvitationsUrl() const {
    TLockGuard g(FServiceInfoLock);
    return FTutorialInvitationsUrl;
}

String TvxConference::GetTutorialSettingsUrl() const {
    TLockGuard g(FServiceInfoLock);
    return FTutorialSettingsUrl;
}

String TvxConference::GetTutorialSharingUrl() const {
    TLockGuard g(FServiceInfoLock);
    return FTutorialSharingUrl;
}

String TvxConference::GetTutorialPrivilegesUrl() const {
    TLockGuard g(FServiceInfoLock);
    return FTutorialPrivilegesUrl;
}

String TvxConference::GetTrialUrl() const {
    TLockGuard g(FServiceInfoLock);
    return FTrialUrl;
}

int32_t TvxConference::GetInstallerVersion() {
    // Zero is the result when the work inside the guard fails, so callers should treat it as an
    // unknown version.
    return Guarded(this, u"GetInstallerVersion", int32_t(0), [&] {
        // The installer's own version wins when it is set; otherwise the server's version stands
        // in for it. Only the build number is returned, not the full version.
        return int32_t(GetVersionBuild(FInstallerVersion.empty() ? FServerVersion : FInstallerVersion));
    });
}
