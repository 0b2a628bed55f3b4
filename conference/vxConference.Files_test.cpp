// Files between engines through the local meeting server: shared files upload in 32768-byte chunks and come
// back byte for byte, files over 15,000,000 bytes never leave, aborts end with an empty chunk; transfers carry
// folder trees only from the participant allowed (or asked), keep every name inside the chosen folder and
// throw away what an abort cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 60000;
const String cMeeting = u"meeting-files";

// The standard fixes the output of mt19937, so a given seed yields the same bytes on every run and
// a failure can be repeated.
TBytes RandomBytes(size_t lSize, uint32_t lSeed) {
    std::mt19937 g(lSeed);
    TBytes b(lSize);
    for (auto& x : b)
        x = uint8_t(g());
    return b;
}

// Creates the parent folders first, so tests can write straight into a nested path.
void WriteFile(const String& lPath, const TBytes& lBytes) {
    ForceDirectories(ExtractFileDir(lPath));
    WriteFileBytes(lPath, lBytes);
}

// What one client's file events said, in order (main thread).
struct TFilePeer {
    // The handlers capture this, so a peer must stay at its address while its engine can raise
    // events. The engine already exists when the body runs, because its member initializer comes
    // first.
    explicit TFilePeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnFileAdd = [this](TObject*, const String& dn, const String& name) {
            Log.push_back(u"add " + dn + u" " + name);
        };
        Engine->OnFileDelete = [this](TObject*, const String& dn) { Log.push_back(u"delete " + dn); };
        Engine->OnFileUploadProgress = [this](TObject*, const String& dn, const String&, int32_t p, bool& lAbort) {
            Log.push_back(u"up " + dn + u" " + IntToStr(p));
            // The call has just been logged, so the count includes it: with AbortUploadAt = 2 the
            // second progress call, that of chunk 1, answers with an abort.
            if (AbortUploadAt == int(Count(u"up " + dn))) lAbort = true;
        };
        Engine->OnFileDownloadProgress = [this](TObject*, const String& dn, int32_t p, bool& lAbort) {
            Log.push_back(u"down " + dn + u" " + IntToStr(p));
            lAbort = AbortDownload;
        };
        Engine->OnFileEndProgress = [this](TObject*, const String& dn) { Log.push_back(u"end " + dn); };
        Engine->OnFileTransferBeginList = [this](TObject*, const String& dn, const String& desktop) {
            Log.push_back(u"begin " + dn + u" " + desktop);
        };
        Engine->OnFileTransferAddList = [this](TObject*, const String& dn, const String& name, int32_t size,
                                               int32_t attr, int32_t time) {
            // The mask keeps the directory bit alone, so folders print 16 and files 0, whatever
            // their read-only, hidden or archive bits are. The time is reduced to "dated", because
            // its value differs from run to run.
            Log.push_back(u"entry " + dn + u" " + name + u" " + IntToStr(size) + u" " + IntToStr(attr & 0x10) +
                          (time != 0 ? u" dated" : u""));
        };
        Engine->OnFileTransferEndList = [this](TObject*, const String& dn) { Log.push_back(u"listed " + dn); };
        Engine->OnFileTransferReceiveProgress = [this](TObject*, const String& dn, const String& folder,
                                                       const String& name, int32_t p, bool& lAbort) {
            Log.push_back(u"receive " + dn + u" " + folder + u" " + name + u" " + IntToStr(p));
            // A report of 0 percent is let through, so the abort falls after the transfer has made
            // some progress.
            if (AbortReceive && p > 0) lAbort = true;
        };
        Engine->OnFileTransferEndProgress = [this](TObject*, const String& dn) { Log.push_back(u"done " + dn); };
        Engine->OnFileTransferCopyable = [this](TObject*, const String& dn, bool fits) {
            Log.push_back(u"copyable " + dn + (fits ? u" yes" : u" no"));
        };
        Engine->OnError = [this](TObject*, int32_t type, int32_t code, const String&) {
            Log.push_back(u"error " + IntToStr(type) + u" " + IntToStr(code));
        };
    }
    // Matches a whole entry, while Count matches a prefix. A prefix that ends in a DN needs a
    // trailing space where another DN could begin the same way.
    bool Saw(const String& lEvent) const { return std::find(Log.begin(), Log.end(), lEvent) != Log.end(); }
    size_t Count(const String& lPrefix) const {
        return size_t(std::count_if(Log.begin(), Log.end(), [&](const String& l) { return l.starts_with(lPrefix); }));
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::vector<String> Log;
    bool Connected = false, Entered = false;
    int AbortUploadAt = 0; // the progress call (from 1) whose answer aborts; 0: never
    bool AbortReceive = false;
    bool AbortDownload = false;
};

