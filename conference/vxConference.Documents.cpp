// Documents of the meeting: asking the server for a document share's PDF (1391), its chunks (1390) and the
// server's notices about converting an uploaded file (1393-1396).
#include <cmath>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"

namespace {

// The c constants are command numbers that select a handler; cGetDocument is the one this code
// sends, the others arrive from the server.
constexpr uint16_t cDocumentChunk = 1390;
constexpr uint16_t cGetDocument = 1391;
constexpr uint16_t cConvertBegin = 1393;
constexpr uint16_t cConvertEnd = 1394;
constexpr uint16_t cConvertStep = 1395;
constexpr uint16_t cConvertMessage = 1396;

// The k constants are keys inside a command's payload, so cConvertStep (the command) and
// kConvertStep (its value) are not interchangeable.
constexpr int32_t kShareDN = 2000;
constexpr int32_t kChunkIndex = 4105;
constexpr int32_t kChunkCount = 4106;
constexpr int32_t kChunkBytes = 4107;
constexpr int32_t kConvertStep = 7500;
constexpr int32_t kConvertMessage = 7501;
constexpr int32_t kConvertFailed = 7502;

} // namespace

// Claims only chunks, to store their bytes; HandleDocumentMain sees the same command separately to
// raise the events. The conversion notices get false here because they carry nothing to assemble.
bool TvxConference::HandleDocumentDispatch(const TBytes& lData, uint16_t lCommand) {
    if (lCommand != cDocumentChunk) return false;
    InDocumentChunk(lData);
    return true;
}

bool TvxConference::HandleDocumentMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cDocumentChunk:
        InDocumentChunkSync(lData);
        return true;
    case cConvertBegin:
        InDocumentConvertBeginSync();
        return true;
    case cConvertEnd:
        InDocumentConvertEndSync(lData);
        return true;
    case cConvertStep:
        InDocumentConvertStepSync(lData);
        return true;
    case cConvertMessage:
        InDocumentConvertMessageSync(lData);
        return true;
    default:
        return false;
    }
}

// Returns without the document: the answer comes as chunk commands, which InDocumentChunk
// assembles under the same share DN.
void TvxConference::GetShareDocument(const String& lShareDN) {
    Guarded(this, u"GetShareDocument", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lShareDN);
        OutData(w.ToByteArray(), cGetDocument, tcpData);
    });
}

void TvxConference::InDocumentChunk(const TBytes& lData) {
    Guarded(this, u"InDocumentChunk", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const int32_t index = r.GetInteger(kChunkIndex), count = r.GetInteger(kChunkCount);
        // A first chunk starts the document again, whatever an earlier download left.
        // The engine's receiver spills a large document to a temporary file as it arrives.
        TFileReceiver& chunks = FFiles->FReceiver;
        if (index == 0) chunks.Delete(dn);
        // The index is not handed on, so the bytes are joined in order of arrival.
        chunks.Add(dn, r.GetByteArray(kChunkBytes));
        // A count of 0 cancels the download and drops what was gathered, this chunk included.
        // Otherwise the last chunk is the one whose index is count - 1: with count 5, index 4
        // opens the document.
        if (count == 0)
            chunks.Delete(dn);
        else if (count == index + 1)
            FShares->AddDocument(dn, chunks.Get(dn));
    });
}

// Works from the chunk's numbers alone and never looks at the assembled data, so the end event
// also comes for a document that could not be opened.
void TvxConference::InDocumentChunkSync(const TBytes& lData) {
    Guarded(this, u"InDocumentChunkSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const int32_t index = r.GetInteger(kChunkIndex), count = r.GetInteger(kChunkCount);
        // With count 5, indexes 0 to 3 report 0, 20, 40 and 60 percent, and index 4 raises the end
        // event instead of 100. A cancelling chunk (count 0) raises nothing, and the count > 0
        // test also keeps the division from a zero divisor.
        if (count == index + 1) {
            if (OnDocumentDownloadEnd) OnDocumentDownloadEnd(this, dn);
        } else if (count > 0 && OnDocumentDownloadProgress) {
            bool abort = false;
            OnDocumentDownloadProgress(this, dn, int32_t(std::nearbyint(double(index) / count * 100)), abort);
        }
    });
}

void TvxConference::InDocumentConvertBeginSync() {
    Guarded(this, u"InDocumentConvertBeginSync", [&] {
        if (OnDocumentConvertBegin) OnDocumentConvertBegin(this);
    });
}

void TvxConference::InDocumentConvertEndSync(const TBytes& lData) {
    Guarded(this, u"InDocumentConvertEndSync", [&] {
        // The flag means failure: true tells the handler that the conversion did not succeed.
        if (OnDocumentConvertEnd)
            OnDocumentConvertEnd(this, TvxExtensibleStringGetter(lData).GetBoolean(kConvertFailed));
    });
}

void TvxConference::InDocumentConvertStepSync(const TBytes& lData) {
    Guarded(this, u"InDocumentConvertStepSync", [&] {
        // The step travels as the enum's number, dsOptimize as 1, so renumbering TDocumentStep
        // would change what the server's notices mean.
        if (OnDocumentConvertStep)
            OnDocumentConvertStep(this, TDocumentStep(TvxExtensibleStringGetter(lData).GetInteger(kConvertStep)));
    });
}

void TvxConference::InDocumentConvertMessageSync(const TBytes& lData) {
    Guarded(this, u"InDocumentConvertMessageSync", [&] {
        if (OnDocumentConvertMessage)
            OnDocumentConvertMessage(this, TvxExtensibleStringGetter(lData).GetUnicodeString(kConvertMessage));
    });
}
