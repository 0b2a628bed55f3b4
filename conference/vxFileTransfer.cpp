// The receiver of chunked streams, the uploader and the file sender. The receiver grows a memory buffer by a
// quarter beyond need and spills to a private temporary file once a stream passes 50,000,000 bytes. Both
// threads wait for their previous chunk to leave the send queue, so several uploads and transfers take
// turns chunk by chunk and other commands pass between them.
#include "conference/vxFileTransfer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "common/vxCommon.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The longest sleep between two looks at the send queue, and between two rounds in which the
// destructor of TConferenceFiles serves waiting threads. Every chunk may wait this long, so a
// larger step slows transfers down.
constexpr uint32_t cQueueStepMs = 5;

// The threads also wait by these numbers: a chunk is held back while a command with the same
// number is queued. Shared files, documents and transfers therefore do not hold each other up.
enum : uint16_t {
    cCmdFileChunk = 1371,
    cCmdDocumentChunk = 1390,
    cCmdTransferChunk = 1602,
    cCmdTransferEnd = 1604,
};

// An upload names its one file with cKeyFileDN; a transfer names the whole set with cKeyFilesDN
// and each file in it by name and target folder.
enum : int32_t {
    cKeyFilesDN = 4000,
    cKeyTargetDN = 4001,
    cKeySenderDN = 4004,
    cKeyName = 4100,
    cKeyTargetFolder = 4104,
    cKeyChunkIndex = 4105,
    cKeyChunkCount = 4106,
    cKeyChunk = 4107,
    cKeyStoreFile = 4108,
    cKeyFileDN = 4110,
    cKeyShareCN = 4111,
};

// Names that Windows peers cannot create as files, whatever their extension.
bool IsDeviceName(const String& lName) {
    static const char16_t* const cDevices[] = {u"CON",  u"PRN",  u"AUX",  u"NUL",  u"COM1", u"COM2", u"COM3", u"COM4",
                                               u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1", u"LPT2", u"LPT3",
                                               u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9"};
    // The name is cut at its first dot, not its last, and trimmed: "con.tar.gz" and "CON .txt"
    // both come down to CON.
    const size_t dot = lName.find(u'.');
    const String stem = Trim(dot == String::npos ? lName : lName.substr(0, dot));
    return std::any_of(std::begin(cDevices), std::end(cDevices), [&](const char16_t* d) { return SameText(stem, d); });
}

// Reads up to a chunk; short only at the end of the file.
TBytes ReadChunk(TStream& lStream) {
    TBytes chunk(cFileChunkSize);
    int64_t done = 0;
    // A read may give fewer bytes than asked for, so it is repeated until the chunk is full. Both
    // sending loops take a short chunk for the end of the file and would stop early without this.
    while (done < cFileChunkSize) {
        const int64_t n = lStream.Read(chunk.data() + done, cFileChunkSize - done);
        if (n <= 0) break;
        done += n;
    }
    chunk.resize(size_t(done));
    return chunk;
}

// The file opened for reading (others may read but not write), or null when it is no readable file.
std::unique_ptr<TFileStream> OpenSource(const String& lFilename) {
    std::error_code ec;
    // With the error code a missing or unreachable path answers false instead of throwing, and
    // folders are turned away here too.
    if (!std::filesystem::is_regular_file(ToNativePath(lFilename), ec)) return nullptr;
    try {
        return std::make_unique<TFileStream>(lFilename, fmOpenRead | fmShareDenyWrite);
    } catch (const EFOpenError&) {
        return nullptr;
    }
}

// Senders of this process while they exist, in the order they were made.
struct TRunningSenders {
    std::mutex Lock;
    std::vector<TFileSender*> List;
};
TRunningSenders& RunningSenders() {
    static TRunningSenders* s = new TRunningSenders; // outlives the senders that end at exit
    return *s;
}

} // namespace