// One chunk as the server logged it. Count is the total the chunk announces, with 0 for an aborted
// stream, and Bytes is the size of its payload.
struct TChunk {
    int32_t Index, Count;
    size_t Bytes;
    String Name;
};

class FilesMeetingTest : public vxtest::MeetingFixture<TFilePeer> {
  protected:
    FilesMeetingTest() : MeetingFixture(cMeeting, cWaitMs) {}
    // Looks for the data session, the one the file messages are sent on; a participant's other
    // sessions are passed over. The result is -1 when there is none.
    int ConnectionOf(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.DN == lDN && c.SessionType == tcpData) return c.Id;
        return -1;
    }
    // The chunks of a file or transfer DN that the server received from that participant, in order.
    std::vector<TChunk> ChunksFrom(const String& lDN, uint16_t lCommand, const String& lFileDN) {
        std::vector<TChunk> chunks;
        // Shared-file chunks carry their DN under key 4110, transfer chunks under 4000.
        const int32_t dnKey = lCommand == 1371 ? 4110 : 4000;
        for (const auto& l : Server.Log(ConnectionOf(lDN))) {
            // Keeps what the server received from this participant and skips what it sent to it,
            // so relayed chunks are not counted.
            if (!l.Incoming || l.Command != lCommand) continue;
            const TvxExtensibleStringGetter r(l.Data);
            if (r.GetUnicodeString(dnKey) != lFileDN) continue;
            chunks.push_back(
                {r.GetInteger(4105), r.GetInteger(4106), r.GetByteArray(4107).size(), r.GetUnicodeString(4100)});
        }
        return chunks;
    }
    // The other participant has handled everything lFrom sent before: a storage answer raises its event
    // whether or not transfers are allowed.
    void Fence(TFilePeer& lFrom, TFilePeer& lTo) {
        // A fresh DN for each call keeps an earlier fence's answer from satisfying this one.
        const String dn = u"fence" + IntToStr(++FFences);
        lFrom.Engine->OutFileTransferStorageSpace(dn, lTo.Engine->GetDN(), Dir.UPath(), u"1");
        // A failed ASSERT leaves just this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(WaitFor([&] { return lTo.Saw(u"copyable " + dn + u" yes"); }));
    }

    vxtest::TempDir Dir;

  private:
    int FFences = 0;
};

