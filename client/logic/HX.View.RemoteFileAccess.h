// The remote file access window: another participant's files.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// Feeds a window with a file listing, entry by entry between BeginList and EndList, and with
// upload progress.
class IViewRemoteFileAccess {
  public:
    virtual void Show() = 0;
    virtual void Close() = 0;
    // The size has 64 bits, so a file above 2147483647 bytes still fits.
    virtual void AddList(const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime) = 0;
    virtual void BeginList(const String& lDesktopPath) = 0;
    virtual void EndList() = 0;
    // lAbort is a reference, through which the window can answer the caller.
    virtual void ConferenceFileUploadProgress(const String& lDN, const String& lPath, const String& lName,
                                              int32_t lPercent, bool& lAbort) = 0;
    virtual void EndProgress(const String& lDN) = 0;
    virtual String GetUserDN() = 0;
    virtual void NotifyCopyable(bool lCanCopy) = 0;

  protected:
    virtual ~IViewRemoteFileAccess() = default;
};
