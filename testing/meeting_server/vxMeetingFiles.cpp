/*
 * Relays files within a meeting in two ways. A shared file is collected chunk by chunk in a map
 * kept per meeting, can be downloaded only once its last chunk has arrived, and stays in memory
 * until its owner or a host removes it. A transfer between two participants is not kept at all:
 * each message is passed straight on to the one participant it names. Both ways begin by checking
 * that the sender has entered a meeting; a message from anyone else is dropped, though its handler
 * still returns true.
 */
#include "testing/meeting_server/vxMeetingFiles.h"

#include <map>
#include <memory>

#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cChunkSize = 32768;
constexpr int64_t cMaxFileSize = 15000000;
// Rounded up so that a part-filled last chunk counts: (15000000 + 32767) / 32768 gives 458, as 457
// full chunks hold only 14974976 bytes.
constexpr int32_t cMaxChunks = int32_t((cMaxFileSize + cChunkSize - 1) / cChunkSize);

enum : int32_t {
    cKeyTargetDN = 4001,
    cKeySenderDN = 4004,
    cKeyName = 4100,
    cKeyChunkIndex = 4105,
    cKeyChunkCount = 4106,
    cKeyChunk = 4107,
    cKeyStoreFile = 4108,
    cKeyFileDN = 4110,
    cKeyShareCN = 4111,
};

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;

// Created by chunk 0 of an upload and filled in order until Next reaches Count; from then on
// Announced is set and the contents no longer change.
struct TSharedFile {
    String Owner;
    String Name, CN;
    bool Store = false;
    TBytes Bytes;
    // Fixed by the first chunk; a later chunk that states another count ends the upload.
    int32_t Count = 0;
    int32_t Next = 0;       // the chunk index expected next
    bool Announced = false; // whole, and told to everyone
};
// Per meeting (by its configured DN), per file DN; guarded by the stage's lock like the meetings.
using TFileState = std::map<String, std::map<String, TSharedFile>>;

// Null for a null sender or one who has not entered, for instance one still waiting. The handlers
// test this result before they touch lFrom, so a non-null meeting also means a usable sender.
TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

// Cuts at the last separator of either kind, so both "docs/a.txt" and "docs\a.txt" become "a.txt";
// a name without one is kept whole.
String PlainName(const String& lName) {
    const size_t slash = lName.find_last_of(u"/\\");
    return slash == String::npos ? lName : lName.substr(slash + 1);
}

TBytes Chunk(const String& lDN, const TBytes& lBytes, int32_t lIndex, int32_t lCount) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyFileDN, lDN);
    w.SetByteArray(cKeyChunk, lBytes);
    w.SetInteger(cKeyChunkIndex, lIndex);
    w.SetInteger(cKeyChunkCount, lCount);
    return w.ToByteArray();
}

// An upload chunk: a new upload starts at index 0; chunks out of order, over the limit or of another
// participant's file end the upload.
void Upload(TState& s, TMeeting& m, TParticipant& lFrom, const TvxExtensibleStringGetter& r,
            std::map<String, TSharedFile>& lFiles) VX_NO_THREAD_SAFETY_ANALYSIS {
    const String dn = r.GetUnicodeString(cKeyFileDN);
    const int32_t index = r.GetInteger(cKeyChunkIndex);
    const int32_t count = r.GetInteger(cKeyChunkCount);
    auto it = lFiles.find(dn);
    // Holds for the owner too: to replace a shared file it must first be removed with 1373, or be
    // sent under another DN.
    if (it != lFiles.end() && it->second.Announced) return; // a file once shared stays as it is
    // Only an unknown DN starts an upload. A second chunk 0 for an unfinished one falls through to
    // the check below, where index 0 no longer matches Next, and so ends that upload.
    if (index == 0 && count > 0 && count <= cMaxChunks && it == lFiles.end())
        it = lFiles.emplace(dn, TSharedFile{lFrom.DN, {}, {}, false, {}, count, 0, false}).first;
    if (it == lFiles.end()) return;
    TSharedFile& f = it->second;
    const TBytes bytes = r.GetByteArray(cKeyChunk);
    // The sum is taken in 64 bits and before anything is appended, so Bytes never grows past the
    // limit, whatever size the chunks have.
    if (f.Owner != lFrom.DN || count != f.Count || index != f.Next ||
        int64_t(f.Bytes.size()) + int64_t(bytes.size()) > cMaxFileSize) {
        lFiles.erase(it);
        return;
    }
    f.Bytes.insert(f.Bytes.end(), bytes.begin(), bytes.end());
    // With Count 3, the chunks 0 and 1 leave Next at 1 and 2 and return here; chunk 2 makes it 3
    // and the file is complete. The name and the other details are therefore read from the last
    // chunk only.
    if (++f.Next < f.Count) return;
    f.Name = PlainName(r.GetUnicodeString(cKeyName));
    f.CN = r.GetUnicodeString(cKeyShareCN);
    f.Store = r.GetBoolean(cKeyStoreFile);
    f.Announced = true;
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyFileDN, dn);
    w.SetUnicodeString(cKeyName, f.Name);
    s.Broadcast(m, 1370, w.ToByteArray());
}