// Dividing before adding the odd chunk cannot overflow, whatever the size. A file one byte longer
// than a chunk gives 2; an empty one gives 0, which the senders treat as a case of its own.
int64_t FileChunkCount(int64_t lSize) {
    if (lSize <= 0) return 0;
    return lSize / cFileChunkSize + (lSize % cFileChunkSize != 0 ? 1 : 0);
}

// The index is that of the chunk just queued, counted from 0, so four chunks report 0, 25, 50 and
// 75, and 100 is not reached. With eight chunks, index 1 is 12.5 and gives 12, index 3 is 37.5 and
// gives 38. The count of 0 after an abort gives 0.
int32_t FileChunkPercent(int64_t lIndex, int64_t lCount) {
    if (lIndex == 0 || lCount <= 0) return 0;
    // Rounded half to even, like the peers.
    return int32_t(std::nearbyint(double(lIndex) / double(lCount) * 100.0));
}

// Brings a name from a peer down to a single file name. Both kinds of slash separate on every
// platform: "..\dir\nul.txt" is cut to "nul.txt" and becomes "_nul.txt". An empty answer means
// that no usable name was left, and callers have to handle it.
String PeerFileName(const String& lName) {
    const size_t slash = lName.find_last_of(u"/\\");
    const String last = slash == String::npos ? lName : lName.substr(slash + 1);
    String name;
    for (const Char c : SanitizeFileNameChars(last))
        if (c >= 0x20 && c != 0x7F) name += c;
    // Tested after the filter, because dropping control characters can itself leave nothing but
    // blanks or dots.
    if (Trim(name).empty() || name == u"." || name == u"..") return {};
    if (IsDeviceName(name)) name = u"_" + name;
    return name;
}

// Packs the date into the upper 16 bits and the time into the lower, with seconds in steps of two.
// 2024-03-15 13:45:30 gives 0x586F and 0x6DAF, so 0x586F6DAF. Seven bits hold the year, hence 1980
// to 2107, and 0 for anything else. From 2044 on the top bit is set and the result is negative, so
// test for 0, not for the sign.
int32_t DateTimeToPackedFileDate(TDateTime lDateTime) {
    int year, month, day, hour, minute, second, ms;
    DecodeDateTime(lDateTime, year, month, day, hour, minute, second, ms);
    if (year < 1980 || year > 2107) return 0;
    const uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
    const uint32_t time = uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
    return int32_t(date << 16 | time);
}

// ---------------------------------------------------------------- TFileReceiverData

TFileReceiverData::~TFileReceiverData() {
    try {
        // The stream is closed first because it holds the file exclusively. The name is empty when
        // SaveAs has moved the file away, so a saved file is not deleted.
        FStream.reset();
        if (!FFilename.empty()) DeleteFile(FFilename);
    } catch (...) {
        // A temporary file that cannot be removed stays in the private folder.
    }
}

void TFileReceiverData::Spill() {
    // Set before anything can fail, so that a stream tries this only once. After a failure it
    // stays in memory however long it grows.
    FDiskChecked = true;
    const String name = GetTempFileNameFor(NewCompactGuidString());
    if (name.empty()) return;
    try {
        FStream = std::make_unique<TFileStream>(name, fmOpenReadWrite | fmShareExclusive);
        // FLength and not the size of the buffer, which has unused room at its end.
        FStream->WriteBuffer(FData.data(), FLength);
    } catch (const Exception&) {
        FStream.reset();
        DeleteFile(name);
        return; // the stream goes on in memory
    }
    // The members change only after the whole buffer has been written; until then a failure leaves
    // the data in memory untouched. Assigning an empty array gives the memory back, which clearing
    // it would not.
    FFilename = name;
    FData = TBytes();
    FSize = 0;
    FLength = 0;
    FCacheToDisk = true;
}

