// Saving, printing and copying share pictures: wishes for a live share ride on one capture that a fake live
// share completes from its own thread; pictures the engine holds come from shares of the local meeting server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxDocumentTestPdf.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"meeting-capture";
const String cSelf = u"cn=ada";

using vxtest::cBlue;
using vxtest::cRed;
using vxtest::cWhite;
using vxtest::PixelAt;
using vxtest::TPixel;

std::unique_ptr<TvxBitmap> FilledBitmap(int lWidth, int lHeight, TPixel lPixel) {
    auto b = std::make_unique<TvxBitmap>(lWidth, lHeight);
    TBitmapData d;
    if (b->Map(TMapAccess::Write, d)) {
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x)
                std::memcpy(d.Data + size_t(y) * d.Pitch + size_t(x) * 4, &lPixel, 4);
        b->Unmap(d);
    }
    return b;
}

// A written picture read back: its format from the file's first bytes, then the picture itself.
struct TPictureFile {
    explicit TPictureFile(const String& lFile) {
        if (!FileExists(lFile)) return;
        const std::string raw = vxtest::ReadFileBytes(UTF8Encode(lFile));
        const TBytes bytes(raw.begin(), raw.end());
        const auto starts = [&](std::initializer_list<uint8_t> lMagic) {
            return bytes.size() >= lMagic.size() && std::equal(lMagic.begin(), lMagic.end(), bytes.begin());
        };
        Format = starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) ? "PNG"
                 : starts({'B', 'M'})                                  ? "BMP"
                 : starts({0xFF, 0xD8, 0xFF})                          ? "JPEG"
                                                                       : "?";
        TBytesStream stream(bytes);
        stream.SetPosition(0);
        Picture.reset(TvxBitmap::CreateFromStream(stream));
    }
    int Width() const { return Picture ? Picture->Width() : 0; }
    int Height() const { return Picture ? std::abs(Picture->Height()) : 0; }
    std::string Format = "none";
    std::unique_ptr<TvxBitmap> Picture;
};

// Completes capture requests from a thread of its own, as the live share does.
class FakeLiveShares : public vxtest::TNullLiveShares {
  public:
    void Delete(const String& lDN) override {
        TLockGuard g(FLock);
        FDeleted.push_back(lDN);
    }
    void RequestCapture(const String& lDN, std::shared_ptr<ILiveShareCaptureRequest> lRequest) override {
        TLockGuard g(FLock);
        FCaptures.emplace_back(lDN, std::move(lRequest));
    }
    void NotifySaved(const String& lDN, const String& lFileName, int32_t lResult) override {
        Notices.push_back(u"saved " + lDN + u" " + ExtractFileName(lFileName) + u" " + IntToStr(lResult));
    }
    void NotifySnapshotDone(const String& lDN, int32_t lResult) override {
        Notices.push_back(u"snapshot " + lDN + u" " + IntToStr(lResult));
    }

    size_t CaptureCount() {
        TLockGuard g(FLock);
        return FCaptures.size();
    }
    bool WasDeleted(const String& lDN) {
        TLockGuard g(FLock);
        return std::find(FDeleted.begin(), FDeleted.end(), lDN) != FDeleted.end();
    }
    // Completes capture lIndex on another thread with the result and picture (none: a failed capture).
    void Complete(size_t lIndex, TLiveShareCaptureResult lResult, TvxBitmap* lPicture) {
        std::pair<String, std::shared_ptr<ILiveShareCaptureRequest>> c;
        {
            TLockGuard g(FLock);
            c = FCaptures.at(lIndex);
        }
        std::thread([&] { c.second->NotifyDone(c.first, lResult, lPicture); }).join();
    }
    std::vector<String> Notices; // main thread

  private:
    TCriticalSection FLock;
    std::vector<std::pair<String, std::shared_ptr<ILiveShareCaptureRequest>>> FCaptures VX_GUARDED_BY(FLock);
    std::vector<String> FDeleted VX_GUARDED_BY(FLock);
};

// What the annotators printed; Print may be held until the test lets it go.
struct TPrints {
    std::atomic<int> Count{0};
    std::atomic<bool> Returned{false};
    std::atomic<float> Scale{0};
    std::atomic<bool> PrinterMode{false};
    std::atomic<bool> Hold{false};
    TEvent Entered{true, false}, Release{true, false};
};

