// For the video views' tests: the stand-in logic with frames of the test's making (or of an engine's),
// installed for the fixture's life, and the users' tiles counted as the presenter would count them.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.VideoViews.Logic.h"
#include "conference/vxConference.h"

class TFakeVideoLogic : public TVideoViewsLogic {
  public:
    // The colour of the frame's pixel at (X, Y).
    using TPainter = std::function<uint32_t(int X, int Y)>;

    void SetFrame(const String& lDN, int lWidth, int lHeight, const TPainter& lPainter) {
        auto b = std::make_unique<TvxBitmap>(lWidth, lHeight);
        TBitmapData d;
        if (lWidth > 0 && lHeight > 0 && b->Map(TMapAccess::Write, d)) {
            for (int y = 0; y < lHeight; ++y)
                for (int x = 0; x < lWidth; ++x) {
                    const uint32_t c = lPainter(x, y) | 0xFF000000u;
                    std::memcpy(d.Data + ptrdiff_t(y) * d.Pitch + ptrdiff_t(x) * 4, &c, 4);
                }
            b->Unmap(d);
        }
        FFrames[lDN] = std::move(b);
    }
    // Frames of that engine's participants.
    void SetEngine(TvxConference* lEngine) { FEngine = lEngine; }
    void SetMyDN(const String& lDN) { FMyDN = lDN; }
    void SetShowNames(bool v) { FShowNames = v; }
    void SetStyle(TVideoStyle v) { FStyle = v; }

    void GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) override {
        if (FEngine) return FEngine->GetUserVideoBitmap(lUserDN, lProc);
        const auto it = FFrames.find(lUserDN);
        if (it != FFrames.end() && it->second->Width() > 0) lProc(*it->second);
    }
    TSize GetUserVideoDimensions(const String& lUserDN) override {
        if (FEngine) return {FEngine->GetUserVideoWidth(lUserDN), FEngine->GetUserVideoHeight(lUserDN)};
        const auto it = FFrames.find(lUserDN);
        return it == FFrames.end() ? TSize{} : TSize{it->second->Width(), it->second->Height()};
    }
    String GetMyDN() override { return FMyDN; }
    void ChangeUserVideo(const String& lUserDN) override { Toggled.push_back(lUserDN); }

    std::vector<String> Toggled;

  private:
    std::map<String, std::unique_ptr<TvxBitmap>> FFrames;
    TvxConference* FEngine = nullptr;
    String FMyDN;
};

// Installs a fake for the scope, then the stand-in of the program again; the attendee and audio logic the
// tiles ask answer from a data module of their own (in no meeting), freed at the end as the main window's
// closing frees them.
struct TFakeVideoLogicScope {
    TFakeVideoLogicScope() {
        SetVideoViewsLogic(Logic);
        SetDataModuleConference(Module.get());
    }
    ~TFakeVideoLogicScope() {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetDataModuleConference(nullptr);
        SetAttendeeLogicConference(nullptr);
        SetVideoViewsLogic(nullptr);
    }
    TFakeVideoLogicScope(const TFakeVideoLogicScope&) = delete;
    TFakeVideoLogicScope& operator=(const TFakeVideoLogicScope&) = delete;
    TFakeVideoLogic* operator->() { return Logic.get(); }
    std::unique_ptr<TDataModuleConference> Module = std::make_unique<TDataModuleConference>();
    std::shared_ptr<TFakeVideoLogic> Logic = std::make_shared<TFakeVideoLogic>();
};