void TFileReceiverData::Add(const TBytes& lData) {
    const int64_t n = int64_t(lData.size());
    // The limit is compared with the length after this chunk. The chunk that passes it first sends
    // the earlier bytes to disk and is then appended there itself; a stream of exactly the limit
    // stays in memory.
    if (!FDiskChecked && FLength + n > cFileMemoryLimit) Spill();
    if (FCacheToDisk) {
        FStream->WriteBuffer(lData.data(), n);
        return;
    }
    if (FSize < FLength + n) {
        // A quarter more than needed: 800 bytes held and 200 arriving give a buffer of 1250, so
        // the next 250 bytes fit without another copy. Only the first FLength bytes are data.
        FSize = (FLength + n) + (FLength + n) / 4;
        FData.resize(size_t(FSize));
    }
    std::copy(lData.begin(), lData.end(), FData.begin() + FLength);
    FLength += n;
}

// For a stream on disk this closes the file, so no Add may follow. TFileReceiver::Get keeps to
// that by dropping the entry right after.
TBytes TFileReceiverData::Get() {
    if (FCacheToDisk) {
        FStream.reset();
        return ReadFileBytes(FFilename);
    }
    return TBytes(FData.begin(), FData.begin() + FLength);
}

void TFileReceiverData::SaveAs(const String& lFilename) {
    const String folder = ExtractFileDir(lFilename);
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    if (!FCacheToDisk) {
        WriteFileBytes(lFilename, Get());
        return;
    }
    // Closed before the rename, since the stream holds the file exclusively and the last bytes
    // have to be written out.
    FStream.reset();
    if (RenameFile(FFilename, lFilename)) {
        // The file now belongs to the caller. Forgetting its name keeps the destructor from
        // deleting it.
        FFilename.clear();
        FCacheToDisk = false;
        return;
    }
    // The temporary folder may lie on another file system: copied, or the failure is reported, never lost.
    std::error_code ec;
    // FFilename is kept on this path, so the destructor still removes the temporary file after the
    // copy. The error code is turned into an exception with the target's name, which
    // TFileReceiver::SaveAs reports.
    std::filesystem::copy_file(ToNativePath(FFilename), ToNativePath(lFilename),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {lFilename, FromNativePath(ec.message())}));
}

// ---------------------------------------------------------------- TFileReceiver

TFileReceiver::~TFileReceiver() {
    Guarded(this, u"Destroy", [&] { FFiles.clear(); });
}

void TFileReceiver::Add(const String& lDN, const TBytes& lData) {
    Guarded(this, u"Add", [&] {
        // The first chunk of a DN makes its entry. Chunks are joined in the order they arrive, and
        // no index is looked at, so the caller must add them in sequence.
        auto& entry = FFiles[lDN];
        if (!entry) entry = std::make_unique<TFileReceiverData>();
        entry->Add(lData);
    });
}

void TFileReceiver::Delete(const String& lDN) {
    Guarded(this, u"Delete", [&] { FFiles.erase(lDN); });
}

TBytes TFileReceiver::Get(const String& lDN) {
    return Guarded(this, u"Get", TBytes(), [&] {
        const auto it = FFiles.find(lDN);
        if (it == FFiles.end()) return TBytes();
        // Read before the erase, because destroying the entry deletes its temporary file. A stream
        // can thus be taken once: a second call finds nothing and answers empty, as for an unknown
        // DN.
        TBytes data = it->second->Get();
        FFiles.erase(it);
        return data;
    });
}

// The entry stays after saving, unlike in Get, and is removed with Delete. A failure goes to
// OnError if it is set and to the log otherwise, and gives false either way.
bool TFileReceiver::SaveAs(const String& lDN, const String& lFilename) {
    const auto it = FFiles.find(lDN);
    if (it == FFiles.end()) return false;
    try {
        it->second->SaveAs(lFilename);
        return true;
    } catch (const std::exception& E) {
        const auto* e = dynamic_cast<const Exception*>(&E);
        if (OnError)
            OnError(this, e ? e->Message() : UTF8Decode(E.what()));
        else
            LogMethodException(this, E, u"SaveAs");
        return false;
    }
}