TEST_F(FilesMeetingTest, SharedFilesTravelInChunksAndComeBackByteForByte) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    // The sizes sit on the chunk borders: 65536 is exactly 2 x 32768, and 65537 needs a third
    // chunk for one byte. 15000000 is the largest size allowed; 457 full chunks hold 14974976
    // bytes and the 458th takes the remaining 25024.
    const struct {
        int64_t Size;
        int32_t Chunks;
    } cases[] = {{65536, 2}, {65537, 3}, {15000000, 458}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        const String dn = u"file-" + IntToStr(c.Size);
        // The colon checks that the name is cleaned on its way: the others see "hand_out".
        const String name = u"hand:out " + IntToStr(c.Size) + u".bin";
        const TBytes bytes = RandomBytes(size_t(c.Size), uint32_t(c.Size));
        WriteFile(Dir.UPath() + u"ada/" + name, bytes);
        ada.Engine->ShareFile(dn, Dir.UPath() + u"ada/" + name, true);
        ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"add " + dn + u" hand_out " + IntToStr(c.Size) + u".bin"); }));
        ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"end " + dn); }));

        const std::vector<TChunk> chunks = ChunksFrom(u"cn=ada", 1371, dn);
        ASSERT_EQ(chunks.size(), size_t(c.Chunks));
        for (int32_t i = 0; i < c.Chunks; ++i) {
            EXPECT_EQ(chunks[i].Index, i);
            EXPECT_EQ(chunks[i].Count, c.Chunks);
            EXPECT_EQ(chunks[i].Name.empty(), i + 1 < c.Chunks) << "only the last chunk names the file";
        }
        // What the full chunks leave over: for 65537 this is 65537 - 2 x 32768 = 1, and for 65536
        // a full 32768.
        EXPECT_EQ(chunks.back().Bytes, size_t(c.Size - int64_t(c.Chunks - 1) * 32768));
        // The name is sent with a folder in front. The add event awaited above shows the bare
        // name, because InFileAddSync strips the folder.
        EXPECT_TRUE(chunks.back().Name.ends_with(u"/hand_out " + IntToStr(c.Size) + u".bin"));
        EXPECT_EQ(ada.Count(u"up " + dn + u" "), size_t(c.Chunks));

        const String copy = Dir.UPath() + u"bob/downloads/" + dn;
        bob.Engine->GetFile(dn, copy);
        ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"end " + dn); }));
        EXPECT_TRUE(ReadFileBytes(copy) == bytes);
        // One fewer than the upload reported, since the last chunk of a download raises the end
        // event instead of progress.
        EXPECT_EQ(bob.Count(u"down " + dn + u" "), size_t(c.Chunks - 1));
    }
    EXPECT_FALSE(bob.Saw(u"error 1003 100"));

    // A download given up in its progress writes nothing.
    bob.AbortDownload = true;
    bob.Engine->GetFile(u"file-65537", Dir.UPath() + u"bob/abandoned");
    // Three in all: the finished download of these 3 chunks gave two progress events, and the
    // abandoned one gives a single event before its entry is removed.
    ASSERT_TRUE(WaitFor([&] { return bob.Count(u"down file-65537 ") == 3; }));
    // Bob's answer to himself comes back behind the remaining chunks, so by then they have been
    // received and dropped.
    Fence(bob, bob);
    EXPECT_FALSE(FileExists(Dir.UPath() + u"bob/abandoned"));
    // The one end event belongs to the first download; giving up raises none.
    EXPECT_EQ(bob.Count(u"end file-65537"), 1u);
    bob.AbortDownload = false;

    // The uploader removes its file for everyone; a file nobody shares downloads nothing.
    ada.Engine->StopFile(u"file-65536");
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"delete file-65536") && ada.Saw(u"delete file-65536"); }));
    bob.Engine->GetFile(u"file-65536", Dir.UPath() + u"bob/gone");
    Fence(bob, bob);
    EXPECT_FALSE(FileExists(Dir.UPath() + u"bob/gone"));
}

TEST_F(FilesMeetingTest, FilesOverTheLimitNeverLeaveAndTheServerRefusesThem) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    // One byte over the limit.
    WriteFile(Dir.UPath() + u"over.bin", TBytes(15000001));
    // Sparse: over 4 GiB, and only 65536 bytes once cut to 32 bits.
    {
        TFileStream huge(Dir.UPath() + u"huge.bin", fmCreate);
        huge.SetSize(int64_t(4294967296) + 65536);
    }
    // Checks the setup: if the file had not got its full size, the test would not cover sizes
    // beyond 32 bits.
    ASSERT_EQ(GetFileSize64(Dir.UPath() + u"huge.bin"), int64_t(4294967296) + 65536);
    ada.Engine->ShareFile(u"over", Dir.UPath() + u"over.bin", false);
    ada.Engine->ShareFile(u"huge", Dir.UPath() + u"huge.bin", false);

    // A client that ignores the limit: 459 one-byte chunks.
    for (int32_t i = 0; i < 459; ++i) {
        // These 459 bytes are far below the size limit, but 459 chunks are one more than the 458
        // that the largest allowed file needs. The refusal must therefore come from the announced
        // count.
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(4110, u"forged");
        w.SetByteArray(4107, TBytes{1});
        w.SetInteger(4105, i);
        w.SetInteger(4106, 459);
        // The last chunk names the file, as a real upload does, so the missing name can't be the
        // cause of the refusal.
        if (i == 458) w.SetUnicodeString(4100, u"forged.bin");
        ada.Engine->OutData(w.ToByteArray(), 1371, tcpData);
    }
    // Sent last as a marker: once bob sees this file, an add event for the forged one would
    // already have reached him.
    WriteFile(Dir.UPath() + u"small.bin", TBytes{1, 2, 3});
    ada.Engine->ShareFile(u"small", Dir.UPath() + u"small.bin", false);
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"add small small.bin"); }));
    EXPECT_TRUE(ChunksFrom(u"cn=ada", 1371, u"over").empty());
    EXPECT_TRUE(ChunksFrom(u"cn=ada", 1371, u"huge").empty());
    // The server did receive every forged chunk, so the refusal happened there and not in ada's
    // client.
    EXPECT_EQ(ChunksFrom(u"cn=ada", 1371, u"forged").size(), 459u);
    // Comparing the whole log also rules out unexpected events such as errors.
    EXPECT_EQ(bob.Log, (std::vector<String>{u"add small small.bin"}));
}