// Prints a red square of 10 annotation units in the top-left corner, at the canvas's scale.
class FakeAnnotator : public vxtest::TNullShareAnnotator {
  public:
    explicit FakeAnnotator(TPrints& lPrints) : FPrints(lPrints) {}
    void Print(int32_t, TvxAnnotationCanvas& lCanvas) override {
        FPrints.Entered.SetEvent();
        if (FPrints.Hold) FPrints.Release.WaitFor(cWaitMs);
        FPrints.Scale = lCanvas.GetScaleX();
        FPrints.PrinterMode = lCanvas.GetPrinterMode();
        const int side = int(10 * lCanvas.GetScaleX());
        TBitmapData d;
        if (lCanvas.GetInScene() && lCanvas.GetTarget().Map(TMapAccess::ReadWrite, d)) {
            for (int y = 0; y < std::min(side, d.Height); ++y)
                for (int x = 0; x < std::min(side, d.Width); ++x)
                    std::memcpy(d.Data + size_t(y) * d.Pitch + size_t(x) * 4, &cRed, 4);
            lCanvas.GetTarget().Unmap(d);
        }
        ++FPrints.Count;
        FPrints.Returned = true;
    }
    bool HasAnnotations(int32_t) override { return true; }
    float GetImageScale() override { return 0.5f; }

  private:
    TPrints& FPrints;
};

// The engine's reports in order (main thread).
struct TCaptureEvents {
    void Watch(TvxConference& e, bool lSaveEvent = true) {
        if (lSaveEvent)
            e.OnShareLiveSave = [this](TObject*, const String& dn, const String& file, int32_t code) {
                Log.push_back(u"save " + dn + u" " + ExtractFileName(file) + u" " + IntToStr(code));
            };
        e.OnShareLiveSaveRequest = [this](TObject*, const String& dn, TvxBitmap* b) {
            Log.push_back(u"name? " + dn);
            if (!b) return;
            Asked = std::make_unique<TvxBitmap>();
            Asked->Assign(*b);
        };
        e.OnShareLiveSnapshot = [this](TObject*, const String& dn, int32_t code) {
            Log.push_back(u"snapshot " + dn + u" " + IntToStr(code));
        };
        e.OnShareLiveRequestPrint = [this](TObject*, const String& dn, TvxBitmap* b, int32_t code) {
            Log.push_back(u"print " + dn + u" " + IntToStr(code) + (b ? u" picture" : u" none"));
        };
        e.OnError = [this](TObject*, int32_t type, int32_t code, const String& text) {
            Log.push_back(u"error " + IntToStr(type) + u" " + IntToStr(code) + u" " + text);
        };
    }
    std::vector<String> Log;
    std::unique_ptr<TvxBitmap> Asked; // the picture of the last request to name a file
};

class LiveCaptureTest : public ::testing::Test {
  protected:
    LiveCaptureTest() {
        Engine->SetDN(cSelf);
        Engine->SetLiveShares(&Live);
        Events.Watch(*Engine);
    }
    String File(const std::string& lName) const { return UTF8Decode(Dir.File(lName)); }
    bool WaitForWorkers() {
        return RunUntil([&] { return Engine->GetLiveShareCaptureWorkerCount() == 0; }, cWaitMs);
    }

    vxtest::TempDir Dir;
    FakeLiveShares Live;
    TCaptureEvents Events;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
};

TEST_F(LiveCaptureTest, WishesMadeBeforeTheCaptureCompletesShareOneCaptureAndOneWorker) {
    Engine->RequestShareLiveSave(u"desk", File("shot.png"), stPng);
    Engine->RequestShareLivePrint(u"desk");
    Engine->RequestShareLiveSave(u"desk");
    EXPECT_EQ(Live.CaptureCount(), 1u);
    EXPECT_EQ(Engine->GetLiveShareCaptureWorkerCount(), 0);

    const auto picture = FilledBitmap(8, 6, cBlue);
    Live.Complete(0, TLiveShareCaptureResult::Succeed, picture.get());
    ASSERT_TRUE(RunUntil([&] { return Events.Log.size() == 3; }, cWaitMs));
    EXPECT_EQ(Events.Log, (std::vector<String>{u"save desk shot.png 0", u"name? desk", u"print desk 0 picture"}));
    ASSERT_TRUE(WaitForWorkers());

    const TPictureFile shot(File("shot.png"));
    EXPECT_EQ(shot.Format, "PNG");
    ASSERT_EQ(shot.Width(), 8);
    ASSERT_EQ(shot.Height(), 6);
    EXPECT_EQ(PixelAt(*shot.Picture, 7, 5), cBlue);
    // The request to name a file carries the picture and writes nothing itself.
    ASSERT_TRUE(Events.Asked);
    EXPECT_EQ(Events.Asked->Width(), 8);
    EXPECT_EQ(PixelAt(*Events.Asked, 0, 0), cBlue);
    const auto files = std::filesystem::directory_iterator(Dir.File(""));
    EXPECT_EQ(std::distance(begin(files), end(files)), 1);
    EXPECT_EQ(Live.Notices, std::vector<String>{}); // the share list does not name this client its owner

    // The capture closed the request: the next wish asks for a capture of its own.
    Engine->RequestShareLiveSnapshot(u"desk");
    EXPECT_EQ(Live.CaptureCount(), 2u);
}

