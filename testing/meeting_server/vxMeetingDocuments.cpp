/*
 * Collects a document from its owner chunk by chunk, checks that it is a PDF and sends it in
 * chunks of its own size to those who ask. One table, shared by the handlers, holds per share the
 * growing upload, the accepted PDF and the connections still waiting. An entry comes from a
 * document share's announcement (1300) or from the first chunk for an unknown DN; in the second
 * case the share is announced once its file is accepted. The last chunk triggers Convert, which
 * reports to the uploader and serves the waiting. The handlers for 1300 and 1301 wrap those
 * registered earlier, so AddMeetingDocuments has to run after them.
 */
#include "testing/meeting_server/vxMeetingDocuments.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr uint16_t cDocumentChunk = 1390;
constexpr uint16_t cGetDocument = 1391;
constexpr uint16_t cConvertBegin = 1393;
constexpr uint16_t cConvertEnd = 1394;
constexpr uint16_t cConvertStep = 1395;
constexpr uint16_t cConvertMessage = 1396;

constexpr int32_t cShareDN = 2000;
constexpr int32_t cShareType = 2002;
constexpr int32_t cShareOwner = 2006;
constexpr int32_t cShareCN = 2001;
constexpr int32_t cShareFilename = 2008;
constexpr int32_t cSharePage = 2010;
constexpr int32_t cShareStep = 2011;
constexpr int32_t cFileName = 4100;
constexpr int32_t cUploadShareCN = 4111;
constexpr int32_t cChunkIndex = 4105;
constexpr int32_t cChunkCount = 4106;
constexpr int32_t cChunkBytes = 4107;
// Names the document in a chunk that is uploaded; chunks that are handed out carry the DN under
// 2000 instead.
constexpr int32_t cFileDN = 4110;
constexpr int32_t cConvertStepKey = 7500;
constexpr int32_t cConvertMessageKey = 7501;
constexpr int32_t cConvertFailed = 7502;

// The size of chunks sent out. Uploaded chunks may have another size, since their bytes are simply
// joined.
constexpr size_t cChunkSize = 32768;
// An upload beyond this is refused rather than held.
constexpr size_t cMaxDocumentBytes = 64u << 20;

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// Upload and Pdf are separate so that a new upload, even one that is refused or abandoned, leaves
// the last accepted PDF available until another replaces it.
struct TDocument {
    String Owner;
    TBytes Upload;               // the chunks so far
    TBytes Pdf;                  // empty until an upload was accepted
    std::vector<int> WaitingFor; // connections that asked before there was a document
    // Made by an upload for a share nobody announced: the share goes to everybody once the file is in.
    bool Announce = false;
};
// Per meeting (by its configured DN), per share DN; guarded by the stage's lock like the meetings.
using TDocuments = std::map<String, std::map<String, TDocument>>;

TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

void SendDocument(TState& s, int lConnection, const String& lDN, const TBytes& lPdf) VX_NO_THREAD_SAFETY_ANALYSIS {
    // Rounds up: 70000 bytes make (70000 + 32767) / 32768 = 3 chunks, of 32768, 32768 and 4464
    // bytes. An empty document would make none, so callers send only one that has content.
    const int32_t count = int32_t((lPdf.size() + cChunkSize - 1) / cChunkSize);
    for (int32_t i = 0; i < count; ++i) {
        const size_t from = size_t(i) * cChunkSize, n = std::min(cChunkSize, lPdf.size() - from);
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cShareDN, lDN);
        w.SetByteArray(cChunkBytes, lPdf.data() + from, int32_t(n));
        w.SetInteger(cChunkIndex, i);
        w.SetInteger(cChunkCount, count);
        s.SendTo(lConnection, cDocumentChunk, w.ToByteArray());
    }
}

// The key decides which of the last two parameters is used and with what type; with key 0 the
// message has no content, as for cConvertBegin.
void Notify(TState& s, int lConnection, uint16_t lCommand, int32_t lKey = 0, int32_t lValue = 0,
            const String& lText = String()) VX_NO_THREAD_SAFETY_ANALYSIS {
    TvxExtensibleStringSetter w;
    if (lKey == cConvertFailed) w.SetBoolean(lKey, lValue != 0);
    if (lKey == cConvertStepKey) w.SetInteger(lKey, lValue);
    if (lKey == cConvertMessageKey) w.SetUnicodeString(lKey, lText);
    s.SendTo(lConnection, lCommand, w.ToByteArray());
}

// Looks at the first five bytes and nothing more; the size is tested first so that a shorter file
// is not read past its end.
bool IsPdf(const TBytes& lData) {
    static const char cHeader[] = "%PDF-";
    return lData.size() >= 5 && std::memcmp(lData.data(), cHeader, 5) == 0;
}

// The whole upload is in: "converted" (a PDF is kept as it is) and handed to those who wait for it.
void Convert(TState& s, int lConnection, const String& lDN, TDocument& d) VX_NO_THREAD_SAFETY_ANALYSIS {
    Notify(s, lConnection, cConvertBegin);
    Notify(s, lConnection, cConvertStep, cConvertStepKey, dsConvert);
    // Takes the bytes out of the entry whatever the outcome, so the next upload starts empty. The
    // clear is needed because a moved-from container need not be empty.
    TBytes upload = std::move(d.Upload);
    d.Upload.clear();
    if (!IsPdf(upload)) {
        Notify(s, lConnection, cConvertMessage, cConvertMessageKey, 0, u"The file is not a PDF document.");
        Notify(s, lConnection, cConvertEnd, cConvertFailed, 1);
        // Those who wait stay on the list and are served if a later upload is accepted.
        return;
    }
    Notify(s, lConnection, cConvertStep, cConvertStepKey, dsOptimize);
    d.Pdf = std::move(upload);
    Notify(s, lConnection, cConvertEnd, cConvertFailed, 0);
    for (const int waiting : d.WaitingFor)
        SendDocument(s, waiting, lDN, d.Pdf);
    // Each waiting request is answered once; whoever wants a later version has to ask again.
    d.WaitingFor.clear();
}

} // namespace

