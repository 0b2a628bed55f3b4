// TFormShare: the viewer of one document, whiteboard, presentation or live share. The form is never shown as a
// window: its content moves into a closable tab of the main window's share tab control, and the form stays the
// owner of its controls and the share presenter's IViewShare. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Share.h"
#include "common/vxConferenceTypes.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxKeyWatcher.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TFrameShareMenus;
class TComboBox;
class TListBoxItem;
class TvxResizeManager;
class TvxTimer;
class TvxAnnotator;
class TFormAnnotationTool;
struct TvxAnnotatorUpdatePointerPosArgs;
enum TAnnotationToolbarAction : uint8_t;

using TabItemMouseDownEvent =
    TDelegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;
using TTabDeleteEvent = TDelegate<void(TvxClosableTabItem* lCurrentTabItem)>;

// Told of the share's scroll box moving under the user's hand (the window's own scrolling for the presenter
// is no news to it). A position the user scrolled to is the local user's own, so the presenter stops taking
// the view for the participant whose position it followed last.
class TScrollBarObserver {
  public:
    explicit TScrollBarObserver(const String& lShareDN) : FShareDN(lShareDN) {}
    void PosChanging() {}
    void PosChanged();

  private:
    // The presenter's share is looked up by it each time: the window may outlive the share and its logic.
    const String FShareDN;
};

class TFormShare : public TForm, public IViewShare, public IvxGetText {
  public:
    // Interval of the clipboard watch.
    static constexpr uint32_t cClipboardMs = 1000;

    TFormShare(TvxConference* lConference, TShare* lShare, TvxClosableTabControl* lTabControl,
               const TabItemMouseDownEvent& lTabItemShareMouseDown, const TTabDeleteEvent& lTabDeleteEvent,
               TForm* lMainForm);
    ~TFormShare() override;
    TFormShare(const TFormShare&) = delete;
    TFormShare& operator=(const TFormShare&) = delete;

    const String& GetShareDN() const { return FShareDN; }
    TvxClosableTabItem* GetTabItem() const { return FTabItem.Get(); }
    TFrameShareMenus* GetFrameShareMenus() const { return FrameShareMenus; }
    TSharePage GetCurrentPage() const { return FCurrentPage; }
    // The window has been laid out (its first paint happened).
    bool IsLaidOut() const { return FLaidOut; }
    // True while the picture has the focus and the share is under this user's remote control.
    bool IsHandleTab();
    // The live share windows (the deferred saves and prints look a window up before touching it).
    static bool IsLive(const TFormShare* lForm);

    // ---- the annotation tool window, one for all share windows
    static TFormAnnotationTool* GetAnnotationTool();
    // The share window whose annotator and handlers the tool window has, while it has them.
    static TFormShare* GetAnnotationToolOwner();
    // Closes the one annotation tool window, when open, after letting go of its annotator: for the pages that
    // are no share window (the welcome page, a media share).
    static void CloseAnnotationTool();
    bool IsAnnotationToolMoveForm(TObject* Sender, const TPointF& lDragPoint);
    void OnAnnotationToolMoveForm(TObject* Sender, const TPointF& lDPoint);
    void OnAnnotationToolButtonCloseClick(TObject* Sender);
    // Where the tool window was last dragged to (both 2147483648 while it was not).
    TPointF GetAnnotationPoint() const { return FAnnotationPoint; }
    // Places another participant's annotation pointer on the screen (the annotator's pointer handler).
    void AnnotatorUpdatePointerPos(TvxAnnotator* Sender, TvxAnnotatorUpdatePointerPosArgs& lArgs);
    // The file type the pending save gives a chosen name, which it may change to ".png": 0 BMP, 1 PNG, 2 JPEG.
    static int32_t SaveFileType(String& lName);

    // ---- IViewShare
    void ReleaseShareView() override;
    void UpdateControls() override;
    void ActivateShare() override;
    void InvalidateShare() override;
    int32_t GetZoom() override;
    void SetZoom(int32_t lZoomRate) override;
    bool IsScrollChecked() override;
    void GetScrollInfo(TShareScrollInfo& lHorizontal, TShareScrollInfo& lVertical) override;
    void SetScroll(float lX, float lY) override;
    void ShowDefaultFit() override;
    void SetPage(int32_t lPage) override;
    void ShowPage(TSharePage lPage) override;
    void DownloadProgress(int32_t lPercent, const String& lShareName) override;
    void DownloadEnd(const String& lShareName, int32_t lPageCount) override;
    void ShareLiveStopWithConfirmation() override;
    void ShareLiveSaveRequest(TvxBitmap* lBitmap) override;
    void SetClipboardText(const String& lText) override;
    void SetRotation(int32_t lAngle) override;
    void NotifySaveResult(const String& lFileName, int32_t lResult) override;
    void NotifySnapshotResult(int32_t lResult) override;
    void NotifyPrintResult(int32_t lError) override;
    // ---- IvxGetText
    void OnChangeLanguage(TObject* Sender) override;

