/*
 * Checks the storage credentials and replaces a tree node's children with the listing it gets, on
 * the caller's thread or through a worker. Both ways put the node's id into FEnumeratingItems and
 * then meet in EnumerateListed, which works on one node at a time and takes the id out again. A
 * worker is also counted in FRunning until its last callback has returned. The destructor waits on
 * both, so each added id and each increment needs its counterpart on every path.
 */
#include "client/logic/Shared.Logic.CloudStorage.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/logic/Shared.ContentStorage.h"
#include "common/vxLog.h"

namespace {

std::unique_ptr<TSCLogic>& LogicSlot() {
    static std::unique_ptr<TSCLogic> logic;
    return logic;
}

} // namespace

TSCLogic* SCLogic() {
    auto& slot = LogicSlot();
    // Also fills the slot again after SetSCLogic was given null.
    if (!slot) slot = std::make_unique<TSCLogic>();
    return slot.get();
}

void SetSCLogic(std::unique_ptr<TSCLogic> lLogic) {
    // The assignment destroys the former object, so pointers that SCLogic gave out for it end
    // here, and its destructor may wait up to 30 * 100 ms = 3 seconds.
    LogicSlot() = std::move(lLogic);
}

TSCLogic::TSCLogic(std::shared_ptr<ICloudStorageHandler> lHandler)
    : FHandler(lHandler ? std::move(lHandler) : std::make_shared<TCSHandler>()) {}

TSCLogic::~TSCLogic() {
    for (int32_t step = 0; step < cWaitSteps; ++step) {
        {
            TLockGuard g(FEnumeratingLock);
            // Both tests are needed: a call on the caller's own thread shows only in the list, and
            // a worker still reporting its end shows only in the count.
            if (FEnumeratingItems.empty() && FRunning == 0) break;
        }
        // Slept outside the lock, which RemoveEnumerating needs in order to empty the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(cWaitStepMs));
    }
}

int32_t TSCLogic::Authorize(const String& lUserName, const String& lPassword) {
    return Guarded(this, u"Authorize", -1, [&] {
        if (!FHandler || lUserName.empty() || lPassword.empty()) return -1;
        return FHandler->Authorize(lUserName, lPassword);
    });
}

int32_t TSCLogic::Enumerate(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword) {
    return Guarded(this, u"Enumerate", -1, [&] {
        if (!lItem || !FHandler) return -1;
        {
            TLockGuard g(FEnumeratingLock);
            FEnumeratingItems.push_back(lItem->FId);
        }
        return EnumerateListed(lItem, lUsername, lPassword);
    });
}

void TSCLogic::RemoveEnumerating(const String& lID) {
    TLockGuard g(FEnumeratingLock);
    auto it = std::find(FEnumeratingItems.begin(), FEnumeratingItems.end(), lID);
    // Takes out one entry only. A node being listed twice has its id in the list twice and counts
    // as being enumerated until both have ended.
    if (it != FEnumeratingItems.end()) FEnumeratingItems.erase(it);
}

int32_t TSCLogic::EnumerateListed(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword) {
    const String id = lItem ? lItem->FId : String();
    return Guarded(this, u"Enumerate", -1, [&] {
        // Removes the id on every way out, exceptions included. Declared before the lock and the
        // credentials, it is destroyed after them, so the node counts as being enumerated until
        // its new children are in place.
        struct TListed {
            TSCLogic& Logic;
            const String& Id;
            ~TListed() { Logic.RemoveEnumerating(Id); }
        } listed{*this, id};
        if (!lItem || !FHandler) return -1;
        // The listing's requests carry its own credentials, whatever another thread checks meanwhile; one
        // enumeration at a time checks and lists.
        TStorageCredentialsScope credentials({{}, lUsername, lPassword});
        TLockGuard g(FEnumerationLock);
        int32_t status = Authorize(lUsername, lPassword);
        if (status == 200) {
            const String path = lItem->GetFullyQualifiedPath(false);
            TCloudStorageItems items;
            if (FHandler->Enumerate(path, lItem, items)) {
                lItem->ClearChildren();
                for (auto& item : items)
                    lItem->AddChild(std::move(item));
            } else {
                status = FHandler->GetLastError();
                // A failed listing can leave 200 or 0 as the last error. Passed on as it is, 200
                // would make Execute report a finished listing.
                if (status == 200 || status == 0) status = -1;
            }
        }
        return status;
    });
}

void TSCLogic::EnumerateAsync(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword,
                              const TNotifyEvent& lOnStart, const TNotifyEvent& lOnFinish,
                              const TEnumerateErrorEvent& lOnError) {
    Guarded(this, u"EnumerateAsync", [&] {
        auto* t = new TCloudStorageDownloadThread(lItem, lUsername, lPassword, this);
        t->FOnEnumerateItemsStart = lOnStart;
        t->FOnEnumerateItemsFinish = lOnFinish;
        t->FOnEnumerateError = lOnError;
        t->SetFreeOnTerminate(true);
        // Listed at once: a window asking whether the node is being listed before the thread has begun
        // (after another listing's end, say) must not be told it is not.
        const String id = lItem ? lItem->FId : String();
        {
            TLockGuard g(FEnumeratingLock);
            FEnumeratingItems.push_back(id);
        }
        // Counted before Start, because the thread takes itself off the count and may end before
        // Start returns.
        ++FRunning;
        try {
            t->Start();
        } catch (...) {
            // Execute did not run, so its own clean-up will not undo the count and the listed id.
            --FRunning;
            RemoveEnumerating(id);
            throw;
        }
    });
}

bool TSCLogic::IsEnumerating(const String& lID) const {
    TLockGuard g(FEnumeratingLock);
    return std::find(FEnumeratingItems.begin(), FEnumeratingItems.end(), lID) != FEnumeratingItems.end();
}

bool TSCLogic::IsFolder(const TCloudStorageItem* lItem) {
    if (!lItem) return false;
    switch (lItem->FKind) {
    case ikRoot:
    case ikMyFolder:
    case ikMeetingsFolder:
    case ikMeetingFolder:
    case ikMyFiles:
    case ikFolder:
        return true;
    default:
        return false;
    }
}

void TSCLogic::SetZRTHostName(const String& lHostName) {
    if (FHandler) FHandler->SetZRTHostName(lHostName);
}

TCloudStorageDownloadThread::TCloudStorageDownloadThread(TCloudStorageItem* lSelectedItem, const String& lUsername,
                                                         const String& lPassword, TSCLogic* lLogic)
    : FLogic(lLogic ? lLogic : SCLogic()), FParent(lSelectedItem), FUsername(lUsername), FPassword(lPassword) {}

void TCloudStorageDownloadThread::Execute() {
    // Declared first, so the count drops after the last callback, also on the early return for a
    // cancelled thread.
    struct TEnd {
        TSCLogic& Logic;
        ~TEnd() { --Logic.FRunning; }
    } end{*FLogic};
    NameThreadForDebugging(u"Storage listing");
    if (FOnEnumerateItemsStart) Synchronize([&] { FOnEnumerateItemsStart(FParent); });
    const int32_t status = FLogic->EnumerateListed(FParent, FUsername, FPassword);
    // Cancelling does not interrupt a listing: the node may already have its new children, and
    // only the closing report is dropped.
    if (FCancel) return;
    if (status != 200) {
        Terminate();
        if (FOnEnumerateError) Synchronize([&] { FOnEnumerateError(FParent, FUsername, FPassword, status); });
    } else if (FOnEnumerateItemsFinish) {
        Synchronize([&] { FOnEnumerateItemsFinish(FParent); });
    }
}
