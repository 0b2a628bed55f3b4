// Turns the share-content clients' messages into the controller's two ways of sharing from the storage.
#pragma once

#include <vector>

#include "client/logic/pipes/Shared.ContentServer.h"

using TShareDocumentCallback = TDelegate<bool(const String& lId, const String& lName)>;
using TShareFilesCallback = TDelegate<bool(const std::vector<String>& lIds, const std::vector<String>& lNames,
                                           const std::vector<int64_t>& lSizes)>;

class TContents : public TObject {
  public:
    // Installs itself as lServer's callback; lServer must be freed first (or not deliver after this is freed).
    explicit TContents(TContentServer* lServer);
    ~TContents() override;

    TShareDocumentCallback FOnShareDocumentCallback;
    TShareFilesCallback FOnShareFilesCallback;

  private:
    void ContentsCallback(TLaunchSCKind lKind, const std::vector<String>& lIds, const std::vector<String>& lNames,
                          const std::vector<int64_t>& lSizes);
    TContentServer* FServer;
};
