// The open remote-file-access windows, one per file-access exchange with another participant (a files DN),
// and the routing of the engine's file-list and transfer-progress events to the right one. Main thread; the
// lock is held around every use of the dictionary, view calls included.
#pragma once

#include <map>

#include "platform/rtl/Threads.h"

class IViewFactory;
class IViewRemoteFileAccess;

class TRemoteFileAccesses : public TObject {
  public:
    // Windows come from the factory (the controller's when none is given); the window system frees them.
    explicit TRemoteFileAccesses(IViewFactory* lViewFactory = nullptr);
    ~TRemoteFileAccesses() override;
    TRemoteFileAccesses(const TRemoteFileAccesses&) = delete;
    TRemoteFileAccesses& operator=(const TRemoteFileAccesses&) = delete;

    void SetViewFactory(IViewFactory* lViewFactory) { FViewFactory = lViewFactory; }
    // True for a new files DN (also when no window came); the window, new or open, is shown.
    bool Add(const String& lDN, const String& lUserDN) VX_EXCLUDES(FLock);
    bool Delete(const String& lDN) VX_EXCLUDES(FLock);
    void DeleteAll() VX_EXCLUDES(FLock);
    void Close(const String& lDN) VX_EXCLUDES(FLock);
    // The files DN of the first window open with that participant; empty when none.
    String GetFilesDN(const String& lUserDN) VX_EXCLUDES(FLock);
    void NotifyCopyable(const String& lDN, bool lCanCopy) VX_EXCLUDES(FLock);
    void BeginList(const String& lDN, const String& lDesktopPath) VX_EXCLUDES(FLock);
    void AddList(const String& lDN, const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime)
        VX_EXCLUDES(FLock);
    void EndList(const String& lDN) VX_EXCLUDES(FLock);
    void UpdateProgress(const String& lDN, const String& lPath, const String& lName, int32_t lPercent, bool& lAbort)
        VX_EXCLUDES(FLock);
    void EndProgress(const String& lDN) VX_EXCLUDES(FLock);

  private:
    IViewRemoteFileAccess* Find(const String& lDN) VX_REQUIRES(FLock);

    IViewFactory* FViewFactory;
    TCriticalSection FLock;
    std::map<String, IViewRemoteFileAccess*> FRemoteFileAccesses VX_GUARDED_BY(FLock);
};
