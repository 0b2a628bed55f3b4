// The user's storage as a tree: the nodes, the handler that fills them and performs storage operations
// through the storage client, and the thread that uploads a file in parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/logic/Shared.ContentStorage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

enum TCloudStorageItemKind : uint8_t {
    ikRoot,
    ikMyFolder,
    ikMeetingsFolder,
    ikMeetingFolder,
    ikMyFiles,
    ikSharedFromOthers,
    ikSharedByGroup,
    ikSharedByAccount,
    ikFolder,
    ikFile
};
enum TCloudStorageItemSecurity : uint8_t { isPrivate, isPublic, isPasswordProtected };

using TPublicationList = std::vector<std::unique_ptr<TPublication>>;

using TInitiateDownloadEvent = TDelegate<void(TObject* Sender)>;
using TDownloadedEvent = TDelegate<void(TObject* Sender, const TBytes& lData)>;
using TCancelDownloadEvent = TDelegate<void(TObject* Sender)>;
using TInitiateUploadEvent = TDelegate<void(TObject* Sender)>;
using TUploadedEvent = TDelegate<void(TObject* Sender, TObject* lUploadItem, TObject* lFolderItem, bool lRet)>;

// A node of the storage tree. Nodes are touched on the main thread only (transfers reach them through calls
// synchronised with it), apart from an enumeration, which replaces a node's children under the logic's lock.
class TCloudStorageItem : public TObject {
  public:
    TCloudStorageItem(const String& lFolderName, const String& lID, TCloudStorageItemKind lFolderKind,
                      bool lHasSubFolders);
    TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                      const String& lContentType);
    TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                      const String& lContentType, TCloudStorageItemSecurity lSecurity);
    TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                      const String& lContentType, std::unique_ptr<TPublicationList> lPublications);
    TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                      const String& lContentType, std::unique_ptr<TPublicationList> lPublications,
                      int32_t lSharedCount);
    ~TCloudStorageItem() override;

    void AddChild(std::unique_ptr<TCloudStorageItem> Item);
    // Before the first child that sorts at or after it: folders before files, then by name.
    void AddChild(std::unique_ptr<TCloudStorageItem> lItem, bool lConsiderOrder);
    // Frees every child; the node then knows it has none (an enumeration's fresh children follow).
    void ClearChildren();
    int32_t GetChildCount() const { return FChildren ? int32_t(FChildren->size()) : 0; }
    TCloudStorageItem* GetChild(int32_t lIndex) const { return (*FChildren)[size_t(lIndex)].get(); }
    bool HasChildList() const { return FChildren != nullptr; }

    bool CanDelete() const;
    bool CanRename() const { return CanDelete(); }
    bool CanMoveOrCopy() const { return !FActiveDownload; }
    bool CanSave() const;
    bool CanOpen() const;

    // Downloads into a free temporary file and opens it with the desktop's opener when done.
    void Open();
    void Save(const String& lTargetFilename);
    void DownloadCompleted(const String& lFilename);
    void UploadCompleted();
    void CreateProgress(const String& lCaption);
    void UpdateProgress(float lProgress) { FProgress = lProgress; }

    String GetDisplayName() const;
    // The names from the node up to, not including, the root, joined by "\".
    String GetFullyQualifiedPath(bool lUseDisplayNames) const;
    bool GetHasChildren() const;
    bool GetHasSubFolders() const;

    void SetPublications(std::unique_ptr<TPublicationList> lPublications);
    bool HasPublication() const { return FPublications && !FPublications->empty(); }
    TPublication* GetCurrentPublication() const { return HasPublication() ? FPublications->front().get() : nullptr; }
    TCloudStorageItemSecurity GetSecurity() const { return HasPublication() ? isPublic : isPrivate; }
    // A copy without children; null on failure.
    std::unique_ptr<TCloudStorageItem> Clone() const;

    String FName;
    String FId;
    TCloudStorageItemKind FKind = ikFolder;
    TDateTime FDateTime;
    int64_t FSize = 0;
    String FContentType;
    std::unique_ptr<TPublicationList> FPublications;
    int32_t FSharedCount = 0;
    std::unique_ptr<std::vector<String>> FConferenceIds;
    TCloudStorageItem* FParent = nullptr;
    bool FHasSubFolders = false;

    String FTargetFilename;
    float FProgress = 0;
    bool FOpenAfterDownload = false;
    bool FActiveDownload = false;
    bool FActiveUpload = false;
    bool FCancelDownload = false;
    bool FCancelUpload = false;

    TInitiateDownloadEvent FOnInitiateDownload;
    TDownloadedEvent FOnDownloaded;
    TCancelDownloadEvent FOnCancelDownload;
    TInitiateUploadEvent FOnInitiateUpload;
    TUploadedEvent FOnUploaded;

  private:
    std::unique_ptr<std::vector<std::unique_ptr<TCloudStorageItem>>> FChildren;
};

