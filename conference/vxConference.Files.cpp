// Shared files (1370-1373) and file transfer between two participants (1600-1607). The server delivers a
// transfer message to the participant named in it and names its sender; this client answers requests and
// takes pushed files only from the participant it allowed, and pulled files only from the participant it
// asked. Every name a peer gives is reduced to a plain file name inside a folder this client chose or
// allowed, and a download is saved only where this client asked for it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "common/vxCommonShell.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The two chunk commands, 1371 and 1602, go through both HandleFilesDispatch, which collects and
// saves the bytes, and HandleFilesMain, which raises the progress events. 1372 is sent here but
// has no handler. A new command must be added to the switch that suits its work.
enum : uint16_t {
    cCmdFileAdd = 1370,
    cCmdFileChunk = 1371,
    cCmdFileGet = 1372,
    cCmdFileStop = 1373,
    cCmdTransferRequestList = 1600,
    cCmdTransferList = 1601,
    cCmdTransferChunk = 1602,
    cCmdTransferRequest = 1603,
    cCmdTransferRequestEnd = 1604,
    cCmdTransferAbort = 1605,
    cCmdTransferRequestCopyable = 1606,
    cCmdTransferStorageSpace = 1607,
};

// Some keys change meaning with the command. cKeySize holds a size as text in 1606 but the
// comma-joined file names in 1603. cKeyPath is the source folder in 1603 and the desktop folder in
// 1601. cKeyName repeats once per entry in a list.
enum : int32_t {
    cKeyFilesDN = 4000,
    cKeyTargetDN = 4001,
    cKeyTargetPath = 4002,
    cKeySenderDN = 4004,
    cKeyPath = 4005,
    cKeySize = 4006,
    cKeyFits = 4007,
    cKeyName = 4100,
    cKeyEntrySize = 4101,
    cKeyEntryAttributes = 4102,
    cKeyEntryTime = 4103,
    cKeyTargetFolder = 4104,
    cKeyChunkIndex = 4105,
    cKeyChunkCount = 4106,
    cKeyChunk = 4107,
    cKeyFileDN = 4110,
};

// The receiver's failures reach the engine's OnError with this type and code.
constexpr int32_t cErrorFileType = 1003;
constexpr int32_t cErrorFileCode = 100;

// Entry attributes as the peers read them (the Windows attribute bits).
enum : int32_t {
    cAttrReadOnly = 0x01,
    cAttrHidden = 0x02,
    cAttrDirectory = 0x10,
    cAttrArchive = 0x20,
};

// An event without a handler is skipped, so an in-out argument such as lAbort keeps the value the
// caller gave it. Lvalues are forwarded as references, which is how a handler's answer gets back
// to the caller.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

TBytes FileDNData(const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyFileDN, lDN);
    return w.ToByteArray();
}

// A folder named by a peer: absolute and without "." or ".." components, else empty.
String PeerFolder(const String& lFolder) {
    // The empty test must come first, because the next one reads the first character.
    if (lFolder.empty() || lFolder[0] != PathDelim) return {};
    // Whole components are compared, so "/in/../up" is refused while a folder called "a..b"
    // passes.
    for (const String& part : SplitByChar(lFolder, PathDelim))
        if (part == u"." || part == u"..") return {};
    return lFolder;
}

// Both sides get a trailing delimiter before the prefix test. With root "/in", the folder "/in2"
// becomes "/in2/" and does not match "/in/", while "/in" itself counts as inside. The comparison
// is purely textual, so it relies on PeerFolder having refused ".." beforehand.
bool IsInsideFolder(const String& lFolder, const String& lRoot) {
    const String root = IncludeTrailingPathDelimiter(lRoot);
    return IncludeTrailingPathDelimiter(lFolder).starts_with(root);
}

