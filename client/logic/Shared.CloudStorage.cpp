/*
 * Models the user's cloud storage as a tree of nodes and carries out the requests behind it. The
 * handler turns the service's XML listings into nodes, which the caller hangs into the tree, and
 * maps file and folder operations to single requests judged by their HTTP status. Downloads run on
 * request threads that share a locked list with the handler, while each upload is a thread of its
 * own that sends a file in parts. Both go to the main thread through Synchronize before they touch
 * a node. FLastError holds the status of a failed request, or -1 for a listing that arrived but
 * could not be used.
 */
#include "client/logic/Shared.CloudStorage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "common/vxCommonShell.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "net/vxHTTP.Requests.h"
#include "platform/gettext/Gettext.h"

namespace {

String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Files written for opening; they go when the process ends.
struct TTemporaryFiles {
    // Guards Files while names are added.
    std::mutex Lock;
    std::vector<String> Files;
    ~TTemporaryFiles() {
        for (const String& f : Files)
            DeleteFile(f);
    }
    void Add(const String& lFile) {
        std::lock_guard<std::mutex> g(Lock);
        Files.push_back(lFile);
    }
};
// A function-local static is built on first use, even when several threads arrive together, and
// its destructor deletes the files at normal process exit.
TTemporaryFiles& TemporaryFiles() {
    static TTemporaryFiles files;
    return files;
}

// Guards gOpenHook, which is set and read through the two functions below it.
std::mutex gOpenHookLock;
TStorageOpenFileHook gOpenHook;

void OpenDownloadedFile(const String& lFilename) {
    TStorageOpenFileHook hook;
    {
        // The hook is copied under the lock and called after it is released. A hook that itself
        // called SetStorageOpenFileHook would otherwise block on a mutex its own thread holds.
        std::lock_guard<std::mutex> g(gOpenHookLock);
        hook = gOpenHook;
    }
    if (hook)
        hook(lFilename);
    else
        ShellOpen(lFilename, {}, {});
}

bool IsFolderKind(TCloudStorageItemKind k) {
    return k != ikFile;
}

// A free name in the temporary folder for a file of that name.
String FreeTemporaryName(const String& lName) {
    String name = StoragePlainFileName(lName);
    // A name of which nothing is left still needs a file name, so "download" stands in.
    if (name.empty()) name = u"download";
    return GetTempFileNameFor(name);
}

bool WriteWholeFile(const String& lFilename, const TBytes& lData) {
    try {
        TFileStream f(lFilename, fmCreate);
        // An empty body counts as success without a write: fmCreate has already made the empty
        // file. Otherwise a short write gives false, just as an exception does.
        return lData.empty() || f.Write(lData.data(), int64_t(lData.size())) == int64_t(lData.size());
    } catch (const std::exception& E) {
        LogMethodException(nullptr, E, u"WriteDownload");
        return false;
    }
}

} // namespace

// An empty hook brings back the default, opening through the shell.
void SetStorageOpenFileHook(TStorageOpenFileHook lHook) {
    std::lock_guard<std::mutex> g(gOpenHookLock);
    gOpenHook = std::move(lHook);
}

// ---------------------------------------------------------------- nodes

TCloudStorageItem::TCloudStorageItem(const String& lFolderName, const String& lID, TCloudStorageItemKind lFolderKind,
                                     bool lHasSubFolders)
    : FName(lFolderName), FId(lID), FKind(lFolderKind), FHasSubFolders(lHasSubFolders) {}

TCloudStorageItem::TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                                     const String& lContentType)
    : FName(lFileName), FId(lID), FKind(ikFile), FDateTime(lDateTime), FSize(lSize), FContentType(lContentType),
      FConferenceIds(std::make_unique<std::vector<String>>()) {}

TCloudStorageItem::TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                                     const String& lContentType, TCloudStorageItemSecurity)
    : TCloudStorageItem(lFileName, lID, lDateTime, lSize, lContentType) {}

// Takes over the publication list. The shorter file constructor runs first and sets the kind to
// ikFile.
TCloudStorageItem::TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                                     const String& lContentType, std::unique_ptr<TPublicationList> lPublications)
    : TCloudStorageItem(lFileName, lID, lDateTime, lSize, lContentType) {
    FPublications = std::move(lPublications);
}

TCloudStorageItem::TCloudStorageItem(const String& lFileName, const String& lID, TDateTime lDateTime, int64_t lSize,
                                     const String& lContentType, std::unique_ptr<TPublicationList> lPublications,
                                     int32_t lSharedCount)
    : TCloudStorageItem(lFileName, lID, lDateTime, lSize, lContentType, std::move(lPublications)) {
    FSharedCount = lSharedCount;
}

TCloudStorageItem::~TCloudStorageItem() = default;

// Takes ownership and appends at the end; a null item is ignored. The first child also creates the
// list, and from then on GetHasChildren and GetHasSubFolders look at real children instead of the
// FHasSubFolders hint.
void TCloudStorageItem::AddChild(std::unique_ptr<TCloudStorageItem> Item) {
    Guarded(this, u"AddChild", [&] {
        if (!Item) return;
        if (!FChildren) FChildren = std::make_unique<TCloudStorageItems>();
        Item->FParent = this;
        FChildren->push_back(std::move(Item));
    });
}

