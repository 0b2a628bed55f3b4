// Documents through the engine: the server's chunks of a document share's PDF are assembled and opened once,
// the download reports its progress, the conversion notices become events, and through the local meeting
// server the owner's upload reaches everyone who asks for the document.
#include <gtest/gtest.h>

#include <cmath>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxDocumentTestPdf.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShares.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 20000;

TBytes ShareAdded(const String& lDN, const String& lOwner) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(2000, lDN);
    w.SetUnicodeString(2006, lOwner);
    w.SetInteger(2002, int32_t(shDocument));
    w.SetInteger(2004, 595);
    w.SetInteger(2005, 842);
    return w.ToByteArray();
}

// Part lIndex of lCount nearly equal parts of lAll, as the chunk of a document (lCountSent 0 cancels).
TBytes Chunk(const String& lDN, const TBytes& lAll, int32_t lIndex, int32_t lCount, int32_t lCountSent,
             int32_t lKey = 2000) {
    const size_t part = (lAll.size() + size_t(lCount) - 1) / size_t(lCount);
    const size_t from = std::min(lAll.size(), size_t(lIndex) * part), to = std::min(lAll.size(), from + part);
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(lKey, lDN);
    w.SetByteArray(4107, TBytes(lAll.begin() + ptrdiff_t(from), lAll.begin() + ptrdiff_t(to)));
    w.SetInteger(4105, lIndex);
    w.SetInteger(4106, lCountSent);
    return w.ToByteArray();
}

// What an engine's document events said, in order (main thread).
struct TDocumentEvents {
    void Watch(TvxConference& e) {
        e.OnDocumentDownloadProgress = [this](TObject*, const String& dn, int32_t percent, bool& lAbort) {
            EXPECT_FALSE(lAbort);
            Log.push_back(dn + u" " + IntToStr(percent));
        };
        e.OnDocumentDownloadEnd = [this](TObject*, const String& dn) { Log.push_back(dn + u" end"); };
        e.OnDocumentConvertBegin = [this](TObject*) { Log.push_back(u"convert begin"); };
        e.OnDocumentConvertStep = [this](TObject*, TDocumentStep s) {
            Log.push_back(u"convert step " + IntToStr(int32_t(s)));
        };
        e.OnDocumentConvertMessage = [this](TObject*, const String& m) { Log.push_back(u"convert message " + m); };
        e.OnDocumentConvertEnd = [this](TObject*, bool failed) {
            Log.push_back(failed ? u"convert failed" : u"convert done");
        };
    }
    bool Saw(const String& lEvent) const { return std::find(Log.begin(), Log.end(), lEvent) != Log.end(); }
    std::vector<String> Log;
};

class DocumentEngineTest : public vxtest::EngineFixture {
  protected:
    TDocumentEvents Events;
    vxtest::TempDir Dir;
};

TEST_F(DocumentEngineTest, ChunksLoadTheDocumentOnceAndReportTheirProgress) {
    VX_REQUIRE_PROGRAM("mutool");
    const TBytes pdf = vxtest::MakePdf(Dir, {vxtest::cPortraitPage, vxtest::cLandscapePage});
    const TBytes other = vxtest::MakePdf(Dir, {vxtest::cLandscapePage}, "other.pdf");
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Events.Watch(*Engine);
    int added = 0;
    Engine->OnShareAdd = [&](TObject*, const String&, bool, TCSAction) { ++added; };
    Server.Send(data, 1300, ShareAdded(u"doc5", u"cn=bob"));
    Server.Send(data, 1300, ShareAdded(u"doc4", u"cn=bob"));
    ASSERT_TRUE(Server.WaitFor([&] { return added == 2; }, cWaitMs));

    Engine->GetShareDocument(u"doc5");
    const auto asked = Received(data, 1391);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(TvxExtensibleStringGetter(asked[0]).GetUnicodeString(2000), u"doc5");

    // A cancelled download raises nothing for its cancelling chunk. A download left after four of five chunks
    // is dropped by the next first chunk: a document of only the last fifth cannot be opened (that failure is
    // logged once, so no earlier chunk tried to open anything), and the whole one then opens.
    TConferenceShares& shares = Engine->GetShares();
    Server.Send(data, 1390, Chunk(u"doc5", other, 0, 4, 4));
    Server.Send(data, 1390, Chunk(u"doc5", other, 1, 4, 0));
    for (int32_t i = 0; i < 4; ++i)
        Server.Send(data, 1390, Chunk(u"doc5", pdf, i, 5, 5));
    {
        vxtest::ExpectLoggedExceptions logged(u"AddDocument", 1);
        TvxExtensibleStringSetter lastFifth;
        lastFifth.SetUnicodeString(2000, u"doc5");
        const TBytes tail = TvxExtensibleStringGetter(Chunk(u"doc5", pdf, 4, 5, 5)).GetByteArray(4107);
        lastFifth.SetByteArray(4107, tail);
        lastFifth.SetInteger(4105, 0);
        lastFifth.SetInteger(4106, 1);
        Server.Send(data, 1390, lastFifth.ToByteArray());
        ASSERT_TRUE(Server.WaitFor([&] { return Events.Saw(u"doc5 end"); }, cWaitMs));
        EXPECT_EQ(shares.GetDocumentPages(u"doc5"), 0);
        EXPECT_FALSE(shares.GetActive(u"doc5"));
    }
    EXPECT_EQ(Events.Log, (std::vector<String>{u"doc5 0", u"doc5 0", u"doc5 20", u"doc5 40", u"doc5 60", u"doc5 end"}));
    Events.Log.clear();
    for (int32_t i = 0; i < 5; ++i)
        Server.Send(data, 1390, Chunk(u"doc5", pdf, i, 5, 5));
    for (int32_t i = 0; i < 4; ++i)
        Server.Send(data, 1390, Chunk(u"doc4", pdf, i, 4, 4));
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Saw(u"doc4 end"); }, cWaitMs));
    EXPECT_EQ(Events.Log, (std::vector<String>{u"doc5 0", u"doc5 20", u"doc5 40", u"doc5 60", u"doc5 end", u"doc4 0",
                                               u"doc4 25", u"doc4 50", u"doc4 end"}));
    EXPECT_EQ(shares.GetDocumentPages(u"doc5"), 2);
    EXPECT_EQ(shares.GetDocumentPages(u"doc4"), 2);
    EXPECT_TRUE(shares.GetActive(u"doc5"));

    // The server's notices about converting an upload.
    Events.Log.clear();
    TvxExtensibleStringSetter step, message, end;
    step.SetInteger(7500, int32_t(dsOptimize));
    message.SetUnicodeString(7501, u"Page 3 has no text");
    end.SetBoolean(7502, true);
    Server.Send(data, 1393, TBytes{});
    Server.Send(data, 1395, step.ToByteArray());
    Server.Send(data, 1396, message.ToByteArray());
    Server.Send(data, 1394, end.ToByteArray());
    ASSERT_TRUE(Server.WaitFor([&] { return Events.Log.size() == 4; }, cWaitMs));
    EXPECT_EQ(Events.Log, (std::vector<String>{u"convert begin", u"convert step 1",
                                               u"convert message Page 3 has no text", u"convert failed"}));
}

struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Events.Watch(*Engine);
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TDocumentEvents Events;
    bool Connected = false, Entered = false;
};

class DocumentMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    DocumentMeetingTest() : MeetingFixture(u"meeting-9", cWaitMs) {}
    int ConnectionOf(const String& lDN) {
        for (const auto& p : Server.Meetings().Participants(u"meeting-9"))
            if (p.DN == lDN) return p.Connection;
        return -1;
    }
    // The presenter's upload as the file uploader sends it: chunks of at most 32768 bytes under key 4110.
    static void Upload(TvxConference& lEngine, const String& lDN, const TBytes& lFile) {
        const int32_t count = int32_t((lFile.size() + 32767) / 32768);
        for (int32_t i = 0; i < count; ++i)
            lEngine.OutData(Chunk(lDN, lFile, i, count, count, 4110), 1390, tcpData);
    }

    vxtest::TempDir Dir;
};

TEST_F(DocumentMeetingTest, TheOwnersUploadReachesEveryoneWhoAsksForIt) {
    VX_REQUIRE_PROGRAM("mutool");
    // White rectangles at scattered places make the file span two chunks, even compressed.
    std::string scattered = "%%MediaBox 0 0 595 842\n1 g\n";
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        scattered += std::to_string(seed % 595) + " " + std::to_string((seed >> 10) % 842) + " 1 1 re f\n";
    }
    const TBytes pdf = vxtest::MakePdf(Dir, {scattered, vxtest::cLandscapePage});
    ASSERT_GT(pdf.size(), 32768u);
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    // Bob asks for a document as soon as its share is announced.
    bob.Engine->OnShareAdd = [&](TObject*, const String& dn, bool, TCSAction) {
        if (bob.Engine->GetShares().GetType(dn) == shDocument) bob.Engine->GetShareDocument(dn);
    };
    ada.Engine->OutShareAdd(u"doc", u"Slides", String(), u"slides.pdf", shDocument, 595, 842, false);
    ada.Engine->OutShareAdd(u"notes", u"Notes", String(), u"notes.txt", shDocument, 595, 842, false);
    const int bobData = ConnectionOf(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return Server.Received(bobData, 1391) == 2; })) << "asked before there is a document";

    // Someone else's upload for the share is not taken.
    Upload(*bob.Engine, u"doc", TBytes{'%', 'P', 'D', 'F', '-', '1'});
    Upload(*ada.Engine, u"doc", pdf);
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"doc end"); }));
    std::vector<String> progress;
    const int32_t chunks = int32_t((pdf.size() + 32767) / 32768);
    for (int32_t i = 0; i + 1 < chunks; ++i)
        progress.push_back(u"doc " + IntToStr(int32_t(std::nearbyint(100.0 * i / chunks))));
    progress.push_back(u"doc end");
    EXPECT_EQ(bob.Events.Log, progress) << "in chunks of 32768 bytes";
    EXPECT_EQ(bob.Engine->GetShares().GetDocumentPages(u"doc"), 2);
    // The owner's conversion notices travel on their own and may come after the viewer's last chunk.
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"convert done"); }));
    EXPECT_EQ(ada.Events.Log,
              (std::vector<String>{u"convert begin", u"convert step 0", u"convert step 1", u"convert done"}));

    // The owner asks after the upload and gets it at once; a file that is no PDF is refused with a message.
    ada.Events.Log.clear();
    ada.Engine->GetShareDocument(u"doc");
    Upload(*ada.Engine, u"notes", TBytes{'n', 'o', 't', 'e', 's'});
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"doc end") && ada.Events.Saw(u"convert failed"); }));
    EXPECT_EQ(ada.Engine->GetShares().GetDocumentPages(u"doc"), 2);
    EXPECT_TRUE(ada.Events.Saw(u"convert message The file is not a PDF document."));
    EXPECT_EQ(bob.Engine->GetShares().GetDocumentPages(u"notes"), 0);
    EXPECT_FALSE(bob.Events.Saw(u"notes end"));
}

} // namespace