TDateTime LocalDateTime(std::filesystem::file_time_type lTime) {
    using namespace std::chrono;
    // The file clock may have another epoch than the system clock, so the distance from the file
    // clock's present is added to the system clock's present. The two clocks are read one after
    // the other, which makes the result very slightly inexact.
    const auto system = time_point_cast<system_clock::duration>(lTime - std::filesystem::file_time_type::clock::now() +
                                                                system_clock::now());
    const std::time_t t = system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&t, &local);
    TDateTime result(0.0);
    // tm_year counts from 1900 and tm_mon from 0, so March 2024 is held as 124 and 2. tm_sec can
    // be 60 in a leap second, hence the cap at 59.
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      std::min(local.tm_sec, 59), 0, result);
    return result;
}

int32_t EntryAttributes(const std::filesystem::directory_entry& lEntry, const String& lName) {
    std::error_code ec;
    int32_t attributes = 0;
    // status follows symbolic links, so a link to a folder is listed as a folder. When it fails,
    // neither type bit is set, and since the unknown permissions value has all bits set, the entry
    // is not marked read-only either.
    const auto status = lEntry.status(ec);
    if (std::filesystem::is_directory(status)) attributes |= cAttrDirectory;
    if (std::filesystem::is_regular_file(status)) attributes |= cAttrArchive;
    if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        attributes |= cAttrReadOnly;
    // Names with a leading dot count as hidden, as is usual on Unix. The size test leaves out "."
    // and the last test leaves out the parent entry.
    if (lName.size() > 1 && lName[0] == u'.' && lName != u"..") attributes |= cAttrHidden;
    return attributes;
}

// Adds one value under each of four keys. InFileTransferListSync pairs them by position, so an
// entry whose size or time can't be read must still write a 0; leaving a value out would shift
// those of the entries after it.
void AddListEntry(TvxExtensibleStringSetter& w, const std::filesystem::directory_entry& lEntry, const String& lName) {
    std::error_code ec;
    const bool folder = lEntry.is_directory(ec);
    const double size = folder ? 0.0 : double(lEntry.file_size(ec));
    w.SetUnicodeString(cKeyName, lName);
    // Sizes travel in KiB, rounded to the nearest: 3000 / 1024 = 2.93 is sent as 3, and 400 bytes
    // as 0. The error test matters because file_size returns the largest unsigned value when it
    // fails.
    w.SetInteger(cKeyEntrySize, ec ? 0 : int32_t(std::nearbyint(size / 1024.0)));
    w.SetInteger(cKeyEntryAttributes, EntryAttributes(lEntry, lName));
    const auto time = lEntry.last_write_time(ec);
    w.SetDateTime(cKeyEntryTime, ec ? TDateTime(0.0) : LocalDateTime(time));
}

} // namespace

// Does the part of the work that raises no progress events: storing chunks, answering requests and
// stopping a send. The result is false for every command, so it does not tell the caller whether a
// handler ran.
bool TvxConference::HandleFilesDispatch(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cCmdFileChunk:
        InFileChunk(lData);
        break;
    case cCmdTransferRequestList:
        InFileTransferRequestList(lData);
        break;
    case cCmdTransferChunk:
        InFileTransferChunk(lData);
        break;
    case cCmdTransferRequest:
        InFileTransferRequest(lData);
        break;
    case cCmdTransferAbort:
        InFileTransferAbort(lData);
        break;
    case cCmdTransferRequestCopyable:
        InFileTransferRequestCopyable(lData);
        break;
    default:
        break;
    }
    // The catalogue says which of them are consumed here.
    return false;
}

// Does the event side of the incoming messages. For a shared-file chunk, HandleFilesDispatch has
// to have run first: InFileChunkSync removes the download entry at the last chunk, and InFileChunk
// needs that entry to know where to save.
void TvxConference::HandleFilesMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cCmdFileAdd:
        InFileAddSync(lData);
        break;
    case cCmdFileChunk:
        InFileChunkSync(lData);
        break;
    case cCmdFileStop:
        InFileStopSync(lData);
        break;
    case cCmdTransferList:
        InFileTransferListSync(lData);
        break;
    case cCmdTransferChunk:
        InFileTransferChunkSync(lData);
        break;
    case cCmdTransferRequestEnd:
        InFileTransferRequestEndSync(lData);
        break;
    case cCmdTransferStorageSpace:
        InFileTransferNotifyStorageSpaceSync(lData);
        break;
    default:
        break;
    }
}