// Inserts at the sorted place: folders first, then files, each by name without regard to case.
// This relies on the children already being in that order. With folder B and files a and c
// present, a new file b passes B and a and lands before c. A name equal to an existing one goes in
// front of it.
void TCloudStorageItem::AddChild(std::unique_ptr<TCloudStorageItem> lItem, bool lConsiderOrder) {
    if (!lConsiderOrder || !lItem) return AddChild(std::move(lItem));
    Guarded(this, u"AddChild", [&] {
        if (!FChildren) FChildren = std::make_unique<TCloudStorageItems>();
        const auto before = [&](const std::unique_ptr<TCloudStorageItem>& c) {
            const bool folder = IsFolderKind(lItem->FKind), childFolder = IsFolderKind(c->FKind);
            if (folder != childFolder) return folder; // a folder goes before every file
            return AnsiCompareText(c->FName, lItem->FName) >= 0;
        };
        const auto at = std::find_if(FChildren->begin(), FChildren->end(), before);
        // The parent is set before the move, because lItem is null afterwards.
        lItem->FParent = this;
        FChildren->insert(at, std::move(lItem));
    });
}

// Leaves an empty list instead of none. No list means the children are not known yet and the
// FHasSubFolders hint counts; an empty list means there are none. The removed child nodes are
// destroyed here, so pointers to them end with this call.
void TCloudStorageItem::ClearChildren() {
    if (FChildren)
        FChildren->clear();
    else
        FChildren = std::make_unique<TCloudStorageItems>();
}

// Needs a node without a running transfer, and of the folder kinds just ikFolder qualifies. The
// fixed folders and the meeting folders made by Enumerate have other kinds, and an ikFolder
// directly below the meetings folder is refused as well.
bool TCloudStorageItem::CanDelete() const {
    if (FActiveDownload || FActiveUpload) return false;
    if (FKind != ikFolder && FKind != ikFile) return false;
    return !(FKind == ikFolder && FParent && FParent->FKind == ikMeetingsFolder);
}

bool TCloudStorageItem::CanSave() const {
    return FKind == ikFile && !FActiveDownload && !FActiveUpload;
}

bool TCloudStorageItem::CanOpen() const {
    if (!CanSave()) return false;
    String ext = ExtractFileExt(FName);
    // ExtractFileExt returns the dot too, while the lookup is made without it: "report.pdf" gives
    // ".pdf", then "pdf". A file without an extension cannot be opened.
    if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
    return !ext.empty() && !GetAssociatedCommand(ext).empty();
}

void TCloudStorageItem::Open() {
    if (!CanOpen()) return;
    const String target = FreeTemporaryName(FName);
    TemporaryFiles().Add(target);
    Save(target);
    // Set after Save, because Save clears it. If the event inside Save starts the download at
    // once, InitiateDownload still sees false and writes to FTargetFilename, which is this same
    // temporary name. DownloadCompleted reads the flag later and opens the file.
    FOpenAfterDownload = true;
}

void TCloudStorageItem::Save(const String& lTargetFilename) {
    FTargetFilename = lTargetFilename;
    FOpenAfterDownload = false;
    // Marked active before the event runs, so CanSave and CanDelete already refuse the node while
    // the download is being started. The node does no transfer itself; the event's receiver does.
    FActiveDownload = true;
    if (FOnInitiateDownload) FOnInitiateDownload(this);
}

void TCloudStorageItem::DownloadCompleted(const String& lFilename) {
    if (FOpenAfterDownload && !lFilename.empty()) OpenDownloadedFile(lFilename);
    // Cleared whether or not anything was opened, so the wish to open does not carry over to a
    // later download.
    FOpenAfterDownload = false;
}

void TCloudStorageItem::UploadCompleted() {
    DebugTrace(u"SC: upload completed " + FName);
}

void TCloudStorageItem::CreateProgress(const String& lCaption) {
    DebugTrace(u"SC: " + lCaption + u" " + FName);
}

// The two special folders take their name from the translation at each call, whatever FName holds.
String TCloudStorageItem::GetDisplayName() const {
    if (FKind == ikMeetingsFolder) return Translated(u"Meetings");
    if (FKind == ikSharedFromOthers) return Translated(u"Shared with me");
    return FName;
}

String TCloudStorageItem::GetFullyQualifiedPath(bool lUseDisplayNames) const {
    return Guarded(this, u"GetFullyQualifiedPath", String(), [&] {
        String path;
        // Builds the path from the node upwards and stops at the node without a parent, whose name
        // is left out. A file a.txt in My Files in My Folder grows from "a.txt" to "My
        // Files\a.txt" to "My Folder\My Files\a.txt". The root itself gives an empty path.
        for (const TCloudStorageItem* n = this; n && n->FParent; n = n->FParent) {
            const String name = lUseDisplayNames ? n->GetDisplayName() : n->FName;
            path = path.empty() ? name : name + u"\\" + path;
        }
        return path;
    });
}

// Before the children are loaded the answer is the hint from the listing, which lets a tree show a
// folder as expandable without asking the service.
bool TCloudStorageItem::GetHasChildren() const {
    return FChildren ? !FChildren->empty() : FHasSubFolders;
}

bool TCloudStorageItem::GetHasSubFolders() const {
    if (!FChildren) return FHasSubFolders;
    return std::any_of(FChildren->begin(), FChildren->end(), [](const auto& c) { return c->FKind != ikFile; });
}

void TCloudStorageItem::SetPublications(std::unique_ptr<TPublicationList> lPublications) {
    FPublications = std::move(lPublications);
}

// Copies the node alone: the result has no parent and no children, and running transfers and event
// handlers are not carried over. Publications are copied one by one, since each node owns its
// list. A file's copy has a list even when the source had none, in which case it is empty.
std::unique_ptr<TCloudStorageItem> TCloudStorageItem::Clone() const {
    return Guarded(this, u"Clone", std::unique_ptr<TCloudStorageItem>(), [&] {
        if (FKind != ikFile) return std::make_unique<TCloudStorageItem>(FName, FId, FKind, FHasSubFolders);
        auto publications = std::make_unique<TPublicationList>();
        if (FPublications)
            for (const auto& p : *FPublications) {
                auto copy = std::make_unique<TPublication>();
                copy->Assign(*p);
                publications->push_back(std::move(copy));
            }
        return std::make_unique<TCloudStorageItem>(FName, FId, FDateTime, FSize, FContentType, std::move(publications),
                                                   FSharedCount);
    });
}