TEST_F(FilesMeetingTest, AnAbortedUploadEndsWithAnEmptyChunkAndAStop) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    // 163740 bytes make 5 chunks, the last of them 100 bytes short, so an abort at chunk 1 falls
    // well inside the file.
    WriteFile(Dir.UPath() + u"five.bin", RandomBytes(5 * 32768 - 100, 5));
    ada.AbortUploadAt = 2; // in the progress of chunk 1
    ada.Engine->ShareFile(u"five", Dir.UPath() + u"five.bin", true);
    // Reads the server's log afresh on each call, so it can be polled inside WaitFor.
    const auto stops = [&] {
        std::vector<String> found;
        for (const auto& l : Server.Log(ConnectionOf(u"cn=ada")))
            if (l.Incoming && l.Command == 1373)
                found.push_back(TvxExtensibleStringGetter(l.Data).GetUnicodeString(4110));
        return found;
    };
    ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"end five") && stops().size() == 1; }));
    const std::vector<TChunk> chunks = ChunksFrom(u"cn=ada", 1371, u"five");
    // Chunks 0 and 1 carry data, and the third closes the stream.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1].Count, 5);
    EXPECT_EQ(chunks[2].Index, 2);
    // A count of 0 can't belong to a real chunk, so the receiving side takes it as an abort and
    // drops what it has collected.
    EXPECT_EQ(chunks[2].Count, 0);

    // An empty file sends no chunk, only the stop.
    ada.AbortUploadAt = 0;
    WriteFile(Dir.UPath() + u"empty.bin", TBytes{});
    ada.Engine->ShareFile(u"empty", Dir.UPath() + u"empty.bin", true);
    ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"end empty") && stops().size() == 2; }));
    EXPECT_TRUE(ChunksFrom(u"cn=ada", 1371, u"empty").empty());
    EXPECT_EQ(stops(), (std::vector<String>{u"five", u"empty"}));
    // Bob has now handled what ada's uploads led to, so the missing add event is final and not
    // just late.
    Fence(ada, bob);
    EXPECT_EQ(bob.Count(u"add "), 0u) << "neither was shared";
}

// The engine ends while its uploads run: it waits for every upload thread, which leave while it goes.
TEST_F(FilesMeetingTest, TheEngineEndsDuringUploads) {
    TFilePeer& ada = Join(u"cn=ada");
    // Six files of 64 chunks, 2 MiB each, are large enough for uploads to be still running when
    // the engine is destroyed.
    constexpr int cFiles = 6;
    for (int i = 0; i < cFiles; ++i) {
        const String name = Dir.UPath() + u"ada/up" + IntToStr(i) + u".bin";
        WriteFile(name, RandomBytes(64 * 32768, uint32_t(i)));
        ada.Engine->ShareFile(u"up" + IntToStr(i), name, false);
    }
    // One progress event per file proves that all six uploads have started.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < cFiles; ++i)
            if (ada.Count(u"up up" + IntToStr(i) + u" ") == 0) return false;
        return true;
    }));
    // If all of them had ended already, the reset below would not test anything.
    EXPECT_LT(ada.Count(u"end "), size_t(cFiles)) << "the uploads ended before the engine";
    ada.Engine.reset();
    // The session threads may take a moment longer than the engine, so their count is polled until
    // it is 0.
    EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
}

