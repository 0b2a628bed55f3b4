// The documents that the server hands out: the engine's events of a document's download and of the server's
// conversion of an uploaded file, and the assembly of a document's chunks.
#pragma once

#include <map>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"

using TDocumentConvertEndEvent = TDelegate<void(TObject* Sender, bool lFailed)>;
using TDocumentConvertStepEvent = TDelegate<void(TObject* Sender, TDocumentStep lStep)>;
using TDocumentConvertMessageEvent = TDelegate<void(TObject* Sender, const String& lMessage)>;
using TDocumentDownloadProgressEvent =
    TDelegate<void(TObject* Sender, const String& lShareDN, int32_t lPercent, bool& lAbort)>;
using TDocumentDownloadEndEvent = TDelegate<void(TObject* Sender, const String& lShareDN)>;

// The chunks of the documents being downloaded, by share DN. Used only by the data session's dispatch thread.
class TDocumentChunks : public TObject {
  public:
    // Appends to the DN's bytes (made when absent).
    void Add(const String& lDN, const TBytes& lData);
    // Forgets the DN's bytes.
    void Delete(const String& lDN);
    // The DN's whole bytes, which are forgotten; empty when there are none.
    TBytes Get(const String& lDN);
    bool Exists(const String& lDN) const { return FDocuments.count(lDN) != 0; }

  private:
    std::map<String, TBytes> FDocuments;
};