// ---------------------------------------------------------------- the handler

// Pending downloads, shared with the request threads that answer them: a download whose handler is gone is
// no longer listed, and its answer is dropped.
struct TCSHandler::TDownloads {
    // Guards List and the byte counts of its entries, which the main thread and the request
    // threads both reach.
    std::mutex Lock;
    std::vector<std::unique_ptr<TDownload>> List;
    // Call with Lock held and use the result only while it is held, because another thread may
    // erase the entry afterwards.
    TDownload* Find(TCloudStorageItem* lItem) {
        for (auto& d : List)
            if (d->FItem == lItem) return d.get();
        return nullptr;
    }
};

// The list is shared, not owned alone: the request callbacks hold references of their own, so the
// lock and the list outlive the handler if an answer is still due.
TCSHandler::TCSHandler() : FDownloads(std::make_shared<TDownloads>()), FZRTHostName(cDefaultZRTHostName) {}

TCSHandler::~TCSHandler() {
    {
        std::lock_guard<std::mutex> g(FDownloads->Lock);
        // With its entry gone, a chunk interrupts its request and a response returns before it
        // touches the node.
        FDownloads->List.clear();
    }
    // Running uploads end at their next step and report nothing.
    for (TCSUploader* u : FUploads)
        u->Terminate();
}

void TCSHandler::SetZRTHostName(const String& lHostName) {
    // An empty name is ignored, so the default or the last host set stays in force.
    if (lHostName.empty()) return;
    TLockGuard g(FHostLock);
    FZRTHostName = lHostName;
}

String TCSHandler::GetZRTHostName() const {
    TLockGuard g(FHostLock);
    return FZRTHostName;
}

// Each request gets a fresh storage object with the host as it is now; a later host change affects
// the objects made after it.
std::unique_ptr<TContentStorage> TCSHandler::NewStorage() const {
    return std::make_unique<TContentStorage>(GetZRTHostName());
}

// Records the status on a mismatch alone. A success leaves FLastError as it was, so it is
// meaningful just after a call has failed.
bool TCSHandler::Expect(int32_t lStatus, int32_t lExpected) {
    if (lStatus == lExpected) return true;
    FLastError = lStatus;
    return false;
}

// On success the document is sure to have a root, so callers use GetRoot without testing it.
// FLastError separates the failures: the HTTP status when it is not 200, and -1 when the answer
// was unreadable or had no root.
bool TCSHandler::LoadListing(int32_t lStatus, const TBytes& lXml, std::unique_ptr<TvxXmlDocument>& lDocument) {
    if (lStatus != 200) {
        FLastError = lStatus;
        return false;
    }
    try {
        lDocument = std::make_unique<TvxXmlDocument>();
        lDocument->LoadFromXml(lXml);
        // A listing cut off in transit fails to load, so one that loads is whole.
        if (lDocument->GetRoot()) return true;
        WriteLogLine(u"Enumerate: the storage listing is empty");
    } catch (const std::exception& E) {
        WriteLogLine(u"Enumerate: the storage listing is not readable (" + UTF8Decode(E.what()) + u")");
    }
    lDocument.reset();
    FLastError = -1;
    return false;
}

// Building a file node is not a local step: GetPublications asks the service for the file's
// publications, with a further request for each one listed. A long listing therefore means many
// requests.
std::unique_ptr<TCloudStorageItem> TCSHandler::FileNode(const TStorageEntry& lEntry, const String& lContentId) {
    auto node = std::make_unique<TCloudStorageItem>(lEntry.FFilename, lContentId, lEntry.FModified, lEntry.FSize,
                                                    lEntry.FContentType, GetPublications(lContentId));
    node->FSharedCount = lEntry.FSharedCount;
    return node;
}

