#include "client/logic/pipes/HX.HXPipeServer.h"

#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "common/vxLog.h"
#include "platform/win/NamedPipes.h"

void THXPipeDeserializer::Deserialize(TStream& lStream, uintptr_t lPipe) {
    TBytes bytes;
    try {
        bytes.resize(size_t(lStream.GetSize() - lStream.GetPosition()));
        lStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        Clear();
        CheckCommandXml(bytes);
        LoadFromXml(bytes);
        bool taken = false;
        if (FContactDeserializer) taken = FContactDeserializer->Deserialize(GetRoot(), lPipe);
        if (!taken && FContentDeserializer) FContentDeserializer->Deserialize(GetRoot(), lPipe);
    } catch (const std::exception& E) {
        if (bytes.size() > THXPipeServer::cMaxLoggedMessage) bytes.resize(THXPipeServer::cMaxLoggedMessage);
        LogMethodException(this, E, u"Deserialize", bytes);
    }
}

THXPipeServer::THXPipeServer(TComponent* AOwner)
    : TvxPipeServer(AOwner), FDeserializer(std::make_unique<THXPipeDeserializer>()) {
    SetName(u"HXPipeServer");
    SetPipeName(cHXPipeName);
    SetServerID(cHXPipeServerID);
    OnPipeMessage = MakeMethod(this, &THXPipeServer::PipeMessage);
    OnPipeError = MakeMethod(this, &THXPipeServer::PipeError);
}

THXPipeServer::~THXPipeServer() {
    // The base deactivates the server (when asked to) and may still deliver; nothing reaches the reader then.
    OnPipeMessage = {};
    OnPipeError = {};
}

void THXPipeServer::PipeMessage(TObject*, uintptr_t Pipe, TStream& Stream) {
    FDeserializer->Deserialize(Stream, Pipe);
}

void THXPipeServer::PipeError(TObject*, uintptr_t, TPipeContext PipeContext, int32_t ErrorCode) {
    // The pipe layer refuses a process of another user before it can send anything, and ends a connection
    // that announces a message above its size limit before reading it; both refusals are kept.
    if (PipeContext == pcListener && ErrorCode == ERROR_ACCESS_DENIED)
        Guarded(this, u"PipeError", [] { throw EPipeException(u"Refused a pipe client of another user"); });
    if (PipeContext == pcWorker && ErrorCode == ERROR_INVALID_DATA)
        Guarded(this, u"PipeError", [] { throw EPipeException(u"Refused a pipe message above the size limit"); });
}