using TCloudStorageItems = std::vector<std::unique_ptr<TCloudStorageItem>>;

// How a downloaded file to be opened is handed to the desktop; tests replace it.
using TStorageOpenFileHook = std::function<void(const String& lFilename)>;
void SetStorageOpenFileHook(TStorageOpenFileHook lHook);

struct TCSConference {
    String FId;
    String FCN;
};

struct TDownload {
    TCloudStorageItem* FItem = nullptr;
    int64_t FBytesDownloaded = 0;
};

class ICloudStorageEnumerator {
  public:
    // Appends the children of lItem to lItems. False, with lItems left empty, when the storage's answer was
    // refused or is not the listing expected (GetLastError then holds the status, -1 for a bad answer).
    virtual bool Enumerate(const String& lPath, TCloudStorageItem* lItem, TCloudStorageItems& lItems) = 0;

  protected:
    virtual ~ICloudStorageEnumerator() = default;
};

class ICloudStorageHandler : public ICloudStorageEnumerator {
  public:
    virtual bool GetStorageUsage(int64_t& lBytesLimit, int64_t& lBytesUsed, bool& lAllowExceed) = 0;
    virtual bool InitiateDownload(TCloudStorageItem* lItem, const TDownloadedEvent& lOnDownloaded) = 0;
    virtual void CancelDownload(TObject* Sender) = 0;
    virtual bool InitiateUpload(const String& lFilePath, TCloudStorageItem* lFileItem, TCloudStorageItem* lFolderItem,
                                const TUploadedEvent& lOnUploaded) = 0;
    virtual TObject* AsObject() = 0;
    virtual bool Delete(TCloudStorageItem* lItem) = 0;
    virtual bool Rename(TCloudStorageItem* lItem, const String& lName) = 0;
    virtual bool CreateFolder(TCloudStorageItem* lParent, String& lId, const String& lName) = 0;
    virtual bool MoveFile(TCloudStorageItem* lItem, const String& lTargetFolderId) = 0;
    virtual bool MoveFolder(TCloudStorageItem* lItem, const String& lTargetFolderId) = 0;
    virtual bool CopyFile(TCloudStorageItem* lItem, const String& lTargetFolderId) = 0;
    virtual std::unique_ptr<TPublicationList> GetPublications(const String& lContentId) = 0;
    virtual bool UpdatePublication(TPublication& lPublication) = 0;
    virtual bool DeletePublication(const TPublication& lPublication) = 0;
    virtual int32_t Authorize(const String& lUserName, const String& lPassword) = 0;
    virtual bool AssociateWithMeeting(TCloudStorageItem* lItem, const TGUID& lConferenceId) = 0;
    virtual bool UnassociateWithMeeting(const TGUID& lConferenceId, const String& lContentId) = 0;
    virtual bool UnassociateWithAllMeetings(const String& lContentId) = 0;
    virtual std::unique_ptr<std::vector<TCSConference>> GetCSConferences() = 0;
    virtual int32_t GetLastError() = 0;
    virtual void SetZRTHostName(const String& lHostName) = 0;
};

class TCSUploader;

class TCSHandler : public TObject, public ICloudStorageHandler {
  public:
    // The storage host of the service until another is set.
    static constexpr const char16_t* cDefaultZRTHostName = u"storage.vx.invalid";

    TCSHandler();
    ~TCSHandler() override;