// Gives the children of lItem as loose nodes; the caller puts them into the tree. lPath serves
// just to recognise the root, which has both an empty path and an empty ID. lItems is emptied
// first and filled at the end, so a failed listing leaves it empty.
bool TCSHandler::Enumerate(const String& lPath, TCloudStorageItem* lItem, TCloudStorageItems& lItems) {
    return Guarded(this, u"Enumerate", false, [&] {
        lItems.clear();
        if (!lItem) return false;
        const auto folder = [&](const String& lName, const String& lId, TCloudStorageItemKind lKind, bool lSubs) {
            lItems.push_back(std::make_unique<TCloudStorageItem>(lName, lId, lKind, lSubs));
        };
        if (lPath.empty() && lItem->FId.empty()) {
            folder(Translated(u"My Folder"), u"MyFolder", ikMyFolder, true);
            folder(Translated(u"Shared with me"), u"SharedFromOthers", ikSharedFromOthers, true);
            return true;
        }
        // Every listing is read whole before a node is made, so a bad answer leaves no partial tree.
        TCloudStorageItems items;
        // Returns false so that a caller can report and leave in one statement.
        const auto BadListing = [this] {
            WriteLogLine(u"Enumerate: the storage listing is not the one expected");
            FLastError = -1;
            return false;
        };
        const auto files = [](const TvxXmlDocument& d) { return d.GetRoot()->ElementByName(u"files"); };
        switch (lItem->FKind) {
        case ikMyFolder:
            folder(Translated(u"Meetings"), u"Meetings", ikMeetingsFolder, true);
            folder(Translated(u"My Files"), u"MyFiles", ikMyFiles, true);
            return true;
        // Both levels read the same listing. The meetings folder turns its entries into one folder
        // per conference, and a meeting folder picks the entries whose conference ID is its own.
        case ikMeetingsFolder:
        case ikMeetingFolder: {
            TBytes xml;
            const int32_t status = NewStorage()->GetConferenceStorageEntries(xml);
            std::unique_ptr<TvxXmlDocument> doc;
            if (!LoadListing(status, xml, doc)) return false;
            if (!files(*doc)) return BadListing();
            std::vector<String> seen;
            for (const TvxXmlElement* e : *files(*doc)) {
                TStorageEntry entry;
                entry.FromXml(e);
                if (lItem->FKind == ikMeetingsFolder) {
                    // Several files of one conference repeat its DN, and the comparison ignores
                    // case: entries with "conf1", "CONF1" and "conf2" give two folders.
                    if (std::any_of(seen.begin(), seen.end(),
                                    [&](const String& dn) { return SameText(dn, entry.FConferenceDN); }))
                        continue;
                    seen.push_back(entry.FConferenceDN);
                    items.push_back(
                        std::make_unique<TCloudStorageItem>(entry.FConferenceCN + u" (" + entry.FConferenceDN + u")",
                                                            entry.FConferenceId, ikMeetingFolder, false));
                } else if (entry.FConferenceId == lItem->FId) {
                    items.push_back(FileNode(entry, entry.FContentId));
                }
            }
            break;
        }
        case ikSharedFromOthers:
        case ikSharedByGroup:
        case ikSharedByAccount: {
            // Both listings are fetched once and kept for the handler's life.
            const auto cached = [&](TBytes& lCache, bool lGroups) -> std::unique_ptr<TvxXmlDocument> {
                if (lCache.empty()) {
                    TBytes xml;
                    auto s = NewStorage();
                    const int32_t status =
                        lGroups ? s->GetGroupSharedStorageEntries(xml) : s->GetAccountSharedStorageEntries(xml);
                    std::unique_ptr<TvxXmlDocument> probe;
                    if (!LoadListing(status, xml, probe)) return nullptr;
                    // The comma runs BadListing for its log line and error code, then yields the
                    // null document this lambda has to return.
                    if (!files(*probe)) return BadListing(), nullptr;
                    lCache = xml;
                }
                std::unique_ptr<TvxXmlDocument> doc;
                // The kept bytes are parsed anew for each call. The status passed is 200 because
                // just a good answer gets into the cache.
                if (!LoadListing(200, lCache, doc) || !files(*doc)) return nullptr;
                return doc;
            };
            // The top folder needs both listings, a group or an account folder just its own. If
            // the groups fail, the accounts are not asked for.
            const bool wantGroups = lItem->FKind != ikSharedByAccount;
            const bool wantAccounts = lItem->FKind != ikSharedByGroup;
            std::unique_ptr<TvxXmlDocument> groups, accounts;
            if (wantGroups && !(groups = cached(FGroupSharedStorageEntries, true))) return false;
            if (wantAccounts && !(accounts = cached(FAccountSharedStorageEntries, false))) return false;
            std::vector<String> seen;
            const auto each = [&](const TvxXmlDocument& d, const std::function<void(const TStorageEntry&)>& lDo) {
                for (const TvxXmlElement* e : *files(d)) {
                    TStorageEntry entry;
                    entry.FromXml(e);
                    lDo(entry);
                }
            };
            // True the first time an ID turns up, false for repeats, again without regard to case.
            const auto once = [&](const String& lId) {
                if (std::any_of(seen.begin(), seen.end(), [&](const String& s) { return SameText(s, lId); }))
                    return false;
                seen.push_back(lId);
                return true;
            };
            if (lItem->FKind == ikSharedFromOthers) {
                each(*groups, [&](const TStorageEntry& e) {
                    if (once(e.FGroupId))
                        items.push_back(
                            std::make_unique<TCloudStorageItem>(e.FGroupName, e.FGroupId, ikSharedByGroup, false));
                });
                // Group and account IDs are counted separately; without this an account whose ID
                // equals a group's would be left out.
                seen.clear();
                each(*accounts, [&](const TStorageEntry& e) {
                    if (once(e.FAccountId))
                        items.push_back(
                            std::make_unique<TCloudStorageItem>(e.FAccountCN, e.FAccountId, ikSharedByAccount, false));
                });
            } else if (lItem->FKind == ikSharedByGroup) {
                each(*groups, [&](const TStorageEntry& e) {
                    if (e.FGroupId == lItem->FId) items.push_back(FileNode(e, e.FContentId));
                });
            } else {
                each(*accounts, [&](const TStorageEntry& e) {
                    if (e.FAccountId == lItem->FId) items.push_back(FileNode(e, e.FContentId));
                });
            }
            break;
        }
        // The remaining kinds, such as My Files and ordinary folders, are listed by their ID.
        default: {
            TBytes xml;
            const int32_t status = NewStorage()->GetPersonalFiles(TGUID{}, lItem->FId, xml);
            std::unique_ptr<TvxXmlDocument> doc;
            if (!LoadListing(status, xml, doc)) return false;
            const TvxXmlElement* folders = doc->GetRoot()->ElementByName(u"folders");
            const TvxXmlElement* fileList = files(*doc);
            // One of the two sections is enough, as a folder may hold just files or just folders.
            // An answer with neither is not a folder listing.
            if (!folders && !fileList) return BadListing();
            if (folders)
                for (const TvxXmlElement* e : *folders) {
                    TStorageFolder f;
                    f.FromXml(e);
                    items.push_back(std::make_unique<TCloudStorageItem>(f.FName, f.FId, ikFolder, f.FHasSubfolders));
                }
            if (fileList)
                for (const TvxXmlElement* e : *fileList) {
                    TStorageEntry entry;
                    entry.FromXml(e);
                    // Personal files are identified by the entry's own ID, where the meeting and
                    // shared listings use the content ID. Later requests on the node send
                    // whichever was stored here.
                    items.push_back(FileNode(entry, entry.FId));
                }
            FPersonalFiles = xml;
            break;
        }
        }
        lItems = std::move(items);
        return true;
    });
}