// The file in chunks, the name the participant asked for on the last one; an unknown file gives one
// chunk with count 0, which ends the participant's download.
void Download(TState& s, TParticipant& lFrom, const TvxExtensibleStringGetter& r,
              std::map<String, TSharedFile>& lFiles) VX_NO_THREAD_SAFETY_ANALYSIS {
    const String dn = r.GetUnicodeString(cKeyFileDN);
    const auto it = lFiles.find(dn);
    // An upload still under way is answered like an unknown file, so no one gets a partial one.
    if (it == lFiles.end() || !it->second.Announced) {
        s.SendTo(lFrom.Connection, 1371, Chunk(dn, {}, 0, 0));
        return;
    }
    const TSharedFile& f = it->second;
    for (int32_t i = 0; i < f.Count; ++i) {
        // A file of 70000 bytes in 3 chunks goes out as the ranges 0 to 32768, 32768 to 65536 and
        // 65536 to 70000; the minimum below shortens the last.
        const size_t from = size_t(i) * cChunkSize;
        const size_t to = std::min(f.Bytes.size(), from + cChunkSize);
        TBytes payload = Chunk(dn, TBytes(f.Bytes.begin() + from, f.Bytes.begin() + to), i, f.Count);
        if (i + 1 == f.Count) {
            TvxExtensibleStringSetter w;
            w.Append(payload);
            w.SetUnicodeString(cKeyName, r.GetUnicodeString(cKeyName));
            payload = w.ToByteArray();
        }
        s.SendTo(lFrom.Connection, 1371, payload);
    }
}

// Only the uploader or a host can remove a file; a request from others, or for an unknown DN, is
// ignored without an answer.
void Stop(TState& s, TMeeting& m, TParticipant& lFrom, const TvxExtensibleStringGetter& r,
          std::map<String, TSharedFile>& lFiles) VX_NO_THREAD_SAFETY_ANALYSIS {
    const auto it = lFiles.find(r.GetUnicodeString(cKeyFileDN));
    if (it == lFiles.end() || (it->second.Owner != lFrom.DN && !s.IsHost(m, lFrom.DN))) return;
    // Read before the erase, which invalidates the iterator. An unfinished upload goes silently,
    // since nobody was told of it.
    const bool announced = it->second.Announced;
    lFiles.erase(it);
    if (announced) s.Broadcast(m, 1373, s.CurrentData());
}

} // namespace

void AddMeetingFiles(TvxMeetingState& lState) {
    // Each handler holds a copy of this pointer, so all three work on the same files and the map
    // lives as long as any of them.
    const auto files = std::make_shared<TFileState>();
    for (const uint16_t command : {uint16_t(1371), uint16_t(1372), uint16_t(1373)})
        lState.AddHandler(command, [files, command](TState& s, int, TParticipant* lFrom,
                                                    const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
            TMeeting* m = EnteredMeeting(s, lFrom);
            if (!m) return true;
            // The first file message in a meeting creates its empty map here.
            auto& meetingFiles = (*files)[m->Config.DN];
            if (command == 1371)
                Upload(s, *m, *lFrom, r, meetingFiles);
            else if (command == 1372)
                Download(s, *lFrom, r, meetingFiles);
            else
                Stop(s, *m, *lFrom, r, meetingFiles);
            return true;
        });

    // A pull request (1603) names the participant asked in 4004 and its asker in 4001; every other message
    // names its addressee in 4001 and its sender in 4004.
    for (uint16_t command = 1600; command <= 1607; ++command)
        lState.AddHandler(command, [command](TState& s, int, TParticipant* lFrom, const TvxExtensibleStringGetter& r)
                                       VX_NO_THREAD_SAFETY_ANALYSIS {
                                           TMeeting* m = EnteredMeeting(s, lFrom);
                                           if (!m) return true;
                                           const bool pull = command == 1603;
                                           // If A sends 1600 with B in 4001, B gets it with A in
                                           // 4004. If A sends the pull 1603 with B in 4004, B gets
                                           // it with A in 4001.
                                           const String to = r.GetUnicodeString(pull ? cKeySenderDN : cKeyTargetDN);
                                           TParticipant* p = s.FindParticipant(*m, to);
                                           // Someone still waiting cannot be reached, just as they
                                           // cannot send.
                                           if (!p || p->State != TvxMeetingState::psEntered) return true;
                                           // A key that comes first is the one a reader sees.
                                           TvxExtensibleStringSetter w;
                                           // Written before the payload is appended, so that a DN
                                           // the client put under the same key cannot take its
                                           // place.
                                           w.SetUnicodeString(pull ? cKeyTargetDN : cKeySenderDN, lFrom->DN);
                                           w.Append(s.CurrentData());
                                           s.SendTo(p->Connection, command, w.ToByteArray());
                                           return true;
                                       });
}