TFileSender* TvxConference::GetFileSender() const {
    return FFiles->GetFileSender();
}

void TvxConference::OnFileReceiverError(const TObject*, const String& Msg) {
    // The receiver runs on the data session's dispatch thread; the error is the main thread's.
    TThread::Synchronize(nullptr, [&] { Raise(OnError, this, cErrorFileType, cErrorFileCode, Msg); });
}

// ---------------------------------------------------------------- shared files

void TvxConference::ShareFile(const String& lShareDN, const String& lShareFile, bool lStoreFile) {
    Guarded(this, u"ShareFile", [&] {
        // A file over the limit is dropped without an event, so the caller gets no end progress
        // for it. The size is taken as 64 bits; cut to 32, a file of 4 GiB + 65536 bytes would
        // look like 65536 and pass.
        if (GetFileSize64(lShareFile) > cMaxSharedFileSize) return;
        auto* uploader = new TFileUploader(*this, lShareDN, String(), shFile); // frees itself
        // Both handlers are attached before Upload starts the work. As the uploader frees itself,
        // the pointer must not be used after that call.
        uploader->OnUploadProgress = MakeMethod(this, &TvxConference::OnFileUploadProgressAtConference);
        uploader->OnEndProgress = MakeMethod(this, &TvxConference::OnFileEndProgressAtConference);
        uploader->Upload(lShareFile, lStoreFile);
    });
}

void TvxConference::GetFile(const String& lShareDN, const String& lShareFile) {
    Guarded(this, u"GetFile", [&] {
        // The entry is made before the request goes out, since InFileChunk drops chunks whose DN
        // it can't find. lShareFile is the local path the finished file is saved under.
        FFiles->AddDownload(lShareDN, lShareFile);
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFileDN, lShareDN);
        w.SetUnicodeString(cKeyName, lShareFile);
        OutData(w.ToByteArray(), cCmdFileGet, tcpData);
    });
}

void TvxConference::StopFile(const String& lShareDN) {
    // Raises no event itself; OnFileDelete follows when a stop message comes in through
    // InFileStopSync.
    Guarded(this, u"StopFile", [&] { OutData(FileDNData(lShareDN), cCmdFileStop, tcpData); });
}

void TvxConference::OnFileUploadProgressAtConference(TObject* Sender, const String& lDN, const String& lFilename,
                                                     int32_t lPercent, bool& lAbort) {
    // lAbort is passed on by reference, so what the handler writes reaches the uploader.
    Guarded(this, u"OnProgress", [&] { Raise(OnFileUploadProgress, Sender, lDN, lFilename, lPercent, lAbort); });
}

void TvxConference::OnFileEndProgressAtConference(TObject* Sender, const String& lFileDN) {
    // The same event also ends downloads. Here Sender is the uploader, while InFileChunkSync
    // passes the conference itself.
    Guarded(this, u"OnEndProgress", [&] { Raise(OnFileEndProgress, Sender, lFileDN); });
}

void TvxConference::InFileAddSync(const TBytes& lData) {
    Guarded(this, u"InFileAddSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        String name = r.GetUnicodeString(cKeyName);
        // Backslashes are turned into this platform's delimiter first, otherwise ExtractFileName
        // would keep a Windows path whole. "docs\a.txt" becomes "docs/a.txt" and then "a.txt".
        std::replace(name.begin(), name.end(), u'\\', PathDelim);
        name = ExtractFileName(name);
        Raise(OnFileAdd, this, r.GetUnicodeString(cKeyFileDN), name);
    });
}