// Elements absent from the answer leave the caller's values untouched, so the caller should set
// them beforehand. The byte counts are read as floating point and rounded to whole numbers.
bool TCSHandler::GetStorageUsage(int64_t& lBytesLimit, int64_t& lBytesUsed, bool& lAllowExceed) {
    return Guarded(this, u"GetStorageUsage", false, [&] {
        TBytes xml;
        if (NewStorage()->GetStorageUsage(TGUID{}, xml) != 200) return false;
        TvxXmlDocument d;
        d.LoadFromXml(xml);
        const TvxXmlElement* root = d.GetRoot();
        if (!root) return false;
        if (const auto* e = root->ElementByName(u"bytesLimit"))
            lBytesLimit = int64_t(std::llround(e->GetContentAsDouble()));
        if (const auto* e = root->ElementByName(u"bytesUsed"))
            lBytesUsed = int64_t(std::llround(e->GetContentAsDouble()));
        if (const auto* e = root->ElementByName(u"allowExceed")) lAllowExceed = e->GetContentAsBoolean();
        return true;
    });
}

// True means that the request was started, not that the file has arrived. The outcome comes later
// through the node's state and lOnDownloaded.
bool TCSHandler::InitiateDownload(TCloudStorageItem* lItem, const TDownloadedEvent& lOnDownloaded) {
    return Guarded(this, u"InitiateDownload", false, [&] {
        if (!lItem || lItem->FKind != ikFile) return false;
        {
            // Registered before the request starts: a chunk that finds no entry for its node
            // interrupts the transfer.
            std::lock_guard<std::mutex> g(FDownloads->Lock);
            auto d = std::make_unique<TDownload>();
            d->FItem = lItem;
            FDownloads->List.push_back(std::move(d));
        }
        // A cancel left over from an earlier download would make the response handler discard this
        // one.
        lItem->FCancelDownload = false;
        lItem->CreateProgress(Translated(u"Downloading"));
        lItem->FOnDownloaded = lOnDownloaded;

        // The node is read on the main thread only; the request thread carries the target with it.
        const std::shared_ptr<TDownloads> downloads = FDownloads;
        // A file to be opened gets a temporary name of its own, otherwise the name chosen in Save
        // is used. Both are settled here, so the request thread need not read them from the node.
        const String target = lItem->FOpenAfterDownload ? FreeTemporaryName(lItem->FName) : lItem->FTargetFilename;
        const bool open = lItem->FOpenAfterDownload;
        if (open) TemporaryFiles().Add(target);
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        // Runs for each piece received. Setting Interrupt ends the transfer when the user has
        // cancelled or the entry is gone; otherwise the bytes are added to the count.
        const THTTPChunkEvent onChunk = [downloads, lItem, cancelled](TObject*, const TBytes& lData, bool,
                                                                      bool& Interrupt) {
            std::lock_guard<std::mutex> g(downloads->Lock);
            TDownload* d = downloads->Find(lItem);
            if (!d || cancelled->load()) {
                Interrupt = true;
                return;
            }
            d->FBytesDownloaded += int64_t(lData.size());
        };
        const THTTPResponseEvent onResponse = [downloads, lItem, target, open](TObject* Sender) {
            std::unique_ptr<TDownload> mine;
            {
                // Taking the entry out of the list claims the answer, so a second one for the same
                // entry finds nothing. The lock is released before Synchronize below: waiting for
                // the main thread while holding it could deadlock with a main thread that wants
                // the same lock.
                std::lock_guard<std::mutex> g(downloads->Lock);
                auto& l = downloads->List;
                auto it = std::find_if(l.begin(), l.end(), [&](const auto& d) { return d->FItem == lItem; });
                if (it == l.end()) return; // the handler is gone, or the download was dropped
                mine = std::move(*it);
                l.erase(it);
            }
            auto* request = dynamic_cast<THTTPRequest*>(Sender);
            const bool ok = request && request->GetResponse().GetStatusCode() == 200;
            const TBytes body = ok ? request->GetResponse().GetContent() : TBytes();
            // Synchronize waits until the main thread has run the block, so capturing the locals
            // by reference is fine.
            TThread::Synchronize(TThread::CurrentThread(), [&] {
                // A cancel that came after the last chunk is still honoured: no file is written
                // and no event is sent.
                if (lItem->FCancelDownload) {
                    lItem->FActiveDownload = false;
                    return;
                }
                const bool written = ok && !target.empty() && WriteWholeFile(target, body);
                if (written) lItem->DownloadCompleted(open ? target : lItem->FTargetFilename);
                lItem->FActiveDownload = false;
                // The event depends on the status and not on the file: with status 200 the
                // receiver gets the body even if nothing was written. With another status the node
                // just becomes idle.
                if (ok && lItem->FOnDownloaded) lItem->FOnDownloaded(lItem, body);
            });
        };
        // The cancel flag lives on the node (main thread); the chunk handler looks at a copy it can read.
        lItem->FOnCancelDownload = [this, cancelled](TObject* s) {
            cancelled->store(true);
            CancelDownload(s);
        };
        TStorageEntry entry;
        entry.FContentId = lItem->FId;
        // The entry's size has 32 bits, so larger files are capped: 3000000000 is passed as
        // 2147483647.
        entry.FSize = int32_t(std::min<int64_t>(lItem->FSize, INT32_MAX));
        auto storage = NewStorage();
        storage->SetTimeout(0);
        const TBytes userData(lItem->FId.begin(), lItem->FId.end());
        storage->GetStorageEntry(TGUID{}, entry, onResponse, onChunk, userData);
        // The request runs: the download stays registered until its answer arrives.
        return true;
    });
}