TEST_F(FilesMeetingTest, APushedFolderTreeArrivesOnlyFromTheAllowedParticipant) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    TFilePeer& eve = Join(u"cn=eve");
    const String src = Dir.UPath() + u"bob/", in = Dir.UPath() + u"ada/in";
    // 70000 bytes need 3 chunks: two full ones and 4464 bytes.
    const TBytes a = RandomBytes(10, 1), b = RandomBytes(70000, 2), c = RandomBytes(5, 3);
    WriteFile(src + u"a.txt", a);
    WriteFile(src + u"empty.bin", TBytes{});
    WriteFile(src + u"sub/b.bin", b);
    WriteFile(src + u"sub/deeper/c.txt", c);
    ForceDirectories(src + u"hollow");
    TStringList names;
    for (const char16_t* n : {u"a.txt", u"empty.bin", u"sub", u"hollow"})
        names.Add(n);

    // Before the allowance nothing is taken.
    bob.Engine->SetFiles(u"t0", src, names, u"cn=ada", in);
    // Both sides see the end even though ada refused each chunk, because
    // InFileTransferRequestEndSync does not check the allowance. The end event alone does not
    // prove that files arrived.
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"done t0") && ada.Saw(u"done t0"); }));
    EXPECT_FALSE(DirectoryExists(in));

    ada.Engine->SetUserAllowFileTransfer(u"cn=bob");
    bob.Engine->SetFiles(u"t1", src, names, u"cn=ada", in);
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"done t1") && ada.Saw(u"done t1"); }));
    EXPECT_TRUE(ReadFileBytes(in + u"/a.txt") == a);
    EXPECT_TRUE(ReadFileBytes(in + u"/sub/b.bin") == b);
    EXPECT_TRUE(ReadFileBytes(in + u"/sub/deeper/c.txt") == c);
    EXPECT_FALSE(FileExists(in + u"/empty.bin")) << "an empty file sends nothing";
    // Folders come into being when a file is saved into them, so an empty one leaves no trace at
    // the target.
    EXPECT_FALSE(DirectoryExists(in + u"/hollow"));
    // The folder and the file name are reported separately: the subfolder belongs to the folder
    // part.
    EXPECT_TRUE(ada.Saw(u"receive t1 " + in + u"/sub b.bin 33"));
    // One chunk for a.txt, three for sub/b.bin and one for sub/deeper/c.txt; empty.bin adds none.
    EXPECT_EQ(ChunksFrom(u"cn=bob", 1602, u"t1").size(), 1u + 3u + 1u);

    // Somebody else is dropped, even naming the allowed participant as the sender.
    eve.Engine->SetFiles(u"t2", src, names, u"cn=ada", Dir.UPath() + u"ada/eve");
    TvxExtensibleStringSetter forged;
    forged.SetUnicodeString(4000, u"t3");
    forged.SetUnicodeString(4001, u"cn=ada");
    // The server puts in the real sender, so ada's check sees eve and refuses the chunk.
    forged.SetUnicodeString(4004, u"cn=bob");
    forged.SetUnicodeString(4104, Dir.UPath() + u"ada/eve");
    forged.SetUnicodeString(4100, u"x.txt");
    forged.SetByteArray(4107, TBytes{1});
    forged.SetInteger(4105, 0);
    forged.SetInteger(4106, 1);
    eve.Engine->OutData(forged.ToByteArray(), 1602, tcpData);
    ASSERT_TRUE(WaitFor([&] { return eve.Saw(u"done t2"); }));
    // Eve's chunks have been handled by ada before the folder is checked, so its absence is not a
    // matter of timing.
    Fence(eve, ada);
    EXPECT_FALSE(DirectoryExists(Dir.UPath() + u"ada/eve"));

    // The allowed participant's names stay inside the folder; a relative folder goes nowhere; a save that
    // fails is reported.
    WriteFile(Dir.UPath() + u"ada/blocker", TBytes{1});
    // The first case loses its folders and is saved as "escape.txt" inside the chosen folder. The
    // second has no leading delimiter and the third contains "..", so PeerFolder refuses both. The
    // fourth passes the checks and fails when it is saved.
    const struct {
        String Folder, Name;
    } crafted[] = {{in, u"../../escape.txt"},
                   {u"relative", u"r.txt"},
                   {in + u"/../up", u"u.txt"},
                   {Dir.UPath() + u"ada/blocker", u"b.txt"}};
    // Each message is a complete file of one chunk, so reusing the DN does not mix their bytes.
    for (const auto& k : crafted) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(4000, u"t4");
        w.SetUnicodeString(4001, u"cn=ada");
        w.SetUnicodeString(4104, k.Folder);
        w.SetUnicodeString(4100, k.Name);
        w.SetByteArray(4107, TBytes{7});
        w.SetInteger(4105, 0);
        w.SetInteger(4106, 1);
        bob.Engine->OutData(w.ToByteArray(), 1602, tcpData);
    }
    // The failing case is sent last, so its error also shows that the three before it have been
    // handled.
    ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"error 1003 100"); }));
    Fence(bob, ada);
    EXPECT_TRUE(ReadFileBytes(in + u"/escape.txt") == TBytes{7});
    EXPECT_FALSE(FileExists(Dir.UPath() + u"escape.txt"));
    EXPECT_FALSE(DirectoryExists(Dir.UPath() + u"up"));
    EXPECT_FALSE(DirectoryExists(u"relative"));
}

