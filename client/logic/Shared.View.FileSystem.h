// The file chooser.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

class IViewFileSystem {
  public:
    virtual void Initialize() = 0;
    // lParent: the host control the view fills.
    virtual void SetViewParent(TObject* lParent) = 0;
    virtual void MoveToDesktop() = 0;
    virtual void RefreshEntries() = 0;
    // Destroys the window.
    virtual void Free() = 0;
    // The full path of the entry selected last; empty for none.
    virtual void GetSelectedItem(String& lPath) = 0;
    // The full paths of every entry directly inside the selected folder; none without a selected folder.
    virtual void GetSelectedFolderFiles(std::vector<String>& lPaths) = 0;
    // The selected folder; else the folder of the selected entry; else the desktop folder.
    virtual void GetCurrentFolder(String& lPath) = 0;

  protected:
    virtual ~IViewFileSystem() = default;
};