// Just raises the flag and returns; the download winds down on its own thread. A sender that is
// not a storage node is ignored.
void TCSHandler::CancelDownload(TObject* Sender) {
    if (auto* item = dynamic_cast<TCloudStorageItem*>(Sender)) item->FCancelDownload = true;
}

bool TCSHandler::InitiateUpload(const String& lFilePath, TCloudStorageItem* lFileItem, TCloudStorageItem* lFolderItem,
                                const TUploadedEvent& lOnUploaded) {
    return Guarded(this, u"InitiateUpload", false, [&] {
        FOnUploaded = lOnUploaded;
        // A raw pointer on purpose of the thread's lifetime: it frees itself when it ends.
        // FUploads merely lists it so that the destructor can stop it.
        auto* uploader = new TCSUploader(
            lFilePath, lFileItem, lFolderItem,
            [this](TObject* s, TObject* u, TObject* f, bool r) {
                UploadFinished(static_cast<TCSUploader*>(s), static_cast<TCloudStorageItem*>(u),
                               static_cast<TCloudStorageItem*>(f), r);
            },
            GetZRTHostName());
        uploader->SetFreeOnTerminate(true);
        // Everything is set up before Start, because from then on the thread may run to its end at
        // any moment.
        FUploads.push_back(uploader);
        if (lFileItem) lFileItem->FActiveUpload = true;
        uploader->Start();
        return true;
    });
}

// Called on the main thread from the uploader's last step. The uploader leaves the list before the
// event, since it frees itself soon after and the destructor must not find it there.
void TCSHandler::UploadFinished(TCSUploader* lUploader, TCloudStorageItem* lUploadItem, TCloudStorageItem* lFolderItem,
                                bool lRet) {
    FUploads.erase(std::remove(FUploads.begin(), FUploads.end(), lUploader), FUploads.end());
    if (FOnUploaded) FOnUploaded(lUploader, lUploadItem, lFolderItem, lRet);
}

// Covers folders and files; the other kinds are fixed or belong to others and give false without a
// request. The node stays in the tree, so removing it is the caller's task.
bool TCSHandler::Delete(TCloudStorageItem* lItem) {
    return Guarded(this, u"Delete", false, [&] {
        if (!lItem) return false;
        if (lItem->FKind == ikFolder) return Expect(NewStorage()->DeleteFolder(TGUID{}, lItem->FId), 204);
        if (lItem->FKind == ikFile) return Expect(NewStorage()->DeleteStorageEntry(TGUID{}, lItem->FId), 204);
        return false;
    });
}

bool TCSHandler::Rename(TCloudStorageItem* lItem, const String& lName) {
    return Guarded(this, u"Rename", false, [&] {
        if (!lItem) return false;
        auto s = NewStorage();
        // A folder update carries parent and name together, so the present parent is sent along to
        // keep the folder in place.
        if (lItem->FKind == ikFolder)
            return NewStorage()->UpdateFolder(TGUID{}, lItem->FId, lItem->FParent ? lItem->FParent->FId : String(),
                                              lName) == 204;
        TBytes xml;
        // A file's metadata is written back as a whole: it is read first and one field changed,
        // which keeps the other values the entry has parsed.
        if (!Expect(s->GetMetadata(TGUID{}, lItem->FId, xml), 200)) return false;
        TvxXmlDocument d;
        d.LoadFromXml(xml);
        TStorageEntry entry;
        entry.FromXml(d.GetRoot());
        entry.FFilename = lName;
        return Expect(s->UpdateMetadata(TGUID{}, lItem->FId, entry), 204);
    });
}

// lId is cleared first, so it is empty after any failure. On success it takes the ID the folder
// record holds after the request. Without a parent node the parent ID is sent empty.
bool TCSHandler::CreateFolder(TCloudStorageItem* lParent, String& lId, const String& lName) {
    lId.clear();
    return Guarded(this, u"CreateFolder", false, [&] {
        TStorageFolder f;
        f.FName = lName;
        f.FParentId = lParent ? lParent->FId : String();
        if (!Expect(NewStorage()->CreateFolder(TGUID{}, f), 201)) return false;
        lId = f.FId;
        return true;
    });
}

bool TCSHandler::MoveFile(TCloudStorageItem* lItem, const String& lTargetFolderId) {
    return Guarded(this, u"MoveFile", false, [&] {
        if (!lItem) return false;
        auto s = NewStorage();
        TBytes xml;
        if (!Expect(s->GetMetadata(TGUID{}, lItem->FId, xml), 200)) return false;
        TvxXmlDocument d;
        d.LoadFromXml(xml);
        TStorageEntry entry;
        entry.FromXml(d.GetRoot());
        // "MyFiles" is the ID that Enumerate gives the top folder of personal files. In a move
        // that folder is expressed as an empty ID.
        entry.FFolderId = lTargetFolderId == u"MyFiles" ? String() : lTargetFolderId;
        return Expect(s->UpdateMetadata(TGUID{}, lItem->FId, entry), 204);
    });
}

bool TCSHandler::MoveFolder(TCloudStorageItem* lItem, const String& lTargetFolderId) {
    return Guarded(this, u"MoveFolder", false, [&] {
        if (!lItem) return false;
        auto s = NewStorage();
        TBytes xml;
        // The folder is fetched to make sure it can be reached before it is moved; the content of
        // the answer is not needed. Its name is sent again because the update sets name and parent
        // together.
        if (!Expect(s->GetFolder(TGUID{}, lItem->FId, xml), 200)) return false;
        const String parent = lTargetFolderId == u"MyFiles" ? String() : lTargetFolderId;
        return Expect(s->UpdateFolder(TGUID{}, lItem->FId, parent, lItem->FName), 204);
    });
}