    bool Enumerate(const String& lPath, TCloudStorageItem* lItem, TCloudStorageItems& lItems) override;
    bool GetStorageUsage(int64_t& lBytesLimit, int64_t& lBytesUsed, bool& lAllowExceed) override;
    bool InitiateDownload(TCloudStorageItem* lItem, const TDownloadedEvent& lOnDownloaded) override;
    void CancelDownload(TObject* Sender) override;
    bool InitiateUpload(const String& lFilePath, TCloudStorageItem* lFileItem, TCloudStorageItem* lFolderItem,
                        const TUploadedEvent& lOnUploaded) override;
    TObject* AsObject() override { return this; }
    bool Delete(TCloudStorageItem* lItem) override;
    bool Rename(TCloudStorageItem* lItem, const String& lName) override;
    bool CreateFolder(TCloudStorageItem* lParent, String& lId, const String& lName) override;
    bool MoveFile(TCloudStorageItem* lItem, const String& lTargetFolderId) override;
    bool MoveFolder(TCloudStorageItem* lItem, const String& lTargetFolderId) override;
    bool CopyFile(TCloudStorageItem* lItem, const String& lTargetFolderId) override;
    std::unique_ptr<TPublicationList> GetPublications(const String& lContentId) override;
    bool UpdatePublication(TPublication& lPublication) override;
    bool DeletePublication(const TPublication& lPublication) override;
    int32_t Authorize(const String& lUserName, const String& lPassword) override;
    bool AssociateWithMeeting(TCloudStorageItem* lItem, const TGUID& lConferenceId) override;
    bool UnassociateWithMeeting(const TGUID& lConferenceId, const String& lContentId) override;
    bool UnassociateWithAllMeetings(const String& lContentId) override;
    std::unique_ptr<std::vector<TCSConference>> GetCSConferences() override;
    int32_t GetLastError() override { return FLastError.load(); }
    void SetZRTHostName(const String& lHostName) override;
    String GetZRTHostName() const;

    TUploadedEvent FOnUploaded;

  private:
    struct TDownloads;
    friend class TCSUploader;

    std::unique_ptr<TContentStorage> NewStorage() const;
    // Keeps an unexpected status for GetLastError; answers whether the status was the expected one.
    bool Expect(int32_t lStatus, int32_t lExpected);
    // A listing's "files" (or "folders") children; false when the answer is no such listing.
    bool LoadListing(int32_t lStatus, const TBytes& lXml, std::unique_ptr<class TvxXmlDocument>& lDocument);
    std::unique_ptr<TCloudStorageItem> FileNode(const TStorageEntry& lEntry, const String& lContentId);
    void UploadFinished(TCSUploader* lUploader, TCloudStorageItem* lUploadItem, TCloudStorageItem* lFolderItem,
                        bool lRet);

    std::shared_ptr<TDownloads> FDownloads;
    std::vector<TCSUploader*> FUploads; // main thread
    TBytes FAccountSharedStorageEntries, FGroupSharedStorageEntries;
    TBytes FPersonalFiles, FMetadata, FListContentPublication, FPublication, FCSConference;
    std::atomic<int32_t> FLastError{0};
    mutable TCriticalSection FHostLock;
    String FZRTHostName VX_GUARDED_BY(FHostLock);
};

// Uploads one file in parts of cPartSize bytes: a create, then a modify per further part, then the metadata.
class TCSUploader : public TThread {
  public:
    static constexpr int64_t cPartSize = 100000;

    TCSUploader(const String& lFilePath, TCloudStorageItem* lUploadItem, TCloudStorageItem* lFolderItem,
                const TUploadedEvent& lOnUploaded, const String& lZRTHostName);

    float GetProgressPercent() const { return FProgressPercent; }
    bool GetUploadResult() const { return FUploadResult; }

  protected:
    void Execute() override;

  private:
    void Trace(const String& lText, int32_t lStatus, const String& lContentId) const;

    String FFilePath;
    TCloudStorageItem* FUploadItem;
    TCloudStorageItem* FFolderItem;
    TUploadedEvent FOnUploaded;
    float FProgressPercent = 0;
    bool FCanceled = false;
    bool FUploadResult = false;
    String FZRTHostName;
};