void TvxConference::InFileStopSync(const TBytes& lData) {
    Guarded(this, u"InFileStopSync",
            [&] { Raise(OnFileDelete, this, TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyFileDN)); });
}

void TvxConference::InFileChunk(const TBytes& lData) {
    Guarded(this, u"InFileChunk", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cKeyFileDN);
        const int32_t index = r.GetInteger(cKeyChunkIndex);
        const int32_t count = r.GetInteger(cKeyChunkCount);
        String filename;
        // A download this client did not ask for (or gave up) has nowhere to go.
        if (!FFiles->FindDownload(dn, filename) || count <= 0) {
            // Also frees what was collected before a download was given up: InFileChunkSync
            // removes the entry, and the next chunk to arrive ends up here.
            FFiles->FReceiver.Delete(dn);
            return;
        }
        // The index is not handed to the receiver, so the chunks have to arrive in file order.
        FFiles->FReceiver.Add(dn, r.GetByteArray(cKeyChunk));
        // Indexes count from 0, so a file of 3 chunks is complete at index 2. The collected bytes
        // are deleted after the save, so that a later download of the same DN starts empty.
        if (count == index + 1) {
            FFiles->FReceiver.SaveAs(dn, filename);
            FFiles->FReceiver.Delete(dn);
        }
    });
}

void TvxConference::InFileChunkSync(const TBytes& lData) {
    Guarded(this, u"InFileChunkSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cKeyFileDN);
        const int32_t index = r.GetInteger(cKeyChunkIndex);
        const int32_t count = r.GetInteger(cKeyChunkCount);
        String filename;
        if (!FFiles->FindDownload(dn, filename)) return;
        // The entry goes before the end event is raised. A handler that calls GetFile for the same
        // DN again therefore keeps its new entry.
        if (count <= 0 || index >= count - 1) FFiles->DeleteDownload(dn);
        // A count of 0 marks a stream that was cut short: the download is forgotten, and neither
        // progress nor end is raised.
        if (count <= 0) return;
        // The last chunk raises the end event instead of progress, so a file of 3 chunks gives two
        // progress events and one end.
        if (index < count - 1) {
            bool abort = false;
            Raise(OnFileDownloadProgress, this, dn, FileChunkPercent(index, count), abort);
            // The rest of the stream is dropped as it arrives; nothing is written.
            if (abort) FFiles->DeleteDownload(dn);
        } else {
            Raise(OnFileEndProgress, this, dn);
        }
    });
}

// ---------------------------------------------------------------- file transfer: requests

bool TvxConference::IsFileTransferUser(const String& lUserDN) const {
    // The empty test keeps a message without a sender from matching when GetFileTransferUserDN is
    // empty too.
    return !lUserDN.empty() && lUserDN == GetFileTransferUserDN();
}

// lTargetDN is the participant whose folder is wanted, and this client goes in as the sender so
// that the list can be addressed back to it. An empty lTargetPath asks for the root entry.
void TvxConference::GetFilesRequestList(const String& lFilesDN, const String& lTargetDN, const String& lTargetPath) {
    Guarded(this, u"GetFilesRequestList", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        w.SetUnicodeString(cKeySenderDN, GetDN());
        w.SetUnicodeString(cKeyTargetDN, lTargetDN);
        w.SetUnicodeString(cKeyTargetPath, lTargetPath);
        OutData(w.ToByteArray(), cCmdTransferRequestList, tcpData);
    });
}