// Works in two requests: the copy is made first, then its metadata puts it into the target folder.
// If the second one fails the result is false although the copy already exists.
bool TCSHandler::CopyFile(TCloudStorageItem* lItem, const String& lTargetFolderId) {
    return Guarded(this, u"CopyFile", false, [&] {
        if (!lItem) return false;
        auto s = NewStorage();
        TStorageEntry entry;
        entry.FFilename = lItem->FName;
        entry.FContentType = lItem->FContentType;
        if (!Expect(s->CopyStorageEntry(TGUID{}, entry, lItem->FId), 201)) return false;
        entry.FFolderId = lTargetFolderId;
        return Expect(s->UpdateMetadata(TGUID{}, entry.FContentId, entry), 204);
    });
}

// The first request lists the publications, then each is fetched singly for its details. Null
// stands for both none and a failed list request, so callers test the pointer.
std::unique_ptr<TPublicationList> TCSHandler::GetPublications(const String& lContentId) {
    return Guarded(this, u"GetPublications", std::unique_ptr<TPublicationList>(), [&] {
        std::unique_ptr<TPublicationList> list;
        auto s = NewStorage();
        TBytes xml;
        if (s->GetListContentPublication(TGUID{}, lContentId, xml) != 200 || xml.empty()) return list;
        FListContentPublication = xml;
        TvxXmlDocument d;
        d.LoadFromXml(xml);
        if (!d.GetRoot()) return list;
        for (const TvxXmlElement* e : *d.GetRoot()) {
            TPublication listed;
            listed.FromXml(e);
            TBytes one;
            // A publication that cannot be fetched is skipped and the others are still returned.
            if (s->GetPublication(TGUID{}, listed.FId, one) != 200 || one.empty()) continue;
            TvxXmlDocument pd;
            pd.LoadFromXml(one);
            if (!pd.GetRoot()) continue;
            auto p = std::make_unique<TPublication>();
            p->FromXml(pd.GetRoot());
            // The ID from the listing is the one that counts, whatever the detail answer held.
            p->FId = listed.FId;
            if (!list) list = std::make_unique<TPublicationList>();
            list->push_back(std::move(p));
            FPublication = one;
        }
        return list;
    });
}

bool TCSHandler::UpdatePublication(TPublication& lPublication) {
    return Guarded(this, u"UpdatePublication", false, [&] {
        // An alias marks a publication that already exists and is updated, with 204 expected.
        // Without one it is created, with 201 expected.
        if (!lPublication.FAlias.empty()) return Expect(NewStorage()->UpdatePublication(TGUID{}, lPublication), 204);
        return Expect(NewStorage()->CreatePublication(TGUID{}, lPublication), 201);
    });
}

bool TCSHandler::DeletePublication(const TPublication& lPublication) {
    return Guarded(this, u"DeletePublication", false,
                   [&] { return Expect(NewStorage()->DeletePublication(TGUID{}, lPublication.FId), 204); });
}

// Stores the credentials for the host and then tries them with a storage usage request, whose HTTP
// status is the result: 200 means they were accepted.
int32_t TCSHandler::Authorize(const String& lUserName, const String& lPassword) {
    return Guarded(this, u"Authorize", -1, [&] {
        const String host = GetZRTHostName();
        SetStorageAccountCredentials(host, lUserName, lPassword);
        // The check carries the credentials given, whatever another thread stores before it is sent.
        auto s = NewStorage();
        s->SetAccountCredentials({host, lUserName, lPassword});
        TBytes xml;
        const int32_t status = s->GetStorageUsage(TGUID{}, xml);
        if (status != 200) FLastError = status;
        return status;
    });
}

bool TCSHandler::AssociateWithMeeting(TCloudStorageItem* lItem, const TGUID& lConferenceId) {
    return Guarded(this, u"AssociateWithMeeting", false, [&] {
        if (!lItem) return false;
        TvxXmlWriter w(false);
        w.WriteElement(u"data", [](TvxXmlWriter& x) {
            const std::string document = "<document/>";
            x.WriteContentCDATA(TBytes(document.begin(), document.end()));
        });
        return Expect(NewStorage()->SetIndividualConferenceStorageMetaItem(lConferenceId, lItem->FId, w.AsXml()), 204);
    });
}

bool TCSHandler::UnassociateWithMeeting(const TGUID& lConferenceId, const String& lContentId) {
    return Guarded(this, u"UnassociateWithMeeting", false, [&] {
        return NewStorage()->DeleteIndivicualConferenceStorageMetaItem(lConferenceId, lContentId) == 204;
    });
}

bool TCSHandler::UnassociateWithAllMeetings(const String& lContentId) {
    return Guarded(this, u"UnassociateWithAllMeetings", false,
                   [&] { return Expect(NewStorage()->RemoveAllConferenceStorageMetaItem(TGUID{}, lContentId), 204); });
}

// Null means either a failed request or an answer without conferences. A conference lacking its id
// or cn element is still listed, with that field left at its default.
std::unique_ptr<std::vector<TCSConference>> TCSHandler::GetCSConferences() {
    return Guarded(this, u"GetCSConferences", std::unique_ptr<std::vector<TCSConference>>(), [&] {
        std::unique_ptr<std::vector<TCSConference>> list;
        TBytes xml;
        if (NewStorage()->GetCSConferences(TGUID{}, xml) != 200) return list;
        FCSConference = xml;
        TvxXmlDocument d;
        d.LoadFromXml(xml);
        if (!d.GetRoot()) return list;
        for (const TvxXmlElement* e : *d.GetRoot()) {
            TCSConference c;
            if (const auto* id = e->ElementByName(u"id")) c.FId = id->GetContentAsString();
            if (const auto* cn = e->ElementByName(u"cn")) c.FCN = cn->GetContentAsString();
            if (!list) list = std::make_unique<std::vector<TCSConference>>();
            list->push_back(c);
        }
        return list;
    });
}

