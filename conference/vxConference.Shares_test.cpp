// Shares through the local meeting server: the share list changes only with the server's copy of a command,
// the presenter's early pictures appear once its share does, pictures reach the others, stale pointers and
// marquees never leave the send queue, annotations are checked, and cursor shapes are stored.
#include <gtest/gtest.h>

#include <cstring>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareCursors.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "net/vxSocketFraming.h"
#include "share/codec/vxBitmapCodec.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// The upper limit for one wait. A wait ends as soon as its condition holds, so a passing test does
// not take this long.
constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"meeting-7";

// Frames of the codec of shared screens and a decoder of our own that shows what they make.
struct TFrames {
    // The picture starts with every pixel 0 and keeps its content from frame to frame, as a real
    // screen would.
    TFrames(int lWidth, int lHeight) : Width(lWidth), Height(lHeight), Picture(size_t(lWidth) * lHeight) {
        Encoder.InitEncoder(lWidth, lHeight, 32);
    }
    // Paints the area and encodes the whole picture, so each frame builds on the ones before it.
    // Right and Bottom are not included: {16, 0, 48, 16} paints columns 16 to 47 of rows 0 to 15,
    // which is 512 pixels.
    TBytes Frame(const TRect& lArea, uint32_t lColor, bool lKey) {
        for (int y = lArea.Top; y < lArea.Bottom; ++y)
            for (int x = lArea.Left; x < lArea.Right; ++x)
                Picture[size_t(y) * Width + x] = lColor;
        const int n = Encoder.Encode(Picture.data(), lKey);
        // Copied out, because a test keeps several frames while the one encoder goes on working.
        return TBytes(Encoder.GetOutput(), Encoder.GetOutput() + n);
    }
    // Decodes the packets in the given order with a fresh decoder, so the result depends on
    // nothing but these packets. Tests compare a view with this and not with the painted colours,
    // so they check which pictures arrived and not how exact the codec is.
    std::vector<uint32_t> Shown(std::initializer_list<const TBytes*> lPackets) const {
        TvxBitmapDecoder d(true);
        d.InitDecoder(Width, Height, 0);
        std::vector<uint32_t> px(Picture.size());
        for (const TBytes* p : lPackets)
            d.Decode(p->data(), int(p->size()), px.data());
        return px;
    }
    int Width, Height;
    std::vector<uint32_t> Picture;
    TvxBitmapEncoder Encoder{true};
};

// Reads what a client shows for a share. The result stays empty when the bitmap can't be mapped,
// so a comparison with a real picture then fails.
std::vector<uint32_t> ViewPixels(TvxConference& lEngine, const String& lDN) {
    std::vector<uint32_t> px;
    lEngine.GetShares().GetResampleBitmap(lDN, [&](TvxBitmap& b) {
        TBitmapData d;
        if (!b.Map(TMapAccess::Read, d)) return;
        px.resize(size_t(d.Width) * d.Height);
        // Copied row by row, since a row in the bitmap may be longer than its pixels: Pitch is the
        // step in bytes and Width * 4 is the part in use.
        for (int y = 0; y < d.Height; ++y)
            std::memcpy(px.data() + size_t(y) * d.Width, d.Data + size_t(y) * d.Pitch, size_t(d.Width) * 4);
        b.Unmap(d);
    });
    return px;
}

// What a client's share events said, in order (main thread).
struct TShareEvents {
    // The handlers keep a pointer to this object, so it must not be moved after this call. Each
    // event becomes one line of text, which lets a test check the order and the arguments
    // together.
    void Watch(TvxConference& e) {
        e.OnShareAdd = [this](TObject*, const String& dn, bool stored, TCSAction action) {
            Log.push_back(u"add " + dn + (stored ? u" stored " : u" ") + IntToStr(int32_t(action)));
        };
        e.OnShareDelete = [this](TObject*, const String& dn, bool, TCSAction, bool owner) {
            Log.push_back(u"delete " + dn + (owner ? u" owner" : u""));
        };
        e.OnShareShow = [this](TObject*, const String& dn) { Log.push_back(u"show " + dn); };
        // Only counted. The number of paint events is not fixed, and entries for them would shift
        // the positions in Log that the tests check.
        e.OnSharePaint = [this](TObject*, const String&) { ++Paints; };
        e.OnShareLivePointerPosition = [this](TObject*, const String& dn, int32_t x, int32_t y) {
            Log.push_back(u"pointer " + dn + u" " + IntToStr(x) + u"," + IntToStr(y));
        };
    }
    // Matches the whole text, so "delete share-1" does not match "delete share-1 owner". A test
    // can tell from this whether the client took itself for the owner.
    bool Saw(const String& lEvent) const { return std::find(Log.begin(), Log.end(), lEvent) != Log.end(); }
    std::vector<String> Log;
    int Paints = 0;
};