    // ---- the controls (owned by the form)
    TvxLayout* LayoutMain = nullptr;
    TFrameShareMenus* FrameShareMenus = nullptr;
    TvxRectangle* RectangleWarning = nullptr;
    TvxLabel* LabelWarning = nullptr;
    TvxButton* ButtonCloseWarning = nullptr;
    TvxRectangle* RectangleBackground = nullptr;
    TvxLayout* PageLoading = nullptr;
    TvxLabel* LabelLoading = nullptr;
    TvxLayout* PageProgress = nullptr;
    TvxLayout* LayoutProgress = nullptr;
    TvxLabel* LabelReceiving = nullptr;
    TvxProgressBar* ProgressBar = nullptr;
    TvxLayout* PageNoLoopback = nullptr;
    TvxLabel* LabelNoLoopback = nullptr;
    TvxLayout* PageShare = nullptr;
    TScrollBox* ScrollBoxShare = nullptr;
    // Holds the turned picture at its turned size, so the scroll range follows the rotation.
    TvxLayout* LayoutRotated = nullptr;
    TPaintBox* PaintBoxShare = nullptr;
    TPaintBox* PaintBoxAnnotator = nullptr;
    TvxLayout* LayoutLiveSharePointerContainer = nullptr;
    TvxLayout* LayoutLiveSharePointer = nullptr;
    TPaintBox* ImageLiveSharePointer = nullptr;
    TvxLayout* LayoutLiveSharePointerHalo = nullptr;
    TvxRectangle* ImageLiveSharePointerHaloUp = nullptr;
    TvxRectangle* ImageLiveSharePointerHaloDown = nullptr;

  private:
    // ---- annotation (HX.Form.Share.Annotation.cpp)
    TvxAnnotator* Annotator();
    void PrepareAnnotator();
    void AllowAnnotate(bool lValue);
    bool IsAnnotationWanted();
    void UpdateAnnotationToolVisibility();
    void ShowAnnotationTool();
    void HideAnnotationTool();
    void ShowAnnotator();
    void HideAnnotator();
    void UpdateAnnotator();
    void UpdateAnnotatorAndPointer();
    void AnnotationToolAction(TObject* Sender, TAnnotationToolbarAction lAction);
    void AnnotationCheckboxChange(TObject* Sender);
    void TimerAnnotatorTimer(TObject* Sender);
    // A live share whose picture this computer captures.
    bool IsCapturedHere();
    void RedrawAndActivate();
    void SetAnnotationChecked(bool lValue);
    void ReleaseAnnotationTool();

    // ---- saving, printing and snapshots (HX.Form.Share.Output.cpp)
    void ButtonSaveClick(TObject* Sender);
    void ButtonPrintClick(TObject* Sender);
    void ButtonSnapshotClick(TObject* Sender);
    void DelayedShowSave();
    void DelayedShowPrint();
    void Save();
    void SaveDocument();
    void SaveBitmap(std::shared_ptr<TvxBitmap> lBitmap);
    void DelayedSaveBitmap(std::shared_ptr<TvxBitmap> lBitmap);
    void StartPendingSave(const String& lName, std::shared_ptr<TvxBitmap> lBitmap);
    void PendingSaveFire(size_t lIndex);
    void Print();
    void ShowError(const String& lText);