String TFileReceiver::CacheFilename(const String& lDN) const {
    const auto it = FFiles.find(lDN);
    return it == FFiles.end() ? String() : it->second->GetFilename();
}

// ---------------------------------------------------------------- TConferenceFiles

TConferenceFiles::~TConferenceFiles() {
    // Set before the threads are told to end, so that a sender's closing call, run by the loop
    // below, finds it and skips its event.
    FClosing = true;
    {
        // The threads free themselves, and one that has left the list may be gone already: each is told
        // while the lock keeps it in the list.
        TLockGuard g(FLock);
        for (TThread* t : FThreads)
            t->Terminate();
    }
    // The threads may be waiting for this thread to run their progress calls, which skip their events now.
    auto own = TThreadQueue::Current();
    // A signal only means that some thread has left, so the count is asked again. When the step
    // runs out, waiting calls are served, without which a thread blocked in Synchronize could
    // never leave.
    while (ThreadCount() > 0)
        if (FThreadLeft.WaitFor(cQueueStepMs) != wrSignaled) own->ProcessSentMessages();
}

void TConferenceFiles::AddDownload(const String& lFileDN, const String& lFilename) {
    TLockGuard g(FLock);
    FDownloads[lFileDN] = lFilename;
}

// Copies the name out under the lock, so the caller holds nothing that another thread can change.
// lFilename is left alone when the DN is unknown.
bool TConferenceFiles::FindDownload(const String& lFileDN, String& lFilename) const {
    TLockGuard g(FLock);
    const auto it = FDownloads.find(lFileDN);
    if (it == FDownloads.end()) return false;
    lFilename = it->second;
    return true;
}

void TConferenceFiles::DeleteDownload(const String& lFileDN) {
    TLockGuard g(FLock);
    FDownloads.erase(lFileDN);
}

void TConferenceFiles::AddPull(const String& lFilesDN, const TPull& lPull) {
    TLockGuard g(FLock);
    FPulls[lFilesDN] = lPull;
}

bool TConferenceFiles::FindPull(const String& lFilesDN, TPull& lPull) const {
    TLockGuard g(FLock);
    const auto it = FPulls.find(lFilesDN);
    if (it == FPulls.end()) return false;
    lPull = it->second;
    return true;
}

void TConferenceFiles::DeletePull(const String& lFilesDN) {
    TLockGuard g(FLock);
    FPulls.erase(lFilesDN);
}

void TConferenceFiles::SetFileSender(TFileSender* lSender) {
    TLockGuard g(FLock);
    FFileSender = lSender;
}

TFileSender* TConferenceFiles::GetFileSender() const {
    TLockGuard g(FLock);
    return FFileSender;
}

// Done wholly under the lock: the sender's destructor needs the same lock in ForgetFileSender, so
// the object cannot go away between the comparison and SetAbort. Both DNs must match, and a second
// call for the same transfer answers false.
bool TConferenceFiles::AbortFileSender(const String& lFilesDN, const String& lTargetDN) {
    TLockGuard g(FLock);
    if (!FFileSender || FFileSender->GetDN() != lFilesDN || FFileSender->GetTargetDN() != lTargetDN) return false;
    FFileSender->SetAbort(true);
    FFileSender = nullptr;
    return true;
}

void TConferenceFiles::ForgetFileSender(TFileSender* lSender) {
    TLockGuard g(FLock);
    // A newer sender may have been set in the meantime, and an older one that ends must not clear
    // it.
    if (FFileSender == lSender) FFileSender = nullptr;
}

void TConferenceFiles::EnterThread(TThread* lThread) {
    TLockGuard g(FLock);
    FThreads.push_back(lThread);
}

void TConferenceFiles::LeaveThread(TThread* lThread) {
    // The event is set before the lock is let go: the destructor sees the count fall to 0 only under the
    // lock, and then frees the event at once.
    TLockGuard g(FLock);
    std::erase(FThreads, lThread);
    FThreadLeft.SetEvent();
}

