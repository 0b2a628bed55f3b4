// Forms, frames, the application object and the screen. A form is the root of a control tree and owns
// one top-level window once it is shown (when a display exists); without a display it still lays out,
// hit-tests and routes input, which is how the tests drive it. Main thread only, like every Qt object.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Controls.h"

class TWindowHandle; // the platform's window of a form (FMX.Platform.h)

enum class TFormBorderStyle : uint8_t { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum class TFormStyle : uint8_t { Normal, Popup, StayOnTop };
enum class TFormPosition : uint8_t {
    Designed,
    Default,
    DefaultPosOnly,
    DefaultSizeOnly,
    ScreenCenter,
    DesktopCenter,
    MainFormCenter,
    OwnerFormCenter
};
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;
enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrTryAgain = 10;
inline constexpr TModalResult mrContinue = 11;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

using TCloseEvent = TDelegate<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TDelegate<void(TObject* Sender, bool& CanClose)>;

class TCommonCustomForm;

// Sees the input of every form before the form routes it, so that open menus and pop-ups can take the
// keys and close on a click elsewhere. The hook added last is asked first; one that answers true takes
// the event and the form does nothing more with it.
class IFormInputHook {
  public:
    virtual bool FormMouseDown(TCommonCustomForm&, TMouseButton, TShiftState, float, float) { return false; }
    virtual bool FormMouseMove(TCommonCustomForm&, TShiftState, float, float) { return false; }
    virtual bool FormMouseUp(TCommonCustomForm&, TMouseButton, TShiftState, float, float) { return false; }
    virtual bool FormKeyDown(TCommonCustomForm&, Word&, Char&, TShiftState) { return false; }
    virtual bool FormKeyUp(TCommonCustomForm&, Word&, Char&, TShiftState) { return false; }
    // A key that no control of the form took (a menu's shortcut).
    virtual bool FormShortCut(TCommonCustomForm&, Word&, Char&, TShiftState) { return false; }

  protected:
    ~IFormInputHook() = default;
};
void AddFormInputHook(IFormInputHook* AHook);
void RemoveFormInputHook(IFormInputHook* AHook);

class TCommonCustomForm : public TFmxObject, public IScene {
  public:
    explicit TCommonCustomForm(TComponent* AOwner = nullptr);
    ~TCommonCustomForm() override;