TEST_F(LiveCaptureTest, AFailedCaptureReportsItsCodeToEveryWishAndWritesNothing) {
    const struct {
        TLiveShareCaptureResult Result;
        const char16_t* Code;
    } cases[] = {{TLiveShareCaptureResult::FailedNonActive, u"101"}, {TLiveShareCaptureResult::FailedOther, u"100"}};
    size_t capture = 0;
    for (const auto& c : cases) {
        Events.Log.clear();
        Engine->RequestShareLiveSave(u"desk", File("never.bmp"), stBmp);
        Engine->RequestShareLiveSnapshot(u"desk");
        Engine->RequestShareLivePrint(u"desk");
        Live.Complete(capture++, c.Result, nullptr);
        ASSERT_TRUE(RunUntil([&] { return Events.Log.size() == 3; }, cWaitMs)) << UTF8Encode(c.Code);
        const String code = c.Code;
        EXPECT_EQ(Events.Log, (std::vector<String>{u"save desk never.bmp " + code, u"error 1005 " + code + u" ",
                                                   u"print desk " + code + u" none"}));
        EXPECT_FALSE(FileExists(File("never.bmp")));
    }
    EXPECT_TRUE(WaitForWorkers());
}

TEST_F(LiveCaptureTest, AFileThatCannotBeWrittenFailsItAndEveryFileAfterIt) {
    Engine->OnShareLiveSave = nullptr; // failures then go to OnError
    Engine->RequestShareLiveSave(u"desk", File("no/such/folder/a.png"), stPng);
    Engine->RequestShareLiveSave(u"desk", File("b.jpg"), stJpg);
    const auto picture = FilledBitmap(4, 4, cWhite);
    Live.Complete(0, TLiveShareCaptureResult::Succeed, picture.get());
    ASSERT_TRUE(RunUntil([&] { return Events.Log.size() == 2; }, cWaitMs));
    EXPECT_EQ(Events.Log, (std::vector<String>{u"error 1005 102 ", u"error 1005 102 "}));
    // The second file is written all the same; the failure stays with the capture.
    EXPECT_EQ(TPictureFile(File("b.jpg")).Format, "JPEG");
    EXPECT_TRUE(WaitForWorkers());
}

TEST_F(LiveCaptureTest, NothingIsAskedOnceDispatchingStoppedAndLateCapturesReachNobody) {
    Engine->RequestShareLivePrint(u"desk");
    std::shared_ptr<IvxConferenceLiveshareCpatureRequest> request;
    Engine->CancelShareLiveCaptureRequest(u"desk", request);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->HasPrintRequest());
    const auto picture = FilledBitmap(2, 2, cWhite);
    Live.Complete(0, TLiveShareCaptureResult::Succeed, picture.get());
    EXPECT_EQ(Engine->GetLiveShareCaptureWorkerCount(), 0);

    // Going away, the engine forgets the open requests; their captures complete into nothing.
    Engine->RequestShareLiveSave(u"desk", File("late.png"), stPng);
    ASSERT_EQ(Live.CaptureCount(), 2u);
    Engine->StopDispatching();
    Engine->RequestShareLivePrint(u"other");
    EXPECT_EQ(Live.CaptureCount(), 2u);
    Engine.reset();
    Live.Complete(1, TLiveShareCaptureResult::Succeed, picture.get());
    EXPECT_FALSE(FileExists(File("late.png")));
    EXPECT_EQ(Events.Log, std::vector<String>{});
}