void TvxConference::GetFiles(const String& lFilesDN, const String& lTargetPath, const String& lSourceDN,
                             const String& lSourcePath, const TStrings& lSourceFiles) {
    Guarded(this, u"GetFiles", [&] {
        // Recorded before the request is sent, so that TransferChunkTarget knows the source and
        // the folder when the first chunk comes. InFileTransferRequestEndSync removes the entry.
        FFiles->AddPull(lFilesDN, {lSourceDN, lTargetPath});
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        // The roles are the reverse of those in the other requests: this client is the target,
        // since the files flow to it, and lSourceDN is the sender. InFileTransferRequest
        // accordingly reads the asker from the target key.
        w.SetUnicodeString(cKeyTargetDN, GetDN());
        w.SetUnicodeString(cKeyTargetPath, lTargetPath);
        w.SetUnicodeString(cKeySenderDN, lSourceDN);
        w.SetUnicodeString(cKeyPath, lSourcePath);
        w.SetUnicodeString(cKeySize, StringListToText(lSourceFiles, u","));
        OutData(w.ToByteArray(), cCmdTransferRequest, tcpData);
    });
}

void TvxConference::SetFiles(const String& lFilesDN, const String& lSourcePath, const TStrings& lSourceFiles,
                             const String& lTargetDN, const String& lTargetPath) {
    Guarded(this, u"SetFiles", [&] {
        auto* sender = new TFileSender(lFilesDN, *this); // frees itself
        // Registered before Send, so that an abort arriving early finds the sender through FFiles.
        FFiles->SetFileSender(sender);
        sender->Send(lSourcePath, lSourceFiles, lTargetDN, lTargetPath);
    });
}

// The size goes as text and is parsed as 64 bits by the other side, so sizes beyond 32 bits
// survive. The answer arrives as OnFileTransferCopyable.
void TvxConference::RequestConfirmCopyable(const String& lFilesDN, const String& lTargetDN, const String& lSize,
                                           const String& lTargetPath) {
    Guarded(this, u"GetStorageFreeSpace", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        w.SetUnicodeString(cKeySenderDN, GetDN());
        w.SetUnicodeString(cKeyTargetDN, lTargetDN);
        w.SetUnicodeString(cKeyTargetPath, lTargetPath);
        w.SetUnicodeString(cKeySize, lSize);
        OutData(w.ToByteArray(), cCmdTransferRequestCopyable, tcpData);
    });
}

void TvxConference::InFileTransferRequestList(const TBytes& lData) {
    Guarded(this, u"InFileTransferRequestList", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String sender = r.GetUnicodeString(cKeySenderDN);
        // A refused request gets no answer, so the asker must not count on a reply.
        if (!IsFileTransferUser(sender)) return;
        OutFileTransferList(r.GetUnicodeString(cKeyFilesDN), sender, r.GetUnicodeString(cKeyTargetPath));
    });
}

void TvxConference::OutFileTransferList(const String& lFilesDN, const String& lTargetDN, const String& lPath) {
    Guarded(this, u"OutFileTransferList", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        w.SetUnicodeString(cKeyTargetDN, lTargetDN);
        w.SetUnicodeString(cKeySenderDN, GetDN());
        // This is the desktop folder, not the folder being listed; the asker receives it in
        // OnFileTransferBeginList.
        w.SetUnicodeString(cKeyPath, GetDesktopFolder());
        if (lPath.empty()) {
            // The one root of this computer stands for the drives.
            w.SetUnicodeString(cKeyName, String(1, PathDelim));
            // Size and attributes are left out for the root entry, and the asker reads both as 0.
            w.SetDateTime(cKeyEntryTime, TDateTime(0.0));
        } else {
            const String folder = IncludeTrailingPathDelimiter(lPath);
            std::error_code ec;
            const std::filesystem::path native(ToNativePath(folder));
            // If the path is not a folder, the message still goes out without entries, and the
            // asker sees the list begin and end.
            if (std::filesystem::is_directory(native, ec)) {
                // The directory iterator skips "..", so the parent is added by hand, ahead of the
                // rest. A folder that can't be opened gives an end iterator, which leaves the
                // parent as the single entry.
                AddListEntry(w, std::filesystem::directory_entry(native / "..", ec), u"..");
                for (const auto& e : std::filesystem::directory_iterator(native, ec))
                    AddListEntry(w, e, FromNativePath(e.path().filename().string()));
            }
        }
        OutData(w.ToByteArray(), cCmdTransferList, tcpData);
    });
}

