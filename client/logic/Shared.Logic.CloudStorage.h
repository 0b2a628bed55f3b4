// The logic behind the cloud-storage dialogs: the program's one storage handler, the check of the user's
// storage credentials, and the filling of tree nodes, on the caller's thread or on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/Shared.CloudStorage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

using TEnumerateErrorEvent =
    TDelegate<void(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword, int32_t lStatusCode)>;

class TSCLogic : public TObject {
  public:
    // Enumerations still running at the end are waited for in steps of cWaitStepMs, at most cWaitSteps.
    static constexpr int32_t cWaitStepMs = 100;
    static constexpr int32_t cWaitSteps = 30;

    explicit TSCLogic(std::shared_ptr<ICloudStorageHandler> lHandler = nullptr);
    ~TSCLogic() override;

    // -1 without a handler or with an empty text; else the status of the storage's check (200: accepted).
    int32_t Authorize(const String& lUserName, const String& lPassword);
    // Fills lItem's children on the calling thread; answers the authorisation status (or the listing's
    // refusal, -1 for an answer that is no listing); the children stay as they were unless it is 200.
    int32_t Enumerate(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword);
    // The node counts as being enumerated from the call on, before its thread runs.
    void EnumerateAsync(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword,
                        const TNotifyEvent& lOnStart, const TNotifyEvent& lOnFinish,
                        const TEnumerateErrorEvent& lOnError);
    bool IsEnumerating(const String& lID) const;
    // Listing threads started and not yet ended (also those still waiting to report their start).
    int32_t GetRunningCount() const { return FRunning.load(); }
    static bool IsFolder(const TCloudStorageItem* lItem);
    void SetZRTHostName(const String& lHostName);
    ICloudStorageHandler* GetHandler() const { return FHandler.get(); }

  private:
    friend class TCloudStorageDownloadThread;
    // Enumerate for a node whose id is already in FEnumeratingItems; takes it out at the end.
    int32_t EnumerateListed(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword);
    void RemoveEnumerating(const String& lID);
    std::shared_ptr<ICloudStorageHandler> FHandler;
    std::atomic<int32_t> FRunning{0};
    mutable TCriticalSection FEnumeratingLock;
    std::vector<String> FEnumeratingItems VX_GUARDED_BY(FEnumeratingLock);
    // One enumeration at a time talks to the handler and changes the tree.
    TCriticalSection FEnumerationLock;
};

// The process's logic object, made on first use.
TSCLogic* SCLogic();
// Replaces the process's logic object (tests give it a handler on their own server); null frees it.
void SetSCLogic(std::unique_ptr<TSCLogic> lLogic);

// Fills one node off the main thread and reports start, end and refusals there. Freed when it ends.
class TCloudStorageDownloadThread : public TThread {
  public:
    // lLogic: the logic that fills the node (the process's one when null).
    TCloudStorageDownloadThread(TCloudStorageItem* lSelectedItem, const String& lUsername, const String& lPassword,
                                TSCLogic* lLogic = nullptr);
    void Cancel() { FCancel = true; }

    TNotifyEvent FOnEnumerateItemsStart;
    TNotifyEvent FOnEnumerateItemsFinish;
    TEnumerateErrorEvent FOnEnumerateError;

  protected:
    void Execute() override;

  private:
    std::atomic<bool> FCancel{false};
    TSCLogic* FLogic;
    TCloudStorageItem* FParent;
    String FUsername;
    String FPassword;
};