TEST(LiveCaptureRequest, KeepsItsWishesAndFilesInOrder) {
    TvxConferenceLiveshareCpatureRequest r(false);
    EXPECT_FALSE(r.GetNeedAnnotation());
    r.RequestSave(u"a.png", stPng);
    r.RequestSave(String(), stBmp);
    r.RequestSave(u"c.jpg", stJpg);
    r.RequestSave(String(), stBmp);
    EXPECT_TRUE(r.HasSaveRequest());
    EXPECT_TRUE(r.HasNonTitiledSaveRequest());
    r.RemoveNontitledSaveRequest();
    EXPECT_EQ(r.CopySaveFiles(), (std::vector<TSaveFileInfo>{{u"a.png", stPng}, {u"c.jpg", stJpg}}));
    EXPECT_FALSE(r.HasNonTitiledSaveRequest());

    TvxConferenceLiveshareCpatureRequest unnamed(true);
    unnamed.RequestSave(String(), stBmp);
    unnamed.RequestSnapshot();
    unnamed.RemoveNontitledSaveRequest();
    EXPECT_FALSE(unnamed.HasSaveRequest()); // no file left, no save wish
    EXPECT_TRUE(unnamed.HasSnapshotRequest());
    unnamed.ClearRequest(TvxConferenceLiveshareCpatureRequestType::Snapshot);
    EXPECT_FALSE(unnamed.HasSnapshotRequest());
    r.ClearRequest(TvxConferenceLiveshareCpatureRequestType::Save);
    EXPECT_FALSE(r.HasSaveRequest());
    EXPECT_TRUE(r.CopySaveFiles().empty());
}

// The live share holds the engine's request as the plain capture request; completed through it or through
// the base object, the request raises its one completion with itself as Sender.
TEST(LiveCaptureRequest, IsABaseCaptureRequestWithOneCompletion) {
    const auto request = std::make_shared<TvxConferenceLiveshareCpatureRequest>(true);
    std::vector<std::pair<TObject*, TLiveShareCaptureResult>> completed;
    request->SetOnRequestComplete(
        [&](TObject* Sender, const String& lDN, TLiveShareCaptureResult lResult, const TvxBitmap*) {
            EXPECT_EQ(lDN, u"desk");
            completed.emplace_back(Sender, lResult);
        });
    const std::shared_ptr<ILiveShareCaptureRequest> asHeld = request;
    TBaseLiveShareCaptureRequest& base = *request;
    asHeld->NotifyDone(u"desk", TLiveShareCaptureResult::Succeed, nullptr);
    base.NotifyDone(u"desk", TLiveShareCaptureResult::FailedNonActive, nullptr);
    EXPECT_EQ(dynamic_cast<TBaseLiveShareCaptureRequest*>(asHeld.get()), &base);
    EXPECT_EQ(completed, (std::vector<std::pair<TObject*, TLiveShareCaptureResult>>{
                             {request.get(), TLiveShareCaptureResult::Succeed},
                             {request.get(), TLiveShareCaptureResult::FailedNonActive}}));
}

// ---------------------------------------------------------------- shares of a meeting

struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnShareAdd = [this](TObject*, const String& dn, bool, TCSAction) { Added.push_back(dn); };
        Engine->SetLiveShares(&Live);
        Engine->GetShares().SetAnnotatorMaker(
            [this](const TShareAnnotatorParams&) { return std::make_unique<FakeAnnotator>(Prints); });
        Events.Watch(*Engine);
    }
    bool Has(const String& lDN) const { return std::find(Added.begin(), Added.end(), lDN) != Added.end(); }
    // Declared before the engine, which uses them until it goes.
    FakeLiveShares Live;
    TPrints Prints;
    TCaptureEvents Events;
    std::vector<String> Added;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
};

class LiveCaptureMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    LiveCaptureMeetingTest() : MeetingFixture(cMeeting, cWaitMs) {}
    // The host, with the shares announced and in its list.
    TPeer& HostWith(std::initializer_list<std::tuple<const char16_t*, TShareType, int, int>> lShares) {
        TPeer& ada = Join(cSelf);
        for (const auto& [dn, type, w, h] : lShares)
            ada.Engine->OutShareAdd(dn, dn, u"", u"", type, w, h, false);
        EXPECT_TRUE(WaitFor([&] { return ada.Added.size() == lShares.size(); }));
        return ada;
    }
    String File(const std::string& lName) const { return UTF8Decode(Dir.File(lName)); }
    // The host saves "wb" with its annotations; the worker is held in the painter.
    void PaintHeld(TPeer& ada) {
        ada.Prints.Hold = true;
        ada.Engine->ShareSaveBitmap(u"wb", File("last.png"), stPng, nullptr, true);
        ASSERT_EQ(ada.Prints.Entered.WaitFor(cWaitMs), wrSignaled);
    }
    // Lets the painter go only once the main thread serves calls from inside the engine's destruction: the
    // engine waits for the worker, which writes its file, and raises nothing.
    void DestroyAndLetThePainterGo(TPeer& ada) {
        std::thread releaser([&] {
            TThreadQueue::Main()->Send([] {});
            ada.Prints.Release.SetEvent();
        });
        ada.Engine.reset();
        EXPECT_TRUE(ada.Prints.Returned);
        EXPECT_EQ(TPictureFile(File("last.png")).Format, "PNG");
        EXPECT_EQ(ada.Events.Log, std::vector<String>{}); // a going engine raises nothing
        RunUntil([&] { return ada.Prints.Release.IsSet(); }, cWaitMs);
        releaser.join();
    }
    vxtest::TempDir Dir;
};

