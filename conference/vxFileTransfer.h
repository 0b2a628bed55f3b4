// Files moved in chunks through the meeting's data session: the receiver that assembles every incoming
// chunked stream (large ones spill to a private temporary file), the uploader of shared files and documents,
// and the sender of files to another participant. The engine's side of both lives in vxConference.Files.cpp.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TConferenceFiles;

// Chunks are at most this large so that other commands can pass between them on the same session.
inline constexpr int32_t cFileChunkSize = 32768;
// A shared file larger than this is not uploaded (the server refuses it too).
inline constexpr int64_t cMaxSharedFileSize = 15000000;
// An incoming stream that grows past this is written to a temporary file instead of memory.
inline constexpr int64_t cFileMemoryLimit = 50000000;

// Chunks of a file of lSize bytes: one per started 32768 bytes.
int64_t FileChunkCount(int64_t lSize);
// Progress of chunk lIndex of lCount as the peers show it: 0 for the first chunk and for a count of 0.
int32_t FileChunkPercent(int64_t lIndex, int64_t lCount);
// A file name from a peer reduced to a plain name that stays inside the folder it is saved to: its last
// component (either separator), the characters file names may not hold replaced by "_", control characters
// dropped, a device name prefixed with "_"; empty when nothing usable is left ("", ".", "..").
String PeerFileName(const String& lName);
// A DOS packed date-time (what the file-list events carry); 0 for dates it cannot hold.
int32_t DateTimeToPackedFileDate(TDateTime lDateTime);

using TUploadProgressEvent =
    TDelegate<void(TObject* Sender, const String& lDN, const String& lFilename, int32_t lPercent, bool& lAbort)>;
using TEndProgressEvent = TDelegate<void(TObject* Sender, const String& lDN)>;
using TFileReceiverErrorEvent = TDelegate<void(const TObject* Sender, const String& Msg)>;
using TFileAddEvent = TDelegate<void(TObject* Sender, const String& lFileDN, const String& lFilename)>;
using TFileDownloadProgressEvent =
    TDelegate<void(TObject* Sender, const String& lFileDN, int32_t lPercent, bool& lAbort)>;
using TFileTransferBeginListEvent = TDelegate<void(TObject* Sender, const String& lDN, const String& lDesktopPath)>;
using TFileTransferAddListEvent = TDelegate<void(TObject* Sender, const String& lDN, const String& lName, int32_t lSize,
                                                 int32_t lAttr, int32_t lTime)>;
using TFileTransferProgressEvent = TDelegate<void(TObject* Sender, const String& lDN, const String& lPath,
                                                  const String& lName, int32_t lPercent, bool& lAbort)>;
using TFileTransferCopyableEvent = TDelegate<void(TObject* Sender, const String& lFilesDN, bool lCanCopy)>;

// One byte stream being assembled. Its owner's thread only.
class TFileReceiverData : public TObject {
  public:
    TFileReceiverData() = default;
    // Closes the temporary file and deletes it, ignoring errors.
    ~TFileReceiverData() override;
    void Add(const TBytes& lData);
    // The whole stream.
    TBytes Get();
    // Writes the stream to the file, making its folder when missing.
    void SaveAs(const String& lFilename);
    // The temporary file once the stream spilled to disk, else empty.
    const String& GetFilename() const { return FFilename; }

  private:
    void Spill();
    TBytes FData;                         // the bytes while in memory; its length is FSize
    std::unique_ptr<TFileStream> FStream; // the temporary file once spilled
    String FFilename;
    int64_t FSize = 0;   // reserved in FData
    int64_t FLength = 0; // used in FData
    bool FCacheToDisk = false;
    bool FDiskChecked = false; // the spill decision is taken once
};

// Every incoming chunked stream by its DN (file, share or transfer DN). It has no lock: the engine uses it
// from the data session's dispatch thread only.
class TFileReceiver : public TObject {
  public:
    TFileReceiver() = default;
    ~TFileReceiver() override;
    // Makes the entry when absent, then appends.
    void Add(const String& lDN, const TBytes& lData);
    void Delete(const String& lDN);
    // The whole stream; the entry goes. Empty when absent.
    TBytes Get(const String& lDN);
    // Writes the stream to the file; the entry stays until Delete. A failure goes to OnError (else the log);
    // answers whether the file was written.
    bool SaveAs(const String& lDN, const String& lFilename);
    bool Exists(const String& lDN) const { return FFiles.count(lDN) > 0; }
    // The temporary file of a stream that spilled to disk; empty while in memory or absent.
    String CacheFilename(const String& lDN) const;
    TFileReceiverErrorEvent OnError;

  private:
    std::map<String, std::unique_ptr<TFileReceiverData>> FFiles;
};

