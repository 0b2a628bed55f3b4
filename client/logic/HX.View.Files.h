// The files panel: files handed out in the meeting.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class IViewFiles {
  public:
    virtual void UpdateControls() = 0;
    virtual void Add(const String& lFileDN, const String& lFileName) = 0;
    virtual void Delete(const String& lFileDN) = 0;
    // The file's name with its path.
    virtual void GetFilename(const String& lFileDN, String& lFileName) = 0;
    // The names of the files already shared; the caller owns the list.
    virtual std::unique_ptr<TStringList> GetDstSharedFiles() = 0;

  protected:
    virtual ~IViewFiles() = default;
};