    // ---- the window; positions are screen pixels, the size is the client area's
    const String& GetCaption() const { return FCaption; }
    void SetCaption(const String& v);
    int GetLeft() const { return FLeft; }
    int GetTop() const { return FTop; }
    int GetWidth() const { return FWidth; }
    int GetHeight() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    int GetClientWidth() const { return FWidth; }
    int GetClientHeight() const { return FHeight; }
    void SetClientWidth(int v) { SetWidth(v); }
    void SetClientHeight(int v) { SetHeight(v); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect GetBounds() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    TRectF GetClientRect() const { return {0, 0, float(FWidth), float(FHeight)}; }
    TBounds& GetPadding() { return FPadding; }

    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle v);
    TFormStyle GetFormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle v);
    TBorderIcons GetBorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons v);
    TFormPosition GetPosition() const { return FPosition; }
    void SetPosition(TFormPosition v) { FPosition = v; }
    TWindowState GetWindowState() const { return FWindowState; }
    void SetWindowState(TWindowState v);
    bool GetFullScreen() const { return FFullScreen; }
    void SetFullScreen(bool v);
    // Whether the window system shows the window full screen (the window manager may change it on its own).
    bool GetShownFullScreen() const { return FShownFullScreen; }
    // Whether the form's own full-screen change is still on its way: until the window system shows the state
    // asked for, the states and sizes it reports belong to that change.
    bool IsAwaitingFullScreenState() const { return FAwaitingFullScreenState; }
    // A see-through window: only what the tree paints shows.
    bool GetTransparency() const { return FTransparency; }
    void SetTransparency(bool v);
    // The background painted under the tree.
    TBrush& GetFill() { return FFill; }
    // Shown without taking the activation (notices, balloons).
    bool GetShowActivated() const { return FShowActivated; }
    void SetShowActivated(bool v);
    // Kept out of the task bar and the pager (pop-ups, balloons, waiting windows).
    bool GetSkipTaskbar() const { return FSkipTaskbar; }
    void SetSkipTaskbar(bool v);
    // The window's visible shape, an outline in client pixels (empty: the whole rectangle). Without a
    // compositor this is how a translucent callout shows as its outline and not as a black box.
    const TPathData& GetWindowShape() const { return FWindowShape; }
    void SetWindowShape(const TPathData& APath);

    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v);
    void Show();
    void Hide();
    // Asks CloseQuery, then OnClose decides: hide (the default), free, minimise or nothing. The main
    // form ends the application; a modal form ends its modal loop with mrCancel.
    void Close();
    // Shows the form and runs a nested loop until ModalResult is set or the form closes; loops nest.
    TModalResult ShowModal();
    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult v);
    bool IsModal() const { return FModalLevel > 0; }
    virtual bool CloseQuery();
    bool GetActive() const { return FActive; }
    void Activate();
    // The form stops being the active one and its OnDeactivate runs, also when it never had the focus (a
    // balloon shown without taking it closes so).
    void Deactivate();
    void BringToFront();
    TWindowHandle* GetHandle() const { return FHandle.get(); }
    // Hands the pointer to the window manager's interactive move (the left button must be down);
    // false without a window or where the window system has none.
    bool StartSystemMove();
    // Moved runs for every position of a move by the window manager, not only for the last one.
    void SetTrackSystemMoves(bool v);

    // ---- painting
    void Invalidate();
    // Paints the tree's part inside a rectangle of the client area (the pre-paint pass first).
    void PaintRects(TCanvas& ACanvas, const TRectF& AUpdateRect);
    // The whole client area drawn into a new bitmap at a scene scale (1 or 2); no window needed.
    std::unique_ptr<TBitmap> MakeScreenshot(float AScale = 1);
    // The union of what was invalidated since the last paint (client coordinates).
    TRectF GetUpdateRect() const { return FUpdateRect; }

    // ---- the tree and coordinates
    void Realign();
    TPointF ClientToScreen(const TPointF& P) const;
    TPointF ScreenToClient(const TPointF& P) const;
    // The control under a screen point by the hit-test rules, or null.
    TControl* ObjectAtPoint(const TPointF& AScreenPoint);
    TControl* GetHovered() const { return FHovered.Get(); }
    TControl* GetActiveControl() const { return GetFocused(); }
    void SetActiveControl(TControl* v) { SetFocused(v); }
    // The next control that takes the focus by the tab order (with GoForward false, the previous one).
    TControl* FindNextTabStop(TControl* ACurrent, bool GoForward) const;

    // ---- input, in client coordinates: the window (or a test) calls these
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseMove(TShiftState Shift, float X, float Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled);
    virtual void MouseLeave();
    virtual void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift);
    virtual void KeyUp(Word& Key, Char& KeyChar, TShiftState Shift);
    // A drag of files from outside the program at a client point: what the control there accepts, and the
    // drop (false when no control took it).
    TDragOperation DragOver(const TDragObject& Data, float X, float Y);
    bool DragDrop(const TDragObject& Data, float X, float Y);

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnResize;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TOnPaintEvent OnPaint;

    // ---- IScene
    TFmxObject* GetSceneObject() override { return this; }
    void AddUpdateRect(const TRectF& R) override;
    float GetSceneScale() const override;
    TPointF LocalToScreen(const TPointF& P) const override { return ClientToScreen(P); }
    TPointF ScreenToLocal(const TPointF& P) const override { return ScreenToClient(P); }
    TControl* GetFocused() const override { return FFocused.Get(); }
    void SetFocused(TControl* AControl) override;
    TControl* GetCaptured() const override { return FCaptured.Get(); }
    void SetCaptured(TControl* AControl) override;
    void ControlLeaving(TControl* AControl) override;
    // The tree moved under a still mouse: the hover is checked again from the main loop.
    void ChildrenChanged() override;
    void RealignScene() override { Realign(); }

    // ---- called by the window
    void WindowResized(int AWidth, int AHeight);
    void WindowMoved(int ALeft, int ATop);
    void WindowActivated(bool AActive);
    // The window system's full-screen state. A change that is not the answer to the form's own request is
    // told through Resize, as the window manager's change of the window's size would be.
    void WindowFullScreenReported(bool AFullScreen);
    // The window manager's state of a shown window (the user maximised, iconified or restored it there): the
    // form's WindowState follows, so that a later request puts back what the user had.
    void WindowStateReported(TWindowState AState);
    void WindowCloseRequest() { Close(); }
    // The window painted: what was invalidated is clean again.
    void WindowPainted() { FUpdateRect = {}; }

  protected:
    void ChangeChildren() override;
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& Action);
    virtual void Resize();
    // The window system moved the window (the user or the window manager, not SetBounds).
    virtual void Moved() {}
    virtual void PaintBackground(TCanvas& ACanvas, const TRectF& ARect);

  private:
    void SetHovered(TControl* AControl);
    void CreateHandle();
    void ApplyInitialPosition();
    void UpdateCursor(TControl* AControl);
    void FocusFirstIfNone();
    void RecheckHover();

    std::unique_ptr<TWindowHandle> FHandle;
    String FCaption;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 640;
    int FHeight = 480;
    TBounds FPadding;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
    TFormStyle FFormStyle = TFormStyle::Normal;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormPosition FPosition = TFormPosition::DefaultPosOnly;
    TWindowState FWindowState = wsNormal;
    bool FFullScreen = false;
    bool FShownFullScreen = false;
    // Set from the form's own full-screen request until the window system shows that state.
    bool FAwaitingFullScreenState = false;
    bool FTransparency = false;
    bool FShowActivated = true;
    bool FSkipTaskbar = false;
    bool FTrackSystemMoves = false;
    TPathData FWindowShape;
    TBrush FFill{TBrushKind::Solid, TAlphaColors::Whitesmoke};
    bool FVisible = false;
    bool FActive = false;
    bool FInitiallyPlaced = false;
    TModalResult FModalResult = mrNone;
    int FModalLevel = 0;
    bool FAligning = false;
    float FLastAlignWidth = 0;
    float FLastAlignHeight = 0;
    TRectF FUpdateRect;
    TWeak<TControl> FFocused;
    TWeak<TControl> FCaptured;
    TWeak<TControl> FHovered;
    TWeak<TControl> FPressed;
    TCursor FShownCursor = crDefault;
    TPointF FMousePos;
    bool FMouseInside = false;
    bool FHoverCheckPending = false;
};