// One participant with a full engine of its own. Engine and Events get their values before the
// constructor's body runs, so the body can already set the handlers.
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
    TShareEvents Events;
    bool Connected = false, Entered = false;
};

class ShareMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    ShareMeetingTest() : MeetingFixture(cMeeting, cWaitMs) {}
};

// Notes each annotation message in a vector of the test, because the annotator itself is handed
// over to the engine and the test keeps no pointer to it.
class FakeAnnotator : public vxtest::TNullShareAnnotator {
  public:
    explicit FakeAnnotator(std::vector<TBytes>& lApplied) : FApplied(lApplied) {}
    TvxRectF SetAnnotations(const TBytes& lMessage) override {
        FApplied.push_back(lMessage);
        return TvxRectF{1, 1, 5, 5};
    }
    // A fixed answer, so that the test of 1335 can recognise these bytes in the message the client
    // sends.
    TBytes GetAnnotations() override { return {9, 8, 7}; }

  private:
    std::vector<TBytes>& FApplied;
};

// Stands in for the live shares and notes what the engine asks of them. It lives on the stack of a
// test, which therefore has to detach it with SetLiveShares(nullptr) before it ends.
class FakeLiveShares : public vxtest::TNullLiveShares {
  public:
    void UpdateActiveShare() override { ++Updates; }
    void Delete(const String& lDN) override { Deleted.push_back(lDN); }
    void RequestSend(bool lImmediately) override { Sends.push_back(lImmediately); }
    void KeepActiveShare(const String& lDN) override { Kept.push_back(lDN); }
    std::atomic<int> Updates{0};
    std::vector<String> Kept;
    std::vector<String> Deleted;
    std::vector<bool> Sends;
};

// A 1300 as the server would send it. The keys are plain numbers because the constants of the
// engine are private to its source file, and this way a changed key makes a test fail. The page
// and the step are written for every type, though only a document uses them.
TBytes ShareAdded(const String& lDN, const String& lOwner, TShareType lType, bool lAllowRemote = false,
                  int32_t lPage = 0, int32_t lStep = 0) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(2000, lDN);
    w.SetUnicodeString(2001, lDN + u" name");
    w.SetUnicodeString(2006, lOwner);
    w.SetInteger(2002, int32_t(lType));
    w.SetInteger(2004, 64);
    w.SetInteger(2005, 48);
    w.SetBoolean(2100, lAllowRemote);
    w.SetInteger(2010, lPage);
    w.SetInteger(2011, lStep);
    w.SetBoolean(2090, true);
    w.SetInteger(2091, int32_t(csaWillStore));
    return w.ToByteArray();
}

// A message with nothing but the DN, which is enough for both 1301 and 1302. The other fields are
// then missing, so a stop made this way is read without a stored flag or an action.
TBytes Named(const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(2000, lDN);
    return w.ToByteArray();
}

class ShareEngineTest : public vxtest::EngineFixture {
  protected:
    // Waits for at least this many entries, so a test may read Log up to that index afterwards.
    // Each test counts on from the entries it has already seen.
    bool WaitLog(size_t lCount) {
        return Server.WaitFor([&] { return Events.Log.size() >= lCount; }, cWaitMs);
    }
    TShareEvents Events;
};

} // namespace