// ---------------------------------------------------------------- the uploader

TCSUploader::TCSUploader(const String& lFilePath, TCloudStorageItem* lUploadItem, TCloudStorageItem* lFolderItem,
                         const TUploadedEvent& lOnUploaded, const String& lZRTHostName)
    : FFilePath(lFilePath), FUploadItem(lUploadItem), FFolderItem(lFolderItem), FOnUploaded(lOnUploaded),
      FZRTHostName(lZRTHostName) {}

// A status of -1 means that no request was involved and leaves StatusCode out of the line. The
// file is logged by name, without its folder.
void TCSUploader::Trace(const String& lText, int32_t lStatus, const String& lContentId) const {
    String text = lText;
    if (lStatus != -1) text += u"StatusCode=" + IntToStr(lStatus) + u" ";
    text += u"Filename=" + ExtractFileName(FFilePath) + u" ContentId=" + lContentId + u" ";
    DebugTrace(text);
    WriteLogLine(text);
}

// Sends the file part by part: the first part creates the entry, the later ones extend it, and a
// last request sets its folder. An error ends the loop early, and the result is then reported as
// it stands.
void TCSUploader::Execute() {
    NameThreadForDebugging(u"Storage upload");
    TContentStorage storage(FZRTHostName);
    TStorageEntry entry;
    entry.FFilename = ExtractFileName(FFilePath);
    int64_t sent = 0, parts = 0;
    try {
        TFileStream file(FFilePath, fmOpenRead | fmShareDenyNone);
        const int64_t size = file.Seek(0, soEnd);
        file.Seek(0, soBeginning);
        // Rounds up: a file of two full parts and one byte makes 3 parts, the last holding that
        // byte. An empty file makes 0, and then both the loop and the metadata step are passed
        // over.
        parts = size / cPartSize + (size % cPartSize ? 1 : 0);
        Synchronize([&] {
            if (!Terminated() && FUploadItem)
                FUploadItem->CreateProgress(DefaultGettextInstance().GetText(u"Uploading"));
        });
        for (int64_t part = 1; part <= parts; ++part) {
            // Full parts except for the last, which takes the rest. With 2.5 parts' worth of data,
            // part 3 starts after two full ones and has half a part left.
            TBytes data(size_t(std::min<int64_t>(cPartSize, size - (part - 1) * cPartSize)));
            // The part count was fixed at the start, so a short read, for instance from a file
            // that has shrunk since, ends the upload.
            if (file.Read(data.data(), int64_t(data.size())) != int64_t(data.size())) {
                Trace(u"SC: Upload Error reading the file. ", -1, entry.FContentId);
                break;
            }
            if (part == 1) {
                entry.FContentType = u"application/octet-stream";
                entry.FData = std::move(data);
                // The last argument tells the service whether more parts will follow.
                const int32_t status = storage.CreateStorageEntry(TGUID{}, entry, parts > 1);
                if (status != 201) {
                    Trace(u"SC: Upload Error creating storage entry. ", status, entry.FContentId);
                    break;
                }
            } else {
                entry.FContentType = u"application/x-zrt-diff";
                // Later parts are sent as a change to the entry: the two characters "+:" come
                // first, then the bytes to append.
                entry.FData = {'+', ':'};
                entry.FData.insert(entry.FData.end(), data.begin(), data.end());
                const int32_t status = storage.ModifyStorageEntry(TGUID{}, entry, part == parts);
                if (status != 204) {
                    Trace(u"SC: Upload Error appending storage entry.", status, entry.FContentId);
                    break;
                }
            }
            // Counted after the service has accepted the part, so sent == parts below means that
            // everything arrived.
            sent = part;
            bool cancelled = false;
            if (!Terminated()) {
                // A fraction from 0 to 1 despite its name: after 1 of 4 parts it is 0.25.
                FProgressPercent = float(sent) / float(parts);
                Synchronize([&] {
                    // Checked again inside the block, because the main thread may have stopped
                    // this upload while it waited to be run.
                    if (Terminated() || !FUploadItem) return;
                    FUploadItem->UpdateProgress(FProgressPercent);
                    FCanceled = FUploadItem->FCancelUpload;
                });
                cancelled = FCanceled;
            }
            if (Terminated() || cancelled) break;
        }
        // A cancel noticed after the final part comes too late: all parts are counted, so the
        // upload is completed.
        if (parts > 0 && sent == parts) {
            // The part's bytes are dropped, as this request is for the metadata. The folder is
            // assigned now, once the content is complete; without a folder node its ID is empty.
            entry.FData.clear();
            entry.FFolderId = FFolderItem ? FFolderItem->FId : String();
            const int32_t status = storage.UpdateMetadata(TGUID{}, entry.FContentId, entry);
            if (status == 204)
                FUploadResult = true;
            else
                Trace(u"SC: Upload Error update metadata storage entry.", status, entry.FContentId);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Execute");
    }
    // After Terminate the handler may be gone, so nothing is reported. The same test inside the
    // block covers a stop that arrives while it is waiting.
    if (Terminated()) return;
    Synchronize([&] {
        if (Terminated()) return;
        if (FUploadItem) {
            // The node is made idle before the callbacks, so code they run finds it free for other
            // actions. This happens after a failure too; FUploadResult tells the receiver which it
            // was.
            FUploadItem->FActiveUpload = false;
            FUploadItem->UploadCompleted();
        }
        if (FOnUploaded) FOnUploaded(this, FUploadItem, FFolderItem, FUploadResult);
    });
}
