// The frame a live share shows around its area on the presenter's screen: its state ("Now Sharing", "Not
// Shared"), the area a region share captures, and the sharing-settings menu. The share makes it through the
// registry's frame maker once the engine has the share's annotator, tells it the share's state, reads a
// region's area from it on every tick, and answers its menu through the callbacks. Main thread.
#pragma once

#include <functional>
#include <memory>

#include "common/vxConferenceTypes.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "share/annotation/FMX.vxAnnotationToolLogic.h"

class IvxShareAnnotator;
class TvxConference;

class ILiveShareFrame {
  public:
    virtual ~ILiveShareFrame() = default;
    // The frame's own X window; 0 while it has none.
    virtual uint32_t GetWindow() = 0;
    virtual void Show() = 0;
    // Green "Now Sharing" while the share is active, red "Not Shared" otherwise.
    virtual void SetShowActive(bool lActive) = 0;
    // The area inside the frame on the screen: what a region share captures.
    virtual TRect GetRegionBounds() = 0;
    // An application share that waits for its launcher's next window, and the window it then follows.
    virtual void SetNeedWaitingForNextWindow(bool lValue) {}
    virtual void ChangeTargetWindow(uintptr_t lWindow) {}
    // The participant in control of the share (empty: nobody); the frame offers "Stop Control" meanwhile.
    virtual void SetControlDN(const String& lControlDN) {}
    // Annotation mode: view mode leaves it, annotate mode enters it, edit mode shows the surface to draw on.
    virtual bool IsAnnotationMode() { return false; }
    virtual void SetViewMode() {}
    virtual void SetAnnotateMode() {}
    virtual void SetEditMode() {}
    // The annotations kept off the screen while the share captures the picture that viewers keep meanwhile.
    virtual void SetAnnotationsHidden(bool lHidden) {}
    // The tool bar's file dialog opens and closes.
    virtual void StartFileChoice() {}
    virtual void EndFileChoice() {}
    // The share stopped from the tool bar: the frame goes.
    virtual void CloseFrame() {}
    // A capture asked for from the frame's menu has been answered.
    virtual void NotifyCaptureCompleted() {}
    virtual void NotifySaved(const String& lFileName, int32_t lResult) {}
    virtual void NotifySnapshotDone(int32_t lResult) {}
    // Where the engine shows its notices about the share, on the screen, and the control there.
    virtual TPointF GetNotifierScreenPosistion() { return TPointF(); }
    virtual TObject* GetObjectAtNotifierPosistion() { return nullptr; }

    // Set by the share. The menu's "Share Audio": false when the engine refused.
    std::function<bool(bool lEnabled, const String& lDeviceId)> OnSelectAudio;
    // The menu's "Stop Control".
    std::function<void()> OnStopControl;
};

struct TLiveShareFrameParams {
    TvxConference* Conference = nullptr;
    String ShareDN;
    TShareType ShareType = shDesktop;
    uintptr_t Target = 0; // the shared window of application and web-browser shares
    String WindowName;    // the share's CN
    IvxShareAnnotator* Annotator = nullptr;
    bool AllowAnnotate = false;
    TRect RegionBounds; // the share's area when the frame is made
    TFocusWindowState FocusWindowState = fwsNormal;
    // For the frame's annotation tool bar: its actions and errors go to the share.
    TAnnotationToolbarActionEvent OnToolbarAction;
    TAnnotationToolbarErrorEvent OnToolbarError;
};

// Makes the frame of one share; null or an exception when it cannot.
using TLiveShareFrameMaker = std::function<std::unique_ptr<ILiveShareFrame>(const TLiveShareFrameParams&)>;

// The program's frame maker for the live shares of its engine; the live shares of that engine use it unless
// they were given one of their own. A null engine clears it. Main thread.
void SetProgramLiveShareFrameMaker(TvxConference* lConference, TLiveShareFrameMaker lMaker);