TEST_F(ShareMeetingTest, TheListChangesOnlyWithTheServersCopyAndEarlyPicturesFollowIt) {
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    TFrames frames(64, 48);
    // A key frame of the whole screen, followed by a change that can only be decoded on top of it.
    const TBytes key = frames.Frame({0, 0, 64, 48}, 0xFF203040, true);
    const TBytes change = frames.Frame({16, 0, 48, 16}, 0xFFF0A000, false);

    // The presenter's pictures go out before its share is known anywhere. Its own dispatch waits until the
    // viewer has the share, so the server's copy is certainly on its way back.
    TvxTCPSession* adaData = ada.Engine->GetTCPSession(tcpData);
    ASSERT_NE(adaData, nullptr);
    adaData->SuspendDispatcher(4294967295u);
    // One picture goes with a boundary and one without, so both ways of sending run before the
    // share exists.
    ada.Engine->OutShareLivePacket(u"share-1", key, {0, 0, 64, 48});
    ada.Engine->OutShareLivePacket(u"share-1", change);
    ada.Engine->OutShareAdd(u"share-1", u"Screen", u"", u"", shDesktop, 64, 48, true);
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Saw(u"add share-1 0"); }));
    EXPECT_FALSE(ada.Engine->GetShares().Exists(u"share-1")) << "only the server's copy adds it";
    EXPECT_TRUE(ada.Events.Log.empty());
    adaData->ResumeDispatcher();
    // Only now has Ada's client handled the server's copy, and her held pictures can be shown.
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"add share-1 0"); }));

    TConferenceShares& own = ada.Engine->GetShares();
    EXPECT_EQ(own.GetDN(), u"share-1");
    EXPECT_TRUE(own.GetActive(u"share-1"));
    // Both early pictures must have been shown, and in order: the change alone would not give this
    // result.
    EXPECT_EQ(ViewPixels(*ada.Engine, u"share-1"), frames.Shown({&key, &change}));
    EXPECT_TRUE(own.GetControl(u"share-1")) << "the owner's copy allows remote control";
    TConferenceShares& viewer = bob.Engine->GetShares();
    EXPECT_EQ(viewer.GetDN(), u"share-1");
    EXPECT_FALSE(viewer.GetControl(u"share-1"));
    EXPECT_FALSE(viewer.GetActive(u"share-1")) << "pictures that came before the share are not kept by viewers";

    // A key frame again, because Bob has missed the first two pictures and can start only from one
    // that needs no earlier picture. It holds the whole painted screen, not just the lower part.
    const TBytes key2 = frames.Frame({0, 32, 64, 48}, 0xFF00C0C0, true);
    ada.Engine->OutShareLivePacket(u"share-1", key2);
    ASSERT_TRUE(WaitFor([&] { return bob.Events.Paints > 0; }));
    EXPECT_TRUE(viewer.GetActive(u"share-1"));
    // Bob's view comes from the third picture alone, while Ada's has gone through all three.
    EXPECT_EQ(ViewPixels(*bob.Engine, u"share-1"), frames.Shown({&key2}));
    EXPECT_EQ(ViewPixels(*ada.Engine, u"share-1"), frames.Shown({&key, &change, &key2}));

    ada.Engine->OutShareStop(u"share-1", false, csaNone);
    // An empty show is the last event of a stop when no share is left, so the delete entries
    // checked below are already in the log.
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Saw(u"show ") && bob.Events.Saw(u"show "); }));
    EXPECT_TRUE(ada.Events.Saw(u"delete share-1 owner"));
    // Without "owner", because the stored owner is Ada's DN and not Bob's.
    EXPECT_TRUE(bob.Events.Saw(u"delete share-1"));
    EXPECT_FALSE(viewer.Exists(u"share-1"));
    EXPECT_EQ(own.GetDN(), u"");
}