void TvxConference::InFileTransferListSync(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    const String dn = r.GetUnicodeString(cKeyFilesDN);
    Guarded(this, u"InFileTransferListSync", [&] {
        Raise(OnFileTransferBeginList, this, dn, r.GetUnicodeString(cKeyPath));
        // The names set the number of entries; size, attributes and time are read at the same
        // position.
        const int32_t count = r.GetTypeCount(cKeyName);
        for (int32_t i = 0; i < count; ++i)
            Raise(OnFileTransferAddList, this, dn, r.GetUnicodeString(cKeyName, i), r.GetInteger(cKeyEntrySize, i),
                  r.GetInteger(cKeyEntryAttributes, i), DateTimeToPackedFileDate(r.GetDateTime(cKeyEntryTime, i)));
    });
    // Kept in a separate guard so that the end event is still raised when a handler in the block
    // above throws.
    Guarded(this, u"InFileTransferListSync", [&] { Raise(OnFileTransferEndList, this, dn); });
}

void TvxConference::InFileTransferRequestCopyable(const TBytes& lData) {
    Guarded(this, u"InFileTransferRequestCopyable", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String sender = r.GetUnicodeString(cKeySenderDN);
        if (!IsFileTransferUser(sender)) return;
        OutFileTransferStorageSpace(r.GetUnicodeString(cKeyFilesDN), sender, r.GetUnicodeString(cKeyTargetPath),
                                    r.GetUnicodeString(cKeySize));
    });
}

void TvxConference::OutFileTransferStorageSpace(const String& lFilesDN, const String& lTargetDN, const String& lPath,
                                                const String& lSize) {
    Guarded(this, u"OutFileTransferStorageSpace", [&] {
        // Text that is not a number throws here, before anything is sent, so the asker gets no
        // answer.
        const int64_t size = StrToInt64(lSize);
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        w.SetUnicodeString(cKeyTargetDN, lTargetDN);
        w.SetUnicodeString(cKeySenderDN, GetDN());
        // The comparison is strict: a size equal to the free space does not fit.
        w.SetBoolean(cKeyFits, size < GetDiskFreeSpace64(lPath));
        OutData(w.ToByteArray(), cCmdTransferStorageSpace, tcpData);
    });
}

void TvxConference::InFileTransferNotifyStorageSpaceSync(const TBytes& lData) {
    Guarded(this, u"InFileTransferNotifyStorageSpaceSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnFileTransferCopyable, this, r.GetUnicodeString(cKeyFilesDN), r.GetBoolean(cKeyFits));
    });
}

void TvxConference::InFileTransferRequest(const TBytes& lData) {
    Guarded(this, u"InFileTransferRequest", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String asker = r.GetUnicodeString(cKeyTargetDN);
        if (!IsFileTransferUser(asker)) return;
        // The names share one string under cKeySize: "doc.txt,folder" gives two entries. GetFiles
        // joins them the same way.
        const std::unique_ptr<TStringList> names = TextToStringList(r.GetUnicodeString(cKeySize), u",");
        auto* sender = new TFileSender(r.GetUnicodeString(cKeyFilesDN), *this); // frees itself
        FFiles->SetFileSender(sender);
        sender->Send(r.GetUnicodeString(cKeyPath), *names, asker, r.GetUnicodeString(cKeyTargetPath));
    });
}

void TvxConference::InFileTransferRequestEndSync(const TBytes& lData) {
    Guarded(this, u"InFileTransferRequestEndSync", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyFilesDN);
        // The pull ends before the event is raised, so a handler may start a new one under the
        // same DN. For a pushed transfer there is no pull of this client to remove.
        FFiles->DeletePull(dn);
        Raise(OnFileTransferEndProgress, this, dn);
    });
}

// ---------------------------------------------------------------- file transfer: chunks and abort

