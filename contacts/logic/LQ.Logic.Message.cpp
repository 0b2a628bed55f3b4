/*
 * Sends messages and files through the current presence session, downloads files and empties
 * stored messages. A message is filled in by its source, its attachments are uploaded and replaced
 * by links, and after a successful send the record moves on to the history. A file transfer
 * uploads one file and sends its link as a message of its own. The session is looked up anew for
 * each operation that needs it, and such an operation returns false without one. Dialogs, history
 * and the messages view are reached through callbacks, which may be unset.
 */
#include "contacts/logic/LQ.Logic.Message.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "net/vxSocketUri.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Both kinds of slash count as separators, so a Windows path is cut too. A path that ends in a
// separator gives an empty name.
String NameOf(const String& lPath) {
    const size_t at = lPath.find_last_of(u"/\\");
    return at == String::npos ? lPath : lPath.substr(at + 1);
}

} // namespace

// lUploadURL must already end in a slash, and the id is inserted as it is. Only the name is
// escaped, so "/tmp/x/my file.txt" ends the link as my%20file.txt.
String FileDownloadLink(const String& lUploadURL, const String& lFileID, const String& lFileName) {
    return lUploadURL + u"download/" + lFileID + u"/" + TUri::EscapeDataString(NameOf(lFileName), RFC3986);
}

// Looks at single characters only, so an empty name counts as valid.
bool IsValidFileName(const String& lFileName) {
    return GuardedRoutine(u"IsValidFileName", false, [&] {
        for (char16_t c : lFileName)
            if (c < 32 || String(u"\"*/:<>?\\|").find(c) != String::npos) return false;
        return true;
    });
}

String DownloadTargetFile(const String& lFolder, const String& lRemoteName) {
    String name;
    for (char16_t c : NameOf(lRemoteName))
        if (c >= 32 && c != 0x7F) name.push_back(c);
    // Tested after the control characters are dropped, because dropping them can create such a
    // name: a dot, a line feed and a dot become "..". The empty result tells the caller that there
    // is no target.
    if (name.empty() || name == u"." || name == u"..") return {};
    String folder = lFolder;
    // "/in" and "/in/" give the same target. An empty folder gets no slash, which would otherwise
    // turn the name into a path at the root.
    if (!folder.empty() && folder.back() != u'/') folder.push_back(u'/');
    return folder + name;
}

bool TMessageLogic::ValidateAndFill(const std::vector<TSharedBaseContact*>& lList,
                                    std::vector<TSharedContact*>& lSendList, bool& lHasGroup) {
    lHasGroup = false;
    return Guarded(this, u"ValidateAndFill", false, [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        if (!dao->GetAllowPopups()) return false;
        // Expanded before the group check, so after a refusal the caller still has the contacts
        // and knows from lHasGroup that a group was the reason.
        SharedContactLogic().Expand(lList, lSendList, lHasGroup);
        return !lHasGroup || dao->GetAllowGroupCommunications();
    });
}

// Success means that a file id came back. lError is handed through from the session so that the
// caller can tell kinds of failure apart; both outputs are reset first, even without a session.
bool TMessageLogic::Upload(const String& lFileName, const String& lUploadURL, String& lFileID, bool& lError) {
    TAPSSession* session = GetAPSSession();
    lFileID.clear();
    lError = false;
    if (!session) return false;
    session->UploadFile(lUploadURL, lFileName, lFileID, lError);
    return !lFileID.empty();
}

bool TMessageLogic::UploadAttachments(TPopupInfo& lPopup) {
    TAPSSession* session = GetAPSSession();
    if (!session) return false;
    bool uploaded = true;
    // Going from the end keeps the indexes still to be visited valid when an entry is erased. The
    // test comes before the decrement, so two entries give i = 1, then 0, and an empty list gives
    // no round.
    for (size_t i = lPopup.FAttachmentList.size(); i-- > 0;) {
        String uploadURL;
        if (session->SetFile(uploadURL) != cAPSResultOk || uploadURL.empty()) continue;
        const String path = lPopup.FAttachmentList[i];
        lPopup.FAttachmentList[i].clear();
        String fileID;
        bool error = false;
        if (Upload(path, uploadURL, fileID, error)) {
            lPopup.FAttachmentList[i] = FileDownloadLink(uploadURL, fileID, path);
        } else {
            lPopup.FAttachmentList.erase(lPopup.FAttachmentList.begin() + ptrdiff_t(i));
            // The loop goes on after a failure, so the entries before this one are still uploaded
            // although the result is already false.
            uploaded = false;
        }
    }
    return uploaded;
}