TEST_F(LiveCaptureMeetingTest, AWhiteboardIsSavedWhiteAtItsSizeWithTheAnnotationsWhenAsked) {
    TPeer& ada = HostWith({{u"wb", shWhiteboard, 40, 30}});
    ada.Engine->ShareSaveBitmap(u"wb", File("plain.bmp"), stBmp, nullptr, false);
    ada.Engine->ShareSaveBitmap(u"wb", File("marked.png"), stPng, nullptr, true);
    const auto given = FilledBitmap(80, 60, cWhite);
    ada.Engine->ShareSaveBitmap(u"wb", File("given.jpg"), stJpg, given.get(), true);
    ASSERT_TRUE(
        WaitFor([&] { return ada.Events.Log.size() == 3 && ada.Engine->GetLiveShareCaptureWorkerCount() == 0; }));
    std::sort(ada.Events.Log.begin(), ada.Events.Log.end());
    EXPECT_EQ(ada.Events.Log,
              (std::vector<String>{u"save wb given.jpg 0", u"save wb marked.png 0", u"save wb plain.bmp 0"}));
    // The owner's live share hears of every save.
    EXPECT_EQ(ada.Live.Notices.size(), 3u);

    const TPictureFile plain(File("plain.bmp"));
    EXPECT_EQ(plain.Format, "BMP");
    ASSERT_EQ(plain.Width(), 40);
    ASSERT_EQ(plain.Height(), 30);
    EXPECT_EQ(PixelAt(*plain.Picture, 0, 0), cWhite);
    EXPECT_EQ(PixelAt(*plain.Picture, 39, 29), cWhite);

    // Printed in printer mode at the picture's scale against the share times the annotator's image scale:
    // 1 x 0.5 over the whiteboard's own picture, a 5-pixel mark.
    const TPictureFile marked(File("marked.png"));
    EXPECT_EQ(marked.Format, "PNG");
    ASSERT_EQ(marked.Width(), 40);
    ASSERT_EQ(marked.Height(), 30);
    EXPECT_EQ(PixelAt(*marked.Picture, 4, 4), cRed);
    EXPECT_EQ(PixelAt(*marked.Picture, 6, 6), cWhite);
    EXPECT_TRUE(ada.Prints.PrinterMode);
    EXPECT_EQ(ada.Prints.Count, 2);

    const TPictureFile scaled(File("given.jpg"));
    EXPECT_EQ(scaled.Format, "JPEG");
    EXPECT_EQ(scaled.Width(), 80);
    EXPECT_EQ(scaled.Height(), 60);
}