class TCustomForm : public TCommonCustomForm {
  public:
    using TCommonCustomForm::TCommonCustomForm;
};

class TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
};

// A reusable part of a form: a control holding its own subtree.
class TFrame : public TControl {
  public:
    explicit TFrame(TComponent* AOwner = nullptr);
};

// ---------------------------------------------------------------- the application

class TApplication : public TComponent {
  public:
    TApplication();
    // Frees the forms while the application object is whole: they leave it as main form.
    ~TApplication() override;
    // Creates the toolkit's application object once (Qt; the platform plug-in follows QT_QPA_PLATFORM)
    // and bridges its event loop to the main loop: timers, posted and synchronised calls run inside it,
    // also while a modal loop runs.
    void Initialize();
    bool HasDisplay() const;
    // Runs the event loop until Terminate.
    void Run();
    void Terminate();
    bool GetTerminated() const { return FTerminated; }
    // Serves the window system's events and the main loop once.
    void ProcessMessages();
    TCommonCustomForm* GetMainForm() const { return FMainForm; }
    void SetMainForm(TCommonCustomForm* v) { FMainForm = v; }
    // Where exceptions of event handlers go.
    void HandleException(std::exception_ptr E);
    TDelegate<void(TObject* Sender, std::exception_ptr E)> OnException;
    const String& GetTitle() const { return FTitle; }
    void SetTitle(const String& v) { FTitle = v; }

    template <class T> void CreateForm(T*& AReference) {
        AReference = new T(this);
        if (!FMainForm) FMainForm = AReference;
    }

  private:
    TCommonCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
    String FTitle;
};

extern TApplication* Application;

// ---------------------------------------------------------------- the screen

struct TDisplay {
    int Index = 0;
    bool Primary = false;
    TRect BoundsRect;
    TRect WorkareaRect;
    float Scale = 1;
    String Name;
};

class TScreen : public TObject {
  public:
    int GetFormCount() const { return int(FForms.size()); }
    TCommonCustomForm* GetForm(int Index) const { return FForms.at(size_t(Index)); }
    int IndexOfForm(const TCommonCustomForm* AForm) const;
    // Moves a form to a position of the list (0 = first).
    void MoveForm(TCommonCustomForm* AForm, int NewIndex);
    TCommonCustomForm* GetActiveForm() const { return FActiveForm; }
    void SetActiveForm(TCommonCustomForm* v);

    // Displays as the window system reports them now (none without a display).
    int GetDisplayCount() const;
    TDisplay GetDisplay(int Index) const;
    // The display that contains the point, else the nearest one.
    TDisplay DisplayFromPoint(const TPointF& P) const;
    // The display that holds most of the rectangle.
    TDisplay DisplayFromRect(const TRectF& R) const;
    TDisplay DisplayFromForm(const TCommonCustomForm* AForm) const;
    TRect GetDesktopRect() const;
    TRect GetWorkAreaRect() const;
    TPointF GetMousePos() const;

  private:
    friend class TCommonCustomForm;
    std::vector<TCommonCustomForm*> FForms;
    TCommonCustomForm* FActiveForm = nullptr;
};

extern TScreen* Screen;