int TConferenceFiles::ThreadCount() const {
    TLockGuard g(FLock);
    return int(FThreads.size());
}

// ---------------------------------------------------------------- TFileUploader

TFileUploader::TFileUploader(TvxConference& lParent, const String& lDN, const String& lCN, TShareType lShareType)
    : FConference(lParent), FFiles(lParent.GetFileTransfers()), FDN(lDN), FCN(lCN), FShareType(lShareType) {
    SetFreeOnTerminate(true);
    // Entered here and not in Execute, so that the destructor of TConferenceFiles also waits for a
    // thread that has been made but has not run yet.
    FFiles.EnterThread(this);
}

TFileUploader::~TFileUploader() {
    // Once this thread has left the list, FFiles may be destroyed at any moment, so nothing after
    // this line may use it.
    FFiles.LeaveThread(this);
}

// The members are set before Start because the thread reads them without a lock. The object frees
// itself at its end, or below if it cannot start, so the caller must not touch it after this call.
void TFileUploader::Upload(const String& lFilename, bool lStoreFile) {
    FFilename = lFilename;
    FStoreFile = lStoreFile;
    try {
        Start();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Upload");
        delete this; // it never ran, so nothing else will free it, and the engine must not wait for it
    }
}

bool TFileUploader::WaitForQueue(uint16_t lCommand) {
    // Any queued chunk with this command counts, also one of another upload. False means that the
    // thread is to end and the chunk must not be queued.
    while (!Terminated() && FConference.OutExist(lCommand))
        FWake.WaitFor(cQueueStepMs);
    return !Terminated();
}

void TFileUploader::Execute() {
    NameThreadForDebugging(u"File Uploader Thread");
    Guarded(this, u"Execute", [&] {
        const uint16_t command = FShareType == shDocument ? cCmdDocumentChunk : cCmdFileChunk;
        FAbort = false;
        const std::unique_ptr<TFileStream> file = OpenSource(FFilename);
        // The size is checked again on the file opened: it may have grown since it was shared.
        if (!file || (FShareType != shDocument && file->GetSize() > cMaxSharedFileSize)) {
            FAbort = true;
            return;
        }
        int64_t count = FileChunkCount(file->GetSize());
        // An abort sets count to 0, while chunks keeps the number that bounds the loop.
        const int64_t chunks = count;
        int64_t index = 0;
        bool ended = false;
        // A file that grows while it is read ends with the chunks its size promised.
        while (!ended && index < std::max<int64_t>(chunks, 1)) {
            // An abort asked for during one chunk takes effect here on the next: that chunk goes
            // out with a count of 0, the loop ends and StopFile follows. If it is asked for on the
            // last chunk, everything has been queued already and count stays.
            if (FAbort) count = 0;
            TBytes bytes;
            try {
                bytes = ReadChunk(*file);
            } catch (const EStreamError&) {
                FAbort = true;
                return;
            }
            // An empty file passes through the loop once, sends nothing and comes to StopFile with
            // its count of 0.
            if (!bytes.empty()) {
                TvxExtensibleStringSetter w;
                w.SetUnicodeString(cKeyFileDN, FDN);
                w.SetByteArray(cKeyChunk, bytes);
                w.SetInteger(cKeyChunkIndex, int32_t(index));
                w.SetInteger(cKeyChunkCount, int32_t(count));
                // Only the last chunk carries the names and the store flag, with three chunks the
                // one of index 2. With a count of 0 this never holds, so an aborted upload does
                // not send them.
                if (count == index + 1) {
                    w.SetUnicodeString(cKeyShareCN, FCN);
                    w.SetUnicodeString(cKeyName, SanitizeFileName(FFilename));
                    w.SetBoolean(cKeyStoreFile, FStoreFile);
                }
                if (WaitForQueue(command)) {
                    FConference.OutData(w.ToByteArray(), command, tcpData);
                    FProgressPercent = FileChunkPercent(index, count);
                    bool abort = false;
                    // Synchronize waits until the call has run, so the local abort flag can be
                    // captured by reference. Terminated is asked inside the call because it may be
                    // set while the call waits for its turn.
                    Synchronize([&] {
                        if (!Terminated() && OnUploadProgress)
                            OnUploadProgress(this, FDN, FFilename, FProgressPercent, abort);
                    });
                    if (abort) FAbort = true;
                }
            }
            ++index;
            ended = int64_t(bytes.size()) < cFileChunkSize || Terminated() || count == 0;
        }
        if (count == 0) FConference.StopFile(FDN);
        if (!Terminated())
            Synchronize([&] {
                if (!Terminated() && OnEndProgress) OnEndProgress(this, FDN);
            });
    });
}