TEST_F(LiveCaptureMeetingTest, ADocumentsPictureIsItsCurrentPageAndMediaSharesHaveNone) {
    VX_REQUIRE_PROGRAM("mutool");
    TPeer& ada = HostWith({{u"doc", shDocument, 119, 168}, {u"film", shMedia, 64, 48}});
    ada.Engine->GetShares().AddDocument(u"doc", vxtest::MakePdf(Dir, {vxtest::cPortraitPage}));
    ada.Engine->ShareSaveBitmap(u"doc", File("page.png"), stPng, nullptr, false);
    ASSERT_TRUE(
        WaitFor([&] { return ada.Events.Log.size() == 1 && ada.Engine->GetLiveShareCaptureWorkerCount() == 0; }));
    EXPECT_EQ(ada.Events.Log[0], u"save doc page.png 0");
    const TPictureFile page(File("page.png"));
    ASSERT_EQ(page.Width(), 119);
    ASSERT_EQ(page.Height(), 168);
    EXPECT_EQ(PixelAt(*page.Picture, 2, 2), cRed); // the red square in the page's top-left corner
    EXPECT_EQ(PixelAt(*page.Picture, 100, 150), cWhite);

    // A media share, and a share the list does not hold, have no picture: no worker, no event.
    ada.Engine->ShareSnapshotBitmap(u"film");
    ada.Engine->ShareSnapshotBitmap(u"nowhere");
    ada.Engine->ShareSaveBitmap(u"film", File("film.png"), stPng, nullptr, false);
    EXPECT_EQ(ada.Engine->GetLiveShareCaptureWorkerCount(), 0);
    // A snapshot of the document is reported to the owner's live share and as the snapshot event.
    ada.Engine->ShareSnapshotBitmap(u"doc");
    ASSERT_TRUE(WaitFor([&] { return ada.Events.Log.size() == 2; }));
    EXPECT_EQ(ada.Events.Log[1], u"snapshot doc 0");
    EXPECT_EQ(ada.Live.Notices, (std::vector<String>{u"saved doc page.png 0", u"snapshot doc 0"}));
    EXPECT_FALSE(FileExists(File("film.png")));
}

TEST_F(LiveCaptureMeetingTest, StoppingAShareSilencesItsRunningWorkerAndItsOpenCapture) {
    TPeer& ada = HostWith({{u"wb", shWhiteboard, 40, 30}});
    ada.Prints.Hold = true;
    ada.Engine->RequestShareLiveSave(u"wb", File("kept.png"), stPng);
    ada.Engine->RequestShareLiveSave(u"wb");
    ada.Engine->RequestShareLiveSnapshot(u"wb");
    ada.Engine->RequestShareLivePrint(u"wb");
    const auto picture = FilledBitmap(40, 30, cWhite);
    ada.Live.Complete(0, TLiveShareCaptureResult::Succeed, picture.get());
    ASSERT_EQ(ada.Prints.Entered.WaitFor(cWaitMs), wrSignaled); // the worker paints, holding the share list
    ada.Engine->RequestShareLivePrint(u"wb");                   // a second capture, still open
    ASSERT_EQ(ada.Live.CaptureCount(), 2u);

    ada.Engine->OutShareStop(u"wb", false, csaNone);
    ASSERT_TRUE(WaitFor([&] { return ada.Live.WasDeleted(u"wb"); }));
    ada.Prints.Release.SetEvent();
    // A detached worker still writes its files and asks for a name, but reports nothing else.
    ASSERT_TRUE(WaitFor([&] { return ada.Engine->GetLiveShareCaptureWorkerCount() == 0; }));
    EXPECT_EQ(ada.Events.Log, std::vector<String>{u"name? wb"});
    EXPECT_EQ(TPictureFile(File("kept.png")).Format, "PNG");
    // The open capture completes into nothing.
    ada.Live.Complete(1, TLiveShareCaptureResult::Succeed, picture.get());
    EXPECT_EQ(ada.Engine->GetLiveShareCaptureWorkerCount(), 0);
    EXPECT_EQ(ada.Live.Notices, std::vector<String>{});
}

TEST_F(LiveCaptureMeetingTest, TheEngineWaitsForItsWorkersBeforeItGoes) {
    TPeer& ada = HostWith({{u"wb", shWhiteboard, 40, 30}});
    PaintHeld(ada);
    DestroyAndLetThePainterGo(ada);
}

// The engine's going serves the main thread first while a session's handler ends (here one waiting for the share
// list the painter holds): a worker let go then reports to nobody.
TEST_F(LiveCaptureMeetingTest, AWorkerEndingWhileTheEngineStopsDispatchingReportsNothing) {
    TPeer& ada = HostWith({{u"wb", shWhiteboard, 40, 30}});
    int data = -1;
    for (const auto& c : Server.Connections())
        if (c.DN == cSelf && c.SessionType == tcpData && !c.Closed) data = c.Id;
    ASSERT_NE(data, -1);
    PaintHeld(ada);
    // A live packet for the share: its handler waits on the session's dispatch thread for the list.
    TvxExtensibleStringSetter packet;
    packet.SetUnicodeString(2000, u"wb");
    packet.SetByteArray(2040, TBytes{1, 2, 3});
    Server.Send(data, 1360, packet.ToByteArray());
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& l : Server.Log(data))
            if (!l.Incoming && l.Command == 1360) return true;
        return false;
    }));
    DestroyAndLetThePainterGo(ada);
    EXPECT_EQ(ada.Live.Notices, std::vector<String>{});
}

} // namespace