TEST_F(FilesMeetingTest, TheAllowedParticipantListsPullsAndAsksForSpace) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    TFilePeer& eve = Join(u"cn=eve");
    const String shared = Dir.UPath() + u"ada/shared", into = Dir.UPath() + u"bob/pulled";
    const TBytes doc = RandomBytes(3000, 4), deep = RandomBytes(40000, 5);
    WriteFile(shared + u"/doc.txt", doc);
    WriteFile(shared + u"/folder/deep.bin", deep);
    ada.Engine->SetUserAllowFileTransfer(u"cn=bob");

    // Requests of somebody else get no answer.
    eve.Engine->GetFilesRequestList(u"l0", u"cn=ada", shared);
    eve.Engine->RequestConfirmCopyable(u"c0", u"cn=ada", u"1", shared);
    // Two fences are needed: the first makes sure ada has handled eve's requests, and the second
    // that any answer from ada would have reached eve.
    Fence(eve, ada);
    Fence(ada, eve);
    EXPECT_EQ(eve.Count(u"begin "), 0u);
    EXPECT_EQ(eve.Count(u"copyable c0"), 0u);

    bob.Engine->GetFilesRequestList(u"l1", u"cn=ada", shared); // no trailing delimiter
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"listed l1"); }));
    std::vector<String> entries;
    for (const String& l : bob.Log)
        if (l.starts_with(u"entry l1 ")) entries.push_back(l);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], u"entry l1 .. 0 16 dated") << "the parent comes first";
    // The order of a directory iterator is unspecified, so everything after the parent entry is
    // sorted before it is compared.
    std::sort(entries.begin() + 1, entries.end());
    EXPECT_EQ(entries[1], u"entry l1 doc.txt 3 0 dated") << "3000 bytes are 3 KiB";
    EXPECT_EQ(entries[2], u"entry l1 folder 0 16 dated");
    EXPECT_EQ(bob.Count(u"begin l1 "), 1u);
    bob.Engine->GetFilesRequestList(u"l2", u"cn=ada", u"");
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"listed l2"); }));
    // The root entry carries no size, attributes or time, so it shows two zeros and no "dated".
    EXPECT_TRUE(bob.Saw(u"entry l2 / 0 0"));

    TStringList names;
    names.Add(u"doc.txt");
    names.Add(u"folder");
    bob.Engine->GetFiles(u"p1", into, u"cn=ada", shared, names);
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"done p1"); }));
    EXPECT_TRUE(ReadFileBytes(into + u"/doc.txt") == doc);
    EXPECT_TRUE(ReadFileBytes(into + u"/folder/deep.bin") == deep);

    // A pulled file goes only below the folder asked for, even from the participant asked (who did not
    // allow anything, so the pull waits).
    bob.Engine->GetFiles(u"p2", into, u"cn=eve", Dir.UPath() + u"eve", names);
    // The first folder lies outside the one named in the pull and is refused; the second lies
    // below it and is accepted, although bob has allowed nobody.
    for (const String& folder : {Dir.UPath() + u"bob/elsewhere", into + u"/sub"}) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(4000, u"p2");
        w.SetUnicodeString(4001, u"cn=bob");
        w.SetUnicodeString(4104, folder);
        w.SetUnicodeString(4100, u"planted.txt");
        w.SetByteArray(4107, TBytes{9});
        w.SetInteger(4105, 0);
        w.SetInteger(4106, 1);
        eve.Engine->OutData(w.ToByteArray(), 1602, tcpData);
    }
    Fence(eve, bob);
    EXPECT_FALSE(DirectoryExists(Dir.UPath() + u"bob/elsewhere"));
    EXPECT_TRUE(ReadFileBytes(into + u"/sub/planted.txt") == TBytes{9});

    bob.Engine->RequestConfirmCopyable(u"c1", u"cn=ada", u"1", shared);
    // This fits into a signed 64-bit number, whose maximum is about 9.22e18, but exceeds any real
    // disk, so a proper "no" comes back.
    bob.Engine->RequestConfirmCopyable(u"c2", u"cn=ada", u"9000000000000000000", shared);
    ASSERT_TRUE(WaitFor([&] { return bob.Saw(u"copyable c1 yes") && bob.Saw(u"copyable c2 no"); }));
    {
        // "lots" makes StrToInt64 throw on ada's side, and the failure is logged under the
        // method's name. The fences stay inside this block so that it happens while the
        // expectation is still alive.
        vxtest::ExpectLoggedExceptions logged(u"OutFileTransferStorageSpace", 1);
        bob.Engine->RequestConfirmCopyable(u"c3", u"cn=ada", u"lots", shared);
        Fence(bob, ada);
        Fence(ada, bob);
    }
    EXPECT_EQ(bob.Count(u"copyable c3"), 0u);
}

