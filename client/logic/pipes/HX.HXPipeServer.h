// The conference client's pipe server "vxHXPipe" (server id 2): every message it receives goes to the
// contact reader and, when that does not take it, to the content reader.
#pragma once

#include <memory>

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxCommonPipes.h"

class TContactDeserializer;
class TContentDeserializer;

class THXPipeDeserializer : public TvxDeserializer {
  public:
    // A message that does not load is logged with (the start of) its bytes and dropped.
    void Deserialize(TStream& lStream, uintptr_t lPipe);

    TContactDeserializer* FContactDeserializer = nullptr; // not owned
    TContentDeserializer* FContentDeserializer = nullptr; // not owned
};

class THXPipeServer : public TvxPipeServer {
  public:
    // The most bytes of a refused message kept in the log entry.
    static constexpr size_t cMaxLoggedMessage = 4096;

    explicit THXPipeServer(TComponent* AOwner);
    ~THXPipeServer() override;
    void SetContactDeserializer(TContactDeserializer* Value) { FDeserializer->FContactDeserializer = Value; }
    void SetContentDeserializer(TContentDeserializer* Value) { FDeserializer->FContentDeserializer = Value; }

  private:
    void PipeMessage(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    void PipeError(TObject* Sender, uintptr_t Pipe, TPipeContext PipeContext, int32_t ErrorCode);
    std::unique_ptr<THXPipeDeserializer> FDeserializer;
};