    void BuildLayout();
    void WireMenus();
    void CreateTab(const TabItemMouseDownEvent& lMouseDown);
    void LayoutMainPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void ResizeTimerTimer(TObject* Sender);
    void PaintBoxSharePaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void LivePointerPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void PaintBoxShareMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void PaintBoxShareMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void PaintBoxShareMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ScrollBoxShareResize(TObject* Sender);
    void ScrollBoxViewportChange(TObject* Sender);
    // Tells the engine which part of the picture the view shows, so a zoomed live picture is stretched only there.
    void ShowVisiblePart();
    void MenusChangeZoom(TObject* Sender, int32_t lZoomRate);
    void MenuLanguageChange(TObject* Sender);
    void ButtonStopSharingClick(TObject* Sender);
    void RemoteControlClick(TObject* Sender);
    void RotateClick(bool lClockwise);
    void ComboBoxPageChange(TObject* Sender);
    void ComboBoxPageUser(TObject* Sender);
    void ComboBoxPageKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void ComboBoxPageItemPaint(const TComboBox& lBox, const TListBoxItem& lItem, TCanvas& lCanvas, const TRectF& lRect);
    void StayOnTopChange(TObject* Sender);
    // Every key of the program: the picture's keys go to the share (a controlled screen, or a document's pages).
    void KeyWatcherKey(TvxKeyWatcher::TKeyEventType lEventType, bool lIsIMEOn, Word lKeyCode, Char lKeyChar,
                       TShiftState lShift);
    // The shared application's window of an own application or web-browser share kept above the others.
    bool OwnsApplicationShare();
    void StoreWindowStatus();
    void StayOnTop(bool lValue);
    void RestoreWindowStatus();
    void ClipboardTimerTimer(TObject* Sender);
    void OnFullScreenOn(TObject* Sender, const String& lNotifyDN);
    void OnFullScreenOff(TObject* Sender, const String& lNotifyDN);
    void OnConferenceClosed(TObject* Sender, const String& lNotifyDN);
    void OnMainFormClosing(TObject* Sender, const String& lNotifyDN);
    void CloseAndRelease(bool lTellMainWindow);
    void OnPopupPageChanged(TObject* Sender, const String& lNotifyDN);
    void DelayedStopSharing(const TValue& lParam);
    void RegisterEvents(bool lRegister);

    void DoResize();
    void ApplyResampleRequest(const struct TShareResampleRequest& lRequest);
    void StoreZoom(int32_t lZoom);
    void TellLayoutManagerZoom();
    void StopFitting();
    void UpdateLiveSharePointer();
    void UpdateNoLoopbackMessage();
    void UpdateWarning();
    bool UpdateRemoteControlCaption();
    void SetupShareMenus();
    void UpdatePageControls();
    // Gives the tab back; the main window hears of it first unless it is closing itself.
    void CloseWindow(bool lTellMainWindow = true);
    int32_t RotateAngle();
    TShareType ShareType();

    TvxConference* const FConference;
    TShare* FShare; // null once the presenter let the window go
    const String FShareDN;
    // Weak: the main window may go first, and its tab control with the tab.
    const TWeak<TvxClosableTabControl> FTabControl;
    TForm* const FMainForm;
    TWeak<TvxClosableTabItem> FTabItem;
    TTabDeleteEvent FOnTabDelete;
    bool FAllowScrollResize = true;
    bool FAllowPagesChange = false;
    bool FAllowAnnotate = true;
    bool FResetAnnotator = false;
    bool FResetAnnotatorImmediately = false;
    TvxResizeManager* FResizeManager = nullptr; // owned by the form
    std::unique_ptr<TTimer> FResizeTimer;
    TSharePage FCurrentPage = pgShare;
    String FClipboardText;
    std::unique_ptr<TvxTimer> FClipboardTimer;
    bool FLaidOut = false;
    std::unique_ptr<TScrollBarObserver> FScrollBoxObserver;
    // Set while the window scrolls for the presenter: that is no scrolling of the user's.
    bool FScrolling = false;
    bool FReleased = false;
    // The shared application's window and whether it was kept above the others before this window.
    struct TWinodwState {
        bool FStayOnTop = false;
        uint32_t FWindow = 0;
    } FWindowState;
    bool FClosed = false;
    bool FEventsRegistered = false;
    // Annotation.
    TPointF FAnnotationPoint{2147483648.0f, 2147483648.0f};
    TPoint FAnnotationSize;
    std::unique_ptr<TTimer> TimerAnnotator;
    // Saves waiting their 200 ms, each with its file and picture (none: the share's current picture); a save
    // that fired stays, empty, until the window goes (its timer is in its own handler then).
    struct TShareSaveData {
        String Name;
        std::shared_ptr<TvxBitmap> Bitmap;
        std::unique_ptr<TTimer> Timer;
        bool Done = false;
    };
    std::vector<std::unique_ptr<TShareSaveData>> FPendingSaves;
    // Set while the window goes: deferred work finds it gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