TEST_F(FilesMeetingTest, AnAbortedTransferThrowsAwayThePartialFile) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    WriteFile(Dir.UPath() + u"bob/big.bin", RandomBytes(10 * 32768, 6));
    ada.Engine->SetUserAllowFileTransfer(u"cn=bob");
    ada.AbortReceive = true;
    // The sender waits in its progress call until the abort reached it, so the abort lands mid-file.
    bool waited = false;
    // The handler captures locals by reference, so the test has to wait for the end of the
    // transfer before it returns.
    bob.Engine->OnFileTransferSendProgress = [&](TObject*, const String&, const String&, const String&, int32_t p,
                                                 bool&) {
        // Waits a single time, as the progress call can come again before the sender stops.
        if (p >= 20 && !waited) {
            waited = true;
            // The sender is gone from the engine once the abort has been handled, so a null here
            // means that it has arrived.
            EXPECT_TRUE(RunUntil([&] { return bob.Engine->GetFileSender() == nullptr; }, cWaitMs));
        }
    };
    TStringList names;
    names.Add(u"big.bin");
    bob.Engine->SetFiles(u"t", Dir.UPath() + u"bob", names, u"cn=ada", Dir.UPath() + u"ada");
    ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"done t") && bob.Saw(u"done t"); }));
    const std::vector<TChunk> chunks = ChunksFrom(u"cn=bob", 1602, u"t");
    // At least two data chunks, because the abort needs some progress, plus the closing one. Fewer
    // than 10 shows that the file was cut short.
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_LT(chunks.size(), 10u);
    EXPECT_EQ(chunks.back().Count, 0);
    EXPECT_FALSE(FileExists(Dir.UPath() + u"ada/big.bin"));
    EXPECT_TRUE(ada.Saw(u"receive t " + Dir.UPath() + u"ada big.bin 10"));
}

TEST_F(FilesMeetingTest, TerminatedSendersStopMidFileAndStillEndTheirTransfers) {
    TFilePeer& ada = Join(u"cn=ada");
    TFilePeer& bob = Join(u"cn=bob");
    WriteFile(Dir.UPath() + u"bob/big.bin", RandomBytes(20 * 32768, 7));
    ada.Engine->SetUserAllowFileTransfer(u"cn=bob");
    // Terminates the sender from inside its first progress call, when one of the 20 chunks has
    // been sent.
    bob.Engine->OnFileTransferSendProgress = [](TObject*, const String&, const String&, const String&, int32_t, bool&) {
        TFileSender::TerminateActiveFileSenders();
    };
    TStringList names;
    names.Add(u"big.bin");
    bob.Engine->SetFiles(u"t", Dir.UPath() + u"bob", names, u"cn=ada", Dir.UPath() + u"ada");
    ASSERT_TRUE(WaitFor([&] { return ada.Saw(u"done t") && bob.Saw(u"done t"); }));
    // Unlike an abort, termination sends no closing chunk with count 0. Ada still gets the end of
    // the transfer, and as no last chunk arrived, nothing was saved.
    EXPECT_EQ(ChunksFrom(u"cn=bob", 1602, u"t").size(), 1u);
    EXPECT_FALSE(FileExists(Dir.UPath() + u"ada/big.bin"));
    EXPECT_TRUE(RunUntil([&] { return bob.Engine->GetFileSender() == nullptr; }, cWaitMs));
}

} // namespace