// ---------------------------------------------------------------- TFileSender

TFileSender::TFileSender(const String& lDN, TvxConference& lParent)
    : FConference(lParent), FFiles(lParent.GetFileTransfers()), FDN(lDN),
      FSourceFiles(std::make_unique<TStringList>()) {
    SetFreeOnTerminate(true);
    FFiles.EnterThread(this);
    // Each sender is in two lists: its engine's, which the engine waits on, and this one for the
    // whole process, which TerminateActiveFileSenders uses.
    std::lock_guard g(RunningSenders().Lock);
    RunningSenders().List.push_back(this);
}

TFileSender::~TFileSender() {
    {
        // Out of the process list first: TerminateActiveFileSenders holds this lock while it calls
        // the senders, so it cannot reach one that is being destroyed. LeaveThread comes last,
        // because the engine's lists may be gone right after it.
        std::lock_guard g(RunningSenders().Lock);
        std::erase(RunningSenders().List, this);
    }
    FFiles.ForgetFileSender(this);
    FFiles.LeaveThread(this);
}

// Tells the senders to end, the newest first, and does not wait for them. The list is emptied
// here, so the erase in each destructor then finds nothing, which does no harm.
void TFileSender::TerminateActiveFileSenders() {
    std::lock_guard g(RunningSenders().Lock);
    auto& list = RunningSenders().List;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->Terminate();
    list.clear();
}

void TFileSender::Send(const String& lSourcePath, const TStrings& lSourceFiles, const String& lTargetDN,
                       const String& lTargetPath) {
    try {
        // The own DN is read and the file list copied on the caller's thread, before the sender's
        // thread runs. As with Upload, the sender must not be used after this call.
        FSelfDN = FConference.GetDN();
        FSourcePath = lSourcePath;
        FSourceFiles->Assign(lSourceFiles);
        FTargetDN = lTargetDN;
        FTargetPath = lTargetPath;
        Start();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Send");
        delete this; // it never ran, so nothing else will free it, and the engine must not wait for it
    }
}

bool TFileSender::WaitForQueue(uint16_t lCommand) {
    while (!Terminated() && FConference.OutExist(lCommand))
        FWake.WaitFor(cQueueStepMs);
    return !Terminated();
}

void TFileSender::Execute() {
    NameThreadForDebugging(u"File Sender Thread");
    Guarded(this, u"Execute", [&] {
        // Returns when every name is done or the sending was stopped. The end command follows in
        // both cases and does not wait for the queue, as the chunks do.
        CopyFiles(FSourcePath, *FSourceFiles, FTargetPath);
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyFilesDN, FDN);
        w.SetUnicodeString(cKeyTargetDN, FTargetDN);
        FConference.OutData(w.ToByteArray(), cCmdTransferEnd, tcpData);
        // Senders stopped by TerminateActiveFileSenders still report their end; those of a going engine not.
        Synchronize([&] {
            if (!FFiles.Closing() && FConference.OnFileTransferEndProgress)
                FConference.OnFileTransferEndProgress(this, FDN);
        });
    });
}