TEST_F(ShareEngineTest, ShareCommandsKeepTheListAndTheActiveShare) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Events.Watch(*Engine);
    FakeLiveShares live;
    Engine->SetLiveShares(&live);
    TConferenceShares& shares = Engine->GetShares();

    // Both shares allow remote control, but only b belongs to this client. The two together show
    // that the flag alone is not enough.
    Server.Send(data, 1300, ShareAdded(u"a", u"cn=bob", shDesktop, true));
    Server.Send(data, 1300, ShareAdded(u"b", u"cn=ada", shDocument, true, 3, 1));
    ASSERT_TRUE(WaitLog(2));
    EXPECT_EQ(Events.Log[0], u"add a stored 1");
    EXPECT_FALSE(shares.GetControl(u"a")) << "remote control is the owner's to allow";
    EXPECT_TRUE(shares.GetControl(u"b"));
    EXPECT_EQ(shares.GetDocumentCurrentPage(u"b"), 3);
    EXPECT_EQ(shares.GetDocumentCurrentStep(u"b"), 1);
    EXPECT_EQ(shares.GetDN(), u"b");
    EXPECT_EQ(live.Updates, 2);

    Server.Send(data, 1302, Named(u"a"));
    ASSERT_TRUE(WaitLog(3));
    EXPECT_EQ(Events.Log[2], u"show a");
    EXPECT_EQ(shares.GetDN(), u"a");
    Engine->KeepCurrentActiveShareLive(); // the share shown now, not the one added last
    EXPECT_EQ(live.Kept, std::vector<String>{u"a"});

    // The active share stops: the other one becomes active and is shown; the live share of the DN goes too.
    Server.Send(data, 1301, Named(u"a"));
    // A stop of the current share makes two entries, the delete and then the show, which takes the
    // log from 3 to 5.
    ASSERT_TRUE(WaitLog(5));
    EXPECT_EQ(Events.Log[3], u"delete a");
    EXPECT_EQ(Events.Log[4], u"show b");
    EXPECT_EQ(live.Deleted, std::vector<String>{u"a"});
    // An unknown share raises no delete, but the show still follows.
    Server.Send(data, 1301, Named(u"never"));
    ASSERT_TRUE(WaitLog(6));
    EXPECT_EQ(Events.Log[5], u"show b");
    // The last share goes, so the show that follows names none. The entry says "owner" because b
    // was announced with this client's DN.
    Server.Send(data, 1301, Named(u"b"));
    ASSERT_TRUE(WaitLog(8));
    EXPECT_EQ(Events.Log[6], u"delete b owner");
    EXPECT_EQ(Events.Log[7], u"show ");
    // Showing a share nobody announced clears the active share.
    Server.Send(data, 1300, ShareAdded(u"c", u"cn=bob", shWhiteboard));
    Server.Send(data, 1302, Named(u"unknown"));
    ASSERT_TRUE(WaitLog(10));
    // The event repeats the DN from the command even though no such share exists, while the
    // current DN has become empty.
    EXPECT_EQ(Events.Log[9], u"show unknown");
    EXPECT_EQ(shares.GetDN(), u"");

    // The meeting closes: every share goes, each with its event.
    Server.Send(data, 1401, {});
    ASSERT_TRUE(WaitLog(11));
    // Closing raises one delete for each share and no show, and the owner flag is false for all of
    // them.
    EXPECT_EQ(Events.Log[10], u"delete c");
    EXPECT_FALSE(shares.Exists(u"c"));
    EXPECT_EQ(live.Deleted.back(), u"c");
    // The fake is a local object, so it is detached before it goes out of scope.
    Engine->SetLiveShares(nullptr);
}

