// The stored pop-up messages of one account: an index file (".npi") of small entries read whole when the
// store opens, and a data file (".npd") of message bodies read on demand. Deleting marks an entry; the
// files are packed when the store closes with enough marked entries.
#pragma once

#include <memory>
#include <vector>

#include "contacts/protocol/LQ.BaseOid.h"
#include "contacts/protocol/LQ.Commands.h"

enum TPopupType : uint8_t { ptSent, ptReceived, ptTemplate };

class EPopupError : public Exception {
  public:
    using Exception::Exception;
};

class TPopupList;

class TPopupInfo : public TAPSCommandRecord {
  public:
    TPopupInfo();
    ~TPopupInfo() override;
    TPopupInfo(const TPopupInfo&) = delete;
    TPopupInfo& operator=(const TPopupInfo&) = delete;

    // The body from the owner's data file, once.
    void LoadData();
    // A body from any data file; offset 0 reads the record right after the header.
    void LoadData(const String& lFileName, int32_t lDataOffset);
    static bool CheckData(const String& lFileName);
    void ReleaseData();
    void Assign(const TPopupInfo* Source);

    String GetSenderString() const;
    void SetSenderString(const String& v);
    bool GetHasBeenRead() const { return FHasBeenRead; }
    void SetHasBeenRead(bool v);
    bool GetNoAutoDelete() const { return FNoAutoDelete; }
    void SetNoAutoDelete(bool v);
    const TGUID& GetID() const { return FID; }

    TPopupList* FOwner = nullptr;
    bool FDataLoaded = false;
    int32_t FIndexOffset = 0;
    int32_t FDataOffset = 0;
    bool FDeleted = false, FHasBeenRead = false, FNoAutoDelete = false;
    TPopupType FPopupType = ptReceived;
    String FSenderCN;
    int32_t FMessageType = 0;
    String FSubject;
    String FSendToStr;
    bool FExcludeOffline = false;
    std::unique_ptr<TOidList> FSendToList;
    std::vector<String> FAttachmentList;
    bool FCompressed = false;
    String FText;
    TBytes FRTEContent;
    String FHotKeyStr;
    uint16_t FHotKey = 0;
    int32_t FPriority = 0;
    int32_t FTag = 0;

    // The entry's tagged index block and the message's tagged data block.
    TBytes IndexBlock() const;
    void ReadIndexBlock(const TBytes& lBlock);
    TBytes DataBlock() const;
    void ReadDataBlock(const TBytes& lBlock);
    void SaveIndexHeader();

  protected:
    void DeserializeChildren(const TvxXmlElement* lCmdNode) override;

  private:
    TGUID FID;
};

class TPopupList : public TObject {
  public:
    static constexpr int32_t cVersion = 100;
    static constexpr int32_t cPackDeletedCount = 15;
    static constexpr int64_t cPackDataSize = 52428800;

    // lFilename's folder and base name count; the extension becomes ".npi" and ".npd".
    TPopupList(const String& lDN, const String& lFilename);
    ~TPopupList() override;

    virtual void Add(std::unique_ptr<TPopupInfo> lPopup);
    virtual void Delete(const TGUID& lID);
    virtual void Delete(int32_t lIndex);
    void Pack();
    TPopupInfo* GetPopupByIndex(int32_t lIndex) const;
    TPopupInfo* GetPopupByID(const TGUID& lID) const;
    int32_t GetPopupIndex(const TGUID& lID) const;
    int32_t Count() const { return int32_t(FPopups.size()); }
    int32_t UnreadCount() const;
    void DeleteTempFiles();
    void CreatePopupFiles();

    const String& GetDN() const { return FDN; }
    const String& GetIndexFilename() const { return FIndexFilename; }
    const String& GetDataFilename() const { return FDataFilename; }
    int32_t GetDeletedCount() const { return FDeletedCount; }
    int64_t GetDataFileSize() const { return FDataFileSize; }
    bool GetAutoPack() const { return FAutoPack; }
    void SetAutoPack(bool v) { FAutoPack = v; }

  private:
    void LoadIndex();
    // Keeps unreadable files beside the store under "<name>_error" before new ones are made.
    void SetAsideUnreadableFiles();

    String FDN;
    std::vector<std::unique_ptr<TPopupInfo>> FPopups;
    String FIndexFilename, FDataFilename;
    int32_t FDeletedCount = 0;
    int64_t FDataFileSize = 0;
    bool FAutoPack = true;
};

// The IDs of the messages a view shows.
class TPopupReferences : public TObject {
  public:
    struct TPopupReference : public TObject {
        TGUID FID;
    };
    TPopupReference* AddRef(const TGUID& lID);
    void RemoveRef(const TGUID& lID);
    int32_t Count() const { return int32_t(FRefs.size()); }

  private:
    TGuidMap<std::unique_ptr<TPopupReference>> FRefs;
};
