// The engine's records and event types of room-system calls, the server's proxy reports and recording,
// downloads, and the service information that the server pushes.
#pragma once

#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

struct TTermsOfService {
    String Content;
    String Version;
};

using TProxyStatusEvent =
    TDelegate<void(TObject* Sender, const String& lDN, int32_t lStatusCode, const String& lAddress)>;
// Raised on the data session's dispatch thread: a handler must not touch the user interface.
using TProxyDebugInfoEvent = TDelegate<void(TObject* Sender, const std::vector<String>& lMessages)>;
using TSSRecordingErrorEvent = TDelegate<void(TObject* Sender, const String& lMessage, bool lStopRecording)>;
using TSSRecordingStateEvent = TDelegate<void(TObject* Sender, TRecordingState lRecordingState, int32_t lRecordedTime)>;
using TDownloadFileInfoEvent =
    TDelegate<void(TObject* Sender, const String& lFilename, TDateTime lDateTime, int32_t lSize, int32_t lVersion)>;
using TDownloadFileEvent = TDelegate<void(TObject* Sender, const String& lFilename, const TBytes& lFileData)>;