TEST_F(ShareEngineTest, OnlyTheLatestPointerAndMarqueeWaitToBeSent) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    // The bandwidth test holds every normal command in the send queue until it ends.
    Engine->SetTest(true);
    // The commands below must be queued while the bandwidth test holds them back, or some would
    // already be sent when they are counted. A measured rate shows that the test is running.
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetBitsPerSecond(1, 1) > 0; }, cWaitMs));
    TvxTCPSession* session = Engine->GetTCPSession(tcpData);
    ASSERT_NE(session, nullptr);
    TvxBitmap shape(2, -2);
    // Ten rounds, of which only the fifth, i = 4, carries a shape. That one goes out as 1364 and
    // the other nine as 1361, each replacing the one before it. The last position of s1 is
    // therefore 900, 90 and the last marquee {0, 0, 9, 9}.
    for (int i = 0; i < 10; ++i) {
        const TBytes image = i == 4 ? shape.ToByteArray() : TBytes{};
        Engine->OutShareLivePointer(u"s1", {i * 100, i * 10}, 77, false, image, {1, 1});
        Engine->OutShareLiveMarquee(u"s1", {0, 0, i, i}, true);
    }
    Engine->OutShareLivePointer(u"s2", {5, 5}, 77, false, {}, {});
    // Pictures are never replaced in the queue, so both must arrive, in this order.
    Engine->OutShareLivePacket(u"s1", TBytes{1, 2, 3});
    Engine->OutShareLivePacket(u"s1", TBytes{4}, {0, 0, 64, 48});
    EXPECT_EQ(session->OutCount(1361, u"s1"), 1);
    EXPECT_EQ(session->OutCount(1361, u"s2"), 1) << "positions of another share stay";
    EXPECT_EQ(session->OutCount(1364), 1) << "a new cursor shape is never dropped";
    EXPECT_EQ(session->OutCount(1362), 1);
    // Ends the bandwidth test, which lets the waiting commands go to the server.
    Engine->SetTest(false);

    // Two in all, one for each share. The one for s1 was queued first, so it comes first.
    const auto pointers = Received(data, 1361, 2);
    ASSERT_EQ(pointers.size(), 2u);
    const TvxExtensibleStringGetter last(pointers[0]);
    EXPECT_EQ(last.GetUnicodeString(2000), u"s1");
    EXPECT_EQ(last.GetInteger(2042), 900);
    EXPECT_FALSE(last.GetTypeExist(2047));
    const auto shapes = Received(data, 1364);
    ASSERT_EQ(shapes.size(), 1u);
    // The position 400 comes from the round with i = 4, so the shape was sent with its own
    // position and outlived the later ones.
    EXPECT_EQ(TvxExtensibleStringGetter(shapes[0]).GetInteger(2042), 400);
    EXPECT_EQ(TvxExtensibleStringGetter(Received(data, 1362).at(0)).GetRect(2050), (TRect{0, 0, 9, 9}));
    const auto packets = Received(data, 1360, 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_FALSE(TvxExtensibleStringGetter(packets[0]).GetTypeExist(2041)) << "a zero boundary is not sent";
    EXPECT_EQ(TvxExtensibleStringGetter(packets[1]).GetRect(2041), (TRect{0, 0, 64, 48}));
}

