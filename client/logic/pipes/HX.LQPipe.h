// The conference client's session on the contact-list program's pipe "vxLQPipe": it reports each meeting
// it opens (with the main window's handle) and closes. Whatever arrives on this pipe is dropped.
#pragma once

#include "client/logic/pipes/Shared.XMLSession.h"

// What the controller knows now: the meeting's DN (empty: none), whether it has its main view, and that
// view's window handle.
using TLQConferenceInfoEvent = TDelegate<void(String& lDN, bool& lHasMainView, uint64_t& lMainWindowHandle)>;

class TLQMessages : public TvxPipeXmlSession {
  public:
    TLQMessages();
    ~TLQMessages() override;
    void SendConferenceOpen();
    void SendConferenceClose();

    TLQConferenceInfoEvent FOnConferenceInfo;

  private:
    void OnSessionPipesCreate(TvxPipeClient* Sender);
    void PipeMessage(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    void ServerAlive(TObject* Sender, bool lActive, uint32_t lServerID);
    void Info(String& lDN, bool& lHasMainView, uint64_t& lHandle);
};