void AddMeetingDocuments(TvxMeetingState& lState) {
    const auto documents = std::make_shared<TDocuments>();

    // A document share's owner is the one who may upload its file.
    const TState::THandler added = lState.Handler(1300);
    lState.AddHandler(1300, [added, documents](TState& s, int lConnection, TParticipant* lFrom,
                                               const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        // The sender must name itself as owner and the share must be a document. Announce stays
        // false here, as this share is being announced already, and a repeated announcement keeps
        // the entry with its PDF.
        if (m && r.GetUnicodeString(cShareOwner) == lFrom->DN && r.GetInteger(cShareType) == int32_t(shDocument))
            (*documents)[m->Config.DN].try_emplace(r.GetUnicodeString(cShareDN), TDocument{lFrom->DN, {}, {}, {}});
        return added ? added(s, lConnection, lFrom, r) : true;
    });
    const TState::THandler stopped = lState.Handler(1301);
    lState.AddHandler(1301, [stopped, documents](TState& s, int lConnection, TParticipant* lFrom,
                                                 const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        if (TMeeting* m = EnteredMeeting(s, lFrom)) {
            auto& shares = (*documents)[m->Config.DN];
            const auto it = shares.find(r.GetUnicodeString(cShareDN));
            // Drops the PDF, a partial upload and the waiting list together, on the owner's stop
            // alone.
            if (it != shares.end() && it->second.Owner == lFrom->DN) shares.erase(it);
        }
        return stopped ? stopped(s, lConnection, lFrom, r) : true;
    });

    lState.AddHandler(cDocumentChunk, [documents](TState& s, int lConnection, TParticipant* lFrom,
                                                  const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        auto& shares = (*documents)[m->Config.DN];
        const String dn = r.GetUnicodeString(cFileDN);
        // A client's document upload of a new DN starts a document share of its own, as the service does.
        if (r.GetInteger(cChunkIndex) == 0 && !shares.count(dn))
            shares.try_emplace(dn, TDocument{lFrom->DN, {}, {}, {}, true});
        const auto it = shares.find(dn);
        if (it == shares.end() || it->second.Owner != lFrom->DN) return true; // not this participant's document
        TDocument& d = it->second;
        const int32_t index = r.GetInteger(cChunkIndex), count = r.GetInteger(cChunkCount);
        // A first chunk restarts the upload and discards what an unfinished one left behind.
        if (index == 0) d.Upload.clear();
        // A count of 0 abandons the upload without any message to the uploader.
        if (count == 0) {
            d.Upload.clear();
            return true;
        }
        const TBytes bytes = r.GetByteArray(cChunkBytes);
        // Tested before the bytes are added, so the buffer never grows past the limit: exactly
        // 67108864 bytes still pass, one more is refused.
        if (d.Upload.size() + bytes.size() > cMaxDocumentBytes) {
            d.Upload.clear();
            Notify(s, lConnection, cConvertMessage, cConvertMessageKey, 0, u"The file is too large.");
            Notify(s, lConnection, cConvertEnd, cConvertFailed, 1);
            return true;
        }
        d.Upload.insert(d.Upload.end(), bytes.begin(), bytes.end());
        // Indexes start at 0, so of 3 chunks the one with index 2 is the last.
        if (count == index + 1) {
            Convert(s, lConnection, dn, d);
            // After a refused file Announce stays set, and the first accepted one announces the
            // share; further uploads to the same DN do not announce it again.
            if (d.Announce && !d.Pdf.empty()) {
                d.Announce = false;
                TvxExtensibleStringSetter w;
                w.SetUnicodeString(cShareDN, dn);
                // This name and the file name below are read from the last chunk, the message
                // being handled now.
                w.SetUnicodeString(cShareCN, r.GetUnicodeString(cUploadShareCN));
                w.SetInteger(cShareType, int32_t(shDocument));
                w.SetUnicodeString(cShareOwner, d.Owner);
                w.SetUnicodeString(cShareFilename, r.GetUnicodeString(cFileName));
                w.SetInteger(cSharePage, 1);
                w.SetInteger(cShareStep, 1);
                s.Broadcast(*m, 1300, w.ToByteArray());
            }
        }
        return true;
    });

    lState.AddHandler(cGetDocument, [documents](TState& s, int lConnection, TParticipant* lFrom,
                                                const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        auto& shares = (*documents)[m->Config.DN];
        const String dn = r.GetUnicodeString(cShareDN);
        const auto it = shares.find(dn);
        // A request for an unknown share gets no answer and is not remembered.
        if (it == shares.end()) return true;
        if (!it->second.Pdf.empty())
            SendDocument(s, lConnection, dn, it->second.Pdf);
        else
            it->second.WaitingFor.push_back(lConnection);
        return true;
    });

    // The waiting lists hold bare connection numbers, so a closed one must leave every list, or
    // Convert would later send the document to it.
    lState.AddCloseHandler([documents](TState&, int lConnection) {
        for (auto& [meeting, shares] : *documents)
            for (auto& [dn, d] : shares)
                d.WaitingFor.erase(std::remove(d.WaitingFor.begin(), d.WaitingFor.end(), lConnection),
                                   d.WaitingFor.end());
    });
}