TEST_F(ShareEngineTest, AnnotationsPointersAndCursorShapesFromTheServer) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Events.Watch(*Engine);
    std::vector<TBytes> applied;
    Engine->GetShares().SetAnnotatorMaker(
        [&applied](const TShareAnnotatorParams&) { return std::make_unique<FakeAnnotator>(applied); });
    Server.Send(data, 1300, ShareAdded(u"s1", u"cn=bob", shDesktop));
    ASSERT_TRUE(WaitLog(1));

    const auto annotation = [](const TBytes& lData, std::optional<int32_t> lCheck) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(2000, u"s1");
        w.SetByteArray(2070, lData);
        if (lCheck) w.SetInteger(2071, *lCheck);
        return w.ToByteArray();
    };
    const TBytes message = {1, 2, 3, 4, 5};
    const int32_t check = int32_t(HashBuffer64(message.data(), message.size()) & 0xFFFFFF);
    // Turning over the lowest bit gives a value that is certain to differ. The message itself is
    // intact, so the check value alone decides that it is dropped.
    Server.Send(data, 1330, annotation(message, check ^ 1)); // changed on the way
    Server.Send(data, 1330, annotation(message, check));
    Server.Send(data, 1330, annotation(TBytes{6}, std::nullopt)); // unchecked
    // Empty data has the check value 0, so this counts as a correct message and reaches the
    // annotator.
    Server.Send(data, 1330, annotation(TBytes{}, 0));
    // Four messages were sent and three get through. The first one applied is the second one sent.
    ASSERT_TRUE(Server.WaitFor([&] { return applied.size() == 3; }, cWaitMs));
    EXPECT_EQ(applied[0], message);
    EXPECT_EQ(applied[1], TBytes{6});
    EXPECT_TRUE(applied[2].empty());
    // The report of a damaged message arrives as command 121 with the step in field 200. Other
    // steps may arrive under the same command, so only those with 10000 are counted.
    const auto mismatches = [&] {
        const auto steps = Received(data, 121);
        return std::count_if(steps.begin(), steps.end(),
                             [](const TBytes& s) { return TvxExtensibleStringGetter(s).GetInteger(200) == 10000; });
    };
    EXPECT_TRUE(Server.WaitFor([&] { return mismatches() == 1; }, cWaitMs));

    // Three shapes, one without an image: two are stored.
    TvxBitmap shape(2, -2);
    TvxExtensibleStringSetter images;
    // Hash 12 is written with an empty image so that the fields of the three shapes stay in line.
    // The hot spot of each shape repeats its hash, so a shift between them would show up in the
    // check of 13.
    for (int32_t hash : {11, 12, 13}) {
        images.SetInteger(2044, hash);
        images.SetByteArray(2047, hash == 12 ? TBytes{} : shape.ToByteArray());
        images.SetInteger(2048, hash);
        images.SetInteger(2049, 0);
    }
    Server.Send(data, 1365, images.ToByteArray());
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetShares().GetCursors().Count() == 2; }, cWaitMs));
    EXPECT_EQ(Engine->GetShares().GetCursors().GetCursor(13)->GetHotSpot(), (TPoint{13, 0}));

    // A position with a known shape raises the view position; a new shape alone raises nothing.
    const auto pointer = [](int32_t lHash, bool lImage) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(2000, u"s1");
        w.SetInteger(2042, 5000);
        w.SetInteger(2043, 5000);
        w.SetInteger(2044, lHash);
        w.SetBoolean(2045, true);
        if (lImage) w.SetByteArray(2047, TvxBitmap(3, -3).ToByteArray());
        return w.ToByteArray();
    };
    // This one stores shape 14 and raises no event. The log therefore grows only by the position
    // sent after it, from 1 entry to 2.
    Server.Send(data, 1364, pointer(14, true));
    Server.Send(data, 1361, pointer(11, false));
    ASSERT_TRUE(WaitLog(2));
    // 5000, 5000 lands in the middle of the share of 64 by 48 pixels.
    EXPECT_EQ(Events.Log[1], u"pointer s1 32,24");
    // Shapes 11 and 13 from the list above, and 14 from the pointer message.
    EXPECT_EQ(Engine->GetShares().GetCursors().Count(), 3);
    EXPECT_TRUE(Engine->GetShares().GetPointerDown(u"s1"));
}

TEST_F(ShareEngineTest, TheChosenParticipantSendsTheAnnotationsToTheOneWhoIsReady) {
    const int data = Connect(u"cn=ada", u"Ada");
    ASSERT_GT(data, 0);
    Events.Watch(*Engine);
    FakeLiveShares live;
    Engine->SetLiveShares(&live);
    std::vector<TBytes> applied;
    Engine->GetShares().SetAnnotatorMaker(
        [&applied](const TShareAnnotatorParams&) { return std::make_unique<FakeAnnotator>(applied); });
    Server.Send(data, 1300, ShareAdded(u"s1", u"cn=bob", shDesktop));
    ASSERT_TRUE(WaitLog(1));

    // Says that cn=cy is ready and who was chosen to send it the annotations.
    const auto ready = [](const String& lChosen) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(2110, u"cn=cy");
        w.SetUnicodeString(2112, lChosen);
        return w.ToByteArray();
    };
    // The first message chooses somebody else and must bring no annotations. The second names this
    // client in capitals, which still counts as its DN, so exactly one 1330 is expected.
    Server.Send(data, 1335, ready(u"cn=someone"));
    Server.Send(data, 1335, ready(u"CN=ADA"));
    const auto sent = Received(data, 1330);
    ASSERT_EQ(sent.size(), 1u);
    const TvxExtensibleStringGetter r(sent[0]);
    EXPECT_EQ(r.GetUnicodeString(1000), u"cn=cy");
    EXPECT_EQ(r.GetUnicodeString(2000), u"s1");
    EXPECT_EQ(r.GetByteArray(2070), (TBytes{9, 8, 7}));
    // Both messages ask for a picture, whoever was chosen for the annotations. The value is false
    // because cn=cy is not known here as a proxy.
    EXPECT_EQ(live.Sends, (std::vector<bool>{false, false})) << "the live shares send a picture either way";
    Engine->SetLiveShares(nullptr);
}