// Uploads one file to the meeting in chunks: shared files as 1371, documents (shDocument) as 1390. Made
// suspended; Upload starts it and it frees itself when it ends. Progress and end run on the main thread.
class TFileUploader : public TThread {
  public:
    TFileUploader(TvxConference& lParent, const String& lDN, const String& lCN, TShareType lShareType);
    ~TFileUploader() override;
    // Starts the thread; one that cannot start frees itself at once. Either way the caller lets go of it.
    void Upload(const String& lFilename, bool lStoreFile);
    TUploadProgressEvent OnUploadProgress;
    TEndProgressEvent OnEndProgress;

  protected:
    void Execute() override;
    void TerminatedSet() override { FWake.SetEvent(); }

  private:
    bool WaitForQueue(uint16_t lCommand);
    // Set before Start, read by the thread.
    TvxConference& FConference;
    TConferenceFiles& FFiles;
    String FDN, FCN;
    TShareType FShareType;
    String FFilename;
    bool FStoreFile = false;
    int32_t FProgressPercent = 0; // the thread's
    std::atomic<bool> FAbort{false};
    TEvent FWake{true, false}; // terminated
};

// Sends files and folder trees to another participant (1602 chunks, then 1604). Made suspended and entered in
// the process-wide list of running senders; Send starts it; it frees itself when it ends.
class TFileSender : public TThread {
  public:
    TFileSender(const String& lDN, TvxConference& lParent);
    ~TFileSender() override;
    // Starts the thread; one that cannot start frees itself at once. Either way the caller lets go of it.
    void Send(const String& lSourcePath, const TStrings& lSourceFiles, const String& lTargetDN,
              const String& lTargetPath);
    const String& GetDN() const { return FDN; }
    const String& GetTargetDN() const { return FTargetDN; }
    bool GetAbort() const { return FAbort; }
    void SetAbort(bool v) { FAbort = v; }
    // Terminates every running sender, last first, and empties the list.
    static void TerminateActiveFileSenders();

  protected:
    void Execute() override;
    void TerminatedSet() override { FWake.SetEvent(); }

  private:
    void CopyFiles(const String& lSourcePath, const TStrings& lNames, const String& lTargetPath);
    void CopyFile(const String& lSourcePath, const String& lName, const String& lTargetPath);
    bool WaitForQueue(uint16_t lCommand);
    TvxConference& FConference;
    TConferenceFiles& FFiles;
    const String FDN;
    String FSelfDN;                            // set before Start
    String FSourcePath;                        // set before Start
    std::unique_ptr<TStringList> FSourceFiles; // set before Start
    String FTargetDN, FTargetPath;             // set before Start
    String FSourceFile;                        // the thread's: the file being sent
    int32_t FProgressPercent = 0;              // the thread's
    std::atomic<bool> FAbort{false};           // the thread, the data session's dispatch thread (1605)
    TEvent FWake{true, false};                 // terminated
};

// The engine's side of files: the receiver, the downloads and pulls this client asked for, the newest
// sender, and the upload and send threads, which must end before the engine goes.
class TConferenceFiles {
  public:
    struct TPull {
        String SourceDN;   // the participant asked for the files
        String TargetPath; // the folder of this computer they go to
    };
    TConferenceFiles() = default;
    // Terminates the engine's threads and waits for them (serving calls they send to this thread).
    ~TConferenceFiles();
    TConferenceFiles(const TConferenceFiles&) = delete;
    TConferenceFiles& operator=(const TConferenceFiles&) = delete;

    TFileReceiver FReceiver; // the data session's dispatch thread

    // Download of a shared file: where this client asked for it to be saved.
    void AddDownload(const String& lFileDN, const String& lFilename);
    bool FindDownload(const String& lFileDN, String& lFilename) const;
    void DeleteDownload(const String& lFileDN);
    void AddPull(const String& lFilesDN, const TPull& lPull);
    bool FindPull(const String& lFilesDN, TPull& lPull) const;
    void DeletePull(const String& lFilesDN);
    void SetFileSender(TFileSender* lSender);
    TFileSender* GetFileSender() const;
    // Sets the abort of the running sender of that transfer and target and forgets it; false when none.
    bool AbortFileSender(const String& lFilesDN, const String& lTargetDN);
    // A sender ends: forgotten when it is still the newest.
    void ForgetFileSender(TFileSender* lSender);

    // Upload and send threads enter while they exist.
    void EnterThread(TThread* lThread);
    void LeaveThread(TThread* lThread);
    int ThreadCount() const;
    // The engine is going: its threads raise no more events.
    bool Closing() const { return FClosing; }

  private:
    mutable TCriticalSection FLock; // main thread, dispatch thread, the upload and send threads
    std::map<String, String> FDownloads VX_GUARDED_BY(FLock);
    std::map<String, TPull> FPulls VX_GUARDED_BY(FLock);
    TFileSender* FFileSender VX_GUARDED_BY(FLock) = nullptr;
    std::vector<TThread*> FThreads VX_GUARDED_BY(FLock);
    TEvent FThreadLeft{false, false}; // auto-reset: a thread left
    std::atomic<bool> FClosing{false};
};
