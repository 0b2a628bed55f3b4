// Messages of the share-content clients on the conference client's pipe: their arrival and departure, and
// documents and files to share.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "platform/rtl/Delegates.h"

class TvxPipeServer;
class TContentServer;

// `SetShareDocument` is reported as lscDocument and `SetFiles` as lscFiles.
enum TLaunchSCKind : uint8_t { lscStandAlone, lscDocument, lscFiles };

using TContentsCallback = TDelegate<void(TLaunchSCKind lKind, const std::vector<String>& lIds,
                                         const std::vector<String>& lNames, const std::vector<int64_t>& lSizes)>;

// Holds a plain reference to the server that owns it through a unique_ptr, so it must not be used
// after that server is gone.
class TContentDeserializer : public TObject {
  public:
    explicit TContentDeserializer(TContentServer& lServer) : FServer(lServer) {}
    bool Deserialize(const TvxXmlElement* lNode, uintptr_t lPipe);

  private:
    void DeserializeSetShareContents(const TvxXmlElement& lNode, TLaunchSCKind lKind);
    TContentServer& FServer;
};

class TContentServer : public TObject {
  public:
    explicit TContentServer(TvxPipeServer* lServer);
    ~TContentServer() override;
    TContentDeserializer* GetDeserializer() const { return FDeserializer.get(); }
    // This is the live list, not a snapshot: a later connect or disconnect message changes it and
    // can invalidate iterators.
    const std::vector<uintptr_t>& GetConnectedSCInstances() const { return FConnectedSCInstances; }
    TvxPipeServer* GetServer() const { return FServer; }

    // The three vectors run in parallel, one index per item. They are locals of
    // DeserializeSetShareContents, so a handler that needs them after it returns must copy them.
    TContentsCallback FOnContentsCallback;

  private:
    friend class TContentDeserializer;
    void ChangeConnectedStateWithSC(bool lConnected, uintptr_t lPipe);

    TvxPipeServer* FServer; // not owned
    TvxSerializer FSerializer{true};
    TvxAttributeList FAttributes;
    TvxParamList FParams;
    std::unique_ptr<TContentDeserializer> FDeserializer;
    std::vector<uintptr_t> FConnectedSCInstances;
};
