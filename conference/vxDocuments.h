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