// Goes down into folders and extends the target path by each folder's name. For a folder b that
// holds c.txt, under target T, it calls itself with the names of b and target T/b, and CopyFile
// then sends c.txt for the folder T/b. Empty folders send nothing.
void TFileSender::CopyFiles(const String& lSourcePath, const TStrings& lNames, const String& lTargetPath) {
    Guarded(this, u"CopyFiles", [&] {
        for (int i = 0; i < lNames.GetCount(); ++i) {
            const String name = lNames.Get(i);
            if (name.empty()) continue; // the folder itself is not one of its names
            const String source = IncludeTrailingPathDelimiter(lSourcePath) + name;
            std::error_code ec;
            // A path that does not exist is no folder either. It goes on to CopyFile, which fails
            // to open it and sets FAbort.
            if (std::filesystem::is_directory(ToNativePath(source), ec)) {
                TStringList entries;
                for (const auto& e : std::filesystem::directory_iterator(ToNativePath(source), ec))
                    entries.Add(FromNativePath(e.path().filename().string()));
                entries.Sort(); // the file system's order is arbitrary here
                if (entries.GetCount() > 0)
                    CopyFiles(source, entries, IncludeTrailingPathDelimiter(lTargetPath) + name);
            } else {
                CopyFile(lSourcePath, name, lTargetPath);
            }
            // FAbort is also set by a file that cannot be opened or read, so such a file ends the
            // whole set. The flag is still set when an inner call returns, which stops the outer
            // folders as well.
            if (Terminated() || FAbort) break;
        }
    });
}

void TFileSender::CopyFile(const String& lSourcePath, const String& lName, const String& lTargetPath) {
    Guarded(this, u"CopyFile", [&] {
        FAbort = false;
        const std::unique_ptr<TFileStream> file = OpenSource(IncludeTrailingPathDelimiter(lSourcePath) + lName);
        if (!file) {
            FAbort = true;
            return;
        }
        int64_t count = FileChunkCount(file->GetSize());
        const int64_t chunks = count;
        int64_t index = 0;
        bool ended = chunks == 0; // an empty file sends nothing
        while (!ended && index < chunks) {
            TBytes bytes;
            try {
                bytes = ReadChunk(*file);
            } catch (const EStreamError&) {
                FAbort = true;
                return;
            }
            if (!bytes.empty()) {
                // As in the uploader, the chunk after an abort goes out with a count of 0 and is
                // the last of its file. FAbort stays set, so CopyFiles does not go on to the next
                // name.
                if (FAbort) count = 0;
                TvxExtensibleStringSetter w;
                w.SetUnicodeString(cKeyFilesDN, FDN);
                w.SetUnicodeString(cKeyTargetDN, FTargetDN);
                w.SetUnicodeString(cKeySenderDN, FSelfDN);
                w.SetUnicodeString(cKeyTargetFolder, lTargetPath);
                w.SetUnicodeString(cKeyName, lName);
                w.SetByteArray(cKeyChunk, bytes);
                w.SetInteger(cKeyChunkIndex, int32_t(index));
                w.SetInteger(cKeyChunkCount, int32_t(count));
                if (WaitForQueue(cCmdTransferChunk)) {
                    FConference.OutData(w.ToByteArray(), cCmdTransferChunk, tcpData);
                    FSourceFile = lName;
                    FProgressPercent = FileChunkPercent(index, count);
                    bool abort = false;
                    Synchronize([&] {
                        if (!Terminated() && FConference.OnFileTransferSendProgress)
                            FConference.OnFileTransferSendProgress(this, FDN, FSourcePath, FSourceFile,
                                                                   FProgressPercent, abort);
                    });
                    if (abort) FAbort = true;
                }
            }
            ++index;
            // A file of exactly two chunks has no short one: both are full, and the loop ends
            // because index reaches 2.
            ended = int64_t(bytes.size()) < cFileChunkSize || Terminated() || count == 0;
        }
    });
}
