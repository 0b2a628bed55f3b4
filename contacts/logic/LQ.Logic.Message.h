// Stored messages and files sent to contacts through the presence server: the recipients' check, the
// attachments' uploads, the message itself, a file announced by its download link, and downloads.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/logic/LQ.Popups.h"

// The send window's side of a message: it fills the new record and shows a send error.
struct TPopupSend {
    std::function<int32_t(TObject* Sender, TPopupInfo& lPopup)> OnGetPopupData;
    std::function<void(TObject* Sender, const String& lTitle, const String& lInstruction, const String& lText)>
        OnPopupSendError;
};

// The link an uploaded file is fetched by: the upload address, "download/", the file's id, "/" and its
// escaped name without folder.
String FileDownloadLink(const String& lUploadURL, const String& lFileID, const String& lFileName);
// A name is invalid with a control character or one of " * / : < > ? \ |.
bool IsValidFileName(const String& lFileName);
// The local file a download is written to: the other side's name reduced to a plain name (no folder, no
// control character, never "." or "..") inside lFolder.
String DownloadTargetFile(const String& lFolder, const String& lRemoteName);

class TMessageLogic : public TObject {
  public:
    // Pop-ups allowed, and a group only where group communication is allowed; expanded whenever pop-ups
    // are allowed.
    bool ValidateAndFill(const std::vector<TSharedBaseContact*>& lList, std::vector<TSharedContact*>& lSendList,
                         bool& lHasGroup);
    bool IsShowConfirm(bool lGroupSelected) const { return lGroupSelected; }
    bool SendMessage(TPopupSend& lSource);
    // Each attachment from the last to the first: uploaded and replaced by its link, or dropped when its
    // upload fails; false after a failure.
    bool UploadAttachments(TPopupInfo& lPopup);
    // Every stored message of the account lDN: in the pop-up file of the temporary folder while the history
    // is off, else in the data folder's. The messages view then reloads the history's list.
    bool DeleteMessages(const String& lDN);
    bool DeleteMessages(const String& lDN, const String& lFileName);
    bool DownloadAttachmentFile(const String& lURL);
    bool DownloadFile(const String& lURL, const String& lFileName);
    // The URL's file name reduced into lFolder; false without a name.
    bool DownloadFileToFolder(const String& lURL, const String& lFolder);

    // File transfer: allowed, a selection given and no group in it; expanded whenever allowed and given.
    bool ValidateAndFillFileTransfer(const std::vector<TSharedBaseContact*>* lList,
                                     std::vector<TSharedContact*>& lSendList, bool& lHasGroup);
    bool IsShowContactConfirmOfFileTransfer(bool lGroupSelected) const { return lGroupSelected; }
    // Uploads the file and announces its link to the recipients (none: nobody is told).
    bool StartFileTransfer(const std::vector<TGUID>* lRecipients, const String& lFileName);

    // The history takes a sent message.
    std::function<void(std::unique_ptr<TPopupInfo> lPopup)> FOnLogPopupSendMessage;
    // An information dialog (title, text, button) and the communication error's message box.
    std::function<void(const String& lTitle, const String& lText, const String& lButton)> FOnShowInformation;
    std::function<void()> FOnShowCommunicationError;
    // The history's current pop-up file (empty: none), and the messages view's reload of it.
    std::function<String()> FOnGetHistoryFileName;
    std::function<void(const String& lFileName)> FOnLoadMessages;

  private:
    bool Upload(const String& lFileName, const String& lUploadURL, String& lFileID, bool& lError);
};

TMessageLogic& MessageLogic();
