// The status window of a document being converted for sharing.
#pragma once

#include "common/vxConferenceTypes.h"

class IViewShareDocumentStatus {
  public:
    virtual void ShowStatus() = 0;
    // Activates the main window and closes.
    virtual void CloseStatus() = 0;
    // The first step shows "Converting document...".
    virtual void UpdateStatus(TDocumentStep lStep) = 0;

  protected:
    virtual ~IViewShareDocumentStatus() = default;
};