bool TvxConference::TransferChunkTarget(const TvxExtensibleStringGetter& r, String& lFolder, String& lName) const {
    // Decides where a chunk may go; both the storing and the event handler call it, so they apply
    // the same rules. The out parameters are filled even when the result is false and must then be
    // ignored.
    const String sender = r.GetUnicodeString(cKeySenderDN);
    lName = PeerFileName(r.GetUnicodeString(cKeyName));
    lFolder = PeerFolder(r.GetUnicodeString(cKeyTargetFolder));
    if (sender.empty() || lName.empty() || lFolder.empty()) return false;
    // A matching pull settles the matter, even if its source is also the allowed participant. For
    // a pull into "/pulled", the folder "/pulled/sub" is accepted and "/elsewhere" is refused.
    // Chunks without such a pull count as pushed and need the allowance.
    TConferenceFiles::TPull pull;
    // A pulled file goes only below the folder this client named in its request.
    if (FFiles->FindPull(r.GetUnicodeString(cKeyFilesDN), pull) && pull.SourceDN == sender)
        return IsInsideFolder(lFolder, pull.TargetPath);
    return IsFileTransferUser(sender);
}

void TvxConference::InFileTransferChunk(const TBytes& lData) {
    Guarded(this, u"InFileTransferChunk", [&] {
        const TvxExtensibleStringGetter r(lData);
        String folder, name;
        if (!TransferChunkTarget(r, folder, name)) return;
        const String dn = r.GetUnicodeString(cKeyFilesDN);
        const int32_t index = r.GetInteger(cKeyChunkIndex);
        const int32_t count = r.GetInteger(cKeyChunkCount);
        // Bytes are collected under the transfer's DN, not the file's name, so the files of one
        // transfer must arrive one after another, each ended by its last chunk or by a count of 0.
        FFiles->FReceiver.Add(dn, r.GetByteArray(cKeyChunk));
        // The sender broke the file off, so its partial bytes are dropped and nothing is saved;
        // the next file of the transfer starts empty.
        if (count == 0) {
            FFiles->FReceiver.Delete(dn);
        } else if (count == index + 1) {
            FFiles->FReceiver.SaveAs(dn, IncludeTrailingPathDelimiter(folder) + name);
            FFiles->FReceiver.Delete(dn);
        }
    });
}

void TvxConference::InFileTransferChunkSync(const TBytes& lData) {
    Guarded(this, u"InFileTransferChunkSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        String folder, name;
        // Without a handler nobody can abort, so there is nothing further to do.
        if (!TransferChunkTarget(r, folder, name) || !OnFileTransferReceiveProgress) return;
        const String dn = r.GetUnicodeString(cKeyFilesDN);
        bool abort = false;
        OnFileTransferReceiveProgress(this, dn, folder, name,
                                      FileChunkPercent(r.GetInteger(cKeyChunkIndex), r.GetInteger(cKeyChunkCount)),
                                      abort);
        // This merely asks the sender to stop. The bytes collected so far stay until the sender's
        // closing chunk with count 0 makes InFileTransferChunk delete them.
        if (abort) OutFileTransferAbort(dn, r.GetUnicodeString(cKeySenderDN));
    });
}

void TvxConference::OutFileTransferAbort(const String& lFilesDN, const String& lTargetDN) {
    Guarded(this, u"OutFileTransferAbort", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, lFilesDN);
        w.SetUnicodeString(cKeyTargetDN, lTargetDN);
        w.SetUnicodeString(cKeySenderDN, GetDN());
        OutData(w.ToByteArray(), cCmdTransferAbort, tcpData);
    });
}

void TvxConference::InFileTransferAbort(const TBytes& lData) {
    Guarded(this, u"InFileTransferAbort", [&] {
        const TvxExtensibleStringGetter r(lData);
        // Reaches the sender that SetFiles or InFileTransferRequest registered in FFiles.
        FFiles->AbortFileSender(r.GetUnicodeString(cKeyFilesDN), r.GetUnicodeString(cKeySenderDN));
    });
}