bool TMessageLogic::SendMessage(TPopupSend& lSource) {
    return Guarded(this, u"Send", false, [&] {
        TAPSSession* session = GetAPSSession();
        if (!session) return false;
        auto popup = std::make_unique<TPopupInfo>();
        if (lSource.OnGetPopupData) lSource.OnGetPopupData(this, *popup);
        // A failed upload ends the send here, before a message request is made or the history gets
        // a record.
        if (!UploadAttachments(*popup)) return false;
        popup->FTimeStamp = Now();
        TPopupMessageRequest request;
        if (popup->FSendToList) request.Recipients.Assign(popup->FSendToList.get());
        request.AttachmentURLs = popup->FAttachmentList;
        // Has to follow the recipients' assignment, since the offline ones are picked out of
        // request.Recipients.
        if (TOIDs* oids = GetOIDs()) request.OfflineOids = CollectOfflineOids(*oids, request.Recipients);
        request.Text = popup->FText;
        request.RTEContent = popup->FRTEContent;
        request.Subject = popup->FSubject;
        bool sizeExceeded = false;
        const int32_t r = session->SetPopupMessage(request, GetActiveSettingsDao()->GetMessageMaxSize(), sizeExceeded);
        // An oversized message is the one failure explained to the source. Other failures just
        // return false.
        if (sizeExceeded) {
            if (lSource.OnPopupSendError)
                lSource.OnPopupSendError(this, Tr(u"This message is too big"),
                                         Tr(u"This message is too big to be sent!"),
                                         Tr(u"The message exceeds the limits set for this Quorvane configuration."));
            return false;
        }
        if (r != cAPSResultOk) return false;
        // Set before the record is handed over, because popup is empty after the move.
        popup->FPopupType = ptSent;
        if (FOnLogPopupSendMessage) FOnLogPopupSendMessage(std::move(popup));
        return true;
    });
}

bool TMessageLogic::DeleteMessages(const String& lDN) {
    return DeleteMessages(lDN, GetPopupsFileName(!GetActiveSettingsDao()->GetAllowHistory()));
}

bool TMessageLogic::DeleteMessages(const String& lDN, const String& lFileName) {
    return Guarded(this, u"DeleteMessages", false, [&] {
        const String current = FOnGetHistoryFileName ? FOnGetHistoryFileName() : String();
        {
            // The block ends this list's lifetime before the reload below, so the view does not
            // read the file while the list is still open on it.
            TPopupList list(lDN, lFileName);
            for (int32_t i = list.Count(); i-- > 0;)
                list.Delete(i);
        }
        // Reloads the history's current file, which need not be lFileName.
        if (!current.empty() && FOnLoadMessages) FOnLoadMessages(current);
        return true;
    });
}

bool TMessageLogic::DownloadAttachmentFile(const String& lURL) {
    return Guarded(this, u"DownloadAttachmentFile", false, [&] {
        TAPSSession* session = GetAPSSession();
        return session && session->DownloadFileExists(lURL);
    });
}

bool TMessageLogic::DownloadFile(const String& lURL, const String& lFileName) {
    return Guarded(this, u"DownloadFile", false, [&] {
        TAPSSession* session = GetAPSSession();
        return session && !lFileName.empty() && session->DownloadFile(lURL, lFileName);
    });
}

bool TMessageLogic::DownloadFileToFolder(const String& lURL, const String& lFolder) {
    return Guarded(this, u"DownloadFile", false, [&] {
        const size_t at = lURL.find_last_of(u'/');
        // The URL is split before it is unescaped, so an escaped slash stays within the last part:
        // "a%2Fb.txt" becomes "a/b.txt", and DownloadTargetFile then reduces that to "b.txt".
        const String remote = TUri::UnescapeDataString(at == String::npos ? lURL : lURL.substr(at + 1));
        const String target = DownloadTargetFile(lFolder, remote);
        return !target.empty() && DownloadFile(lURL, target);
    });
}

bool TMessageLogic::ValidateAndFillFileTransfer(const std::vector<TSharedBaseContact*>* lList,
                                                std::vector<TSharedContact*>& lSendList, bool& lHasGroup) {
    lHasGroup = false;
    return Guarded(this, u"ValidateAndFillFileTransfer", false, [&] {
        if (!GetActiveSettingsDao()->GetAllowFileTransfer() || !lList) return false;
        SharedContactLogic().Expand(*lList, lSendList, lHasGroup);
        return !lHasGroup;
    });
}

bool TMessageLogic::StartFileTransfer(const std::vector<TGUID>* lRecipients, const String& lFileName) {
    return Guarded(this, u"StartFileTransfer", false, [&] {
        TAPSSession* session = GetAPSSession();
        if (!session) return false;
        // Remembered before the upload, so the folder is kept even when the upload fails.
        GetActiveSettingsDao()->SetLoadFromFolder(ExtractFilePath(lFileName));
        const String uploadURL = APSAddress + u"u/";
        String fileID;
        bool error = false;
        if (!Upload(lFileName, uploadURL, fileID, error)) {
            // Shown only when the upload gave no id and the session did not set error. With error
            // set, the method just returns false.
            if (!error && FOnShowCommunicationError) FOnShowCommunicationError();
            return false;
        }
        // A null list is a success without message or dialog. An empty list is not null and goes
        // on to SetMessage.
        if (!lRecipients) return true;
        const String link = FileDownloadLink(uploadURL, fileID, lFileName);
        if (session->SetMessage(*lRecipients, mtDownloadFile, link) != cAPSResultOk) return false;
        if (FOnShowInformation)
            FOnShowInformation(Tr(u"File upload complete"),
                               Tr(u"Your file has been sent successfully and recipients have been notified."),
                               Tr(u"Close"));
        return true;
    });
}

TMessageLogic& MessageLogic() {
    // Created at the first call and shared by all callers, so callbacks set on it stay until they
    // are replaced.
    static TMessageLogic logic;
    return logic;
}
