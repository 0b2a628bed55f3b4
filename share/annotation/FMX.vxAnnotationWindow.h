// The annotation editor laid over a share view: it takes over the mouse, keys and painting of one paint box,
// draws the active page over what the paint box shows, turns the gestures of the current mode into shapes and
// commands, keeps the selection, the per-page undo lists and the local shared pointer. Every command it makes
// goes out through OnSendCommand. Main thread only; every access to the document is under the document lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.Objects.h"
#include "share/annotation/vxAnnotationCommands.h"
#include "share/annotation/vxAnnotationWindowCommon.h"

class TResizableControlWrapper;
class TvxAnnotationPointerSprite;

// A selection handle: row * 3 + column.
enum TvxSelectionDot : uint8_t { sdNW, sdN, sdNE, sdW, sdNone, sdE, sdSW, sdS, sdSE };

// The clipboard format of copied annotations.
inline constexpr const char16_t* cAnnotationClipboardFormat = u"QuorvaneAnnotations";

class TvxAnnotationWindow : public TObject {
  public:
    using TSendCommandEvent = std::function<void(TvxAnnotationWindow*, TvxAnnotationCustomCommand&)>;
    using TSelectionChangedEvent = std::function<void(TObject*, const TvxSelectedAnnotationList&)>;
    using TShowPopupEvent = std::function<void(TObject*, const TPointF& lScreen)>;
    using TScreenMouseMoveEvent = std::function<void(TObject*, int32_t lScreenX, int32_t lScreenY)>;
    using TWindowNotifyEvent = std::function<void(TObject*)>;
    // Milliseconds of a monotonic clock (the pointer's message pacing).
    using TClock = std::function<uint64_t()>;

    TvxAnnotationWindow(TvxAnnotationDocument* lDocument, int32_t lInitialPage, int32_t lPointerUpdateInterval,
                        TPaintBox* lPaintBox, float lImageScale);
    ~TvxAnnotationWindow() override;
    TvxAnnotationWindow(const TvxAnnotationWindow&) = delete;
    TvxAnnotationWindow& operator=(const TvxAnnotationWindow&) = delete;

    void Initialize(TPaintBox* lPaintBox);
    void ShutDown();
    void Show();
    void Hide();
    // Clears the selection and repaints.
    void Invalidate();
    void UpdateDisplay();
    void UpdateDefaults();

    TvxAnnotationMode GetMode() const { return FMode; }
    void SetMode(TvxAnnotationMode lMode);
    TvxAnnotationPage* GetPage() const { return FPage; }
    void SetPage(TvxAnnotationPage* lPage);
    int32_t GetPointerID() const { return FPointerID; }
    void SetPointerID(int32_t lValue) { FPointerID = lValue; }
    bool GetKeepPointerOnTop() const { return FKeepPointerOnTop; }
    void SetKeepPointerOnTop(bool lValue) { FKeepPointerOnTop = lValue; }
    bool GetHidePointerOnAppMinimize() const { return FHidePointerOnAppMinimize; }
    void SetHidePointerOnAppMinimize(bool lValue) { FHidePointerOnAppMinimize = lValue; }
    bool GetFreehandSmoothing() const { return FFreehandSmoothing; }
    void SetFreehandSmoothing(bool lValue) { FFreehandSmoothing = lValue; }
    float GetImageScale() const { return FImageScale; }
    void SetImageScale(float lValue) { FImageScale = lValue > 0 ? lValue : 1; }
    TvxAnnotationUndoManager& UndoManager() const { return *FUndoManager; }
    // The local pointer (present in pointer mode only).
    TvxAnnotationPointerSprite* AnnotationPointer() const { return FPointer.get(); }
    bool HasLocalPointer() const { return FPointerStarted; }
    TPointF LocalPointerVirtual() const { return FPointerVirtual; }
    bool LocalPointerVisible() const { return FPointerVisible; }
    TPaintBox* PaintBox() const { return FPaintBox; }

    // The styles; the annotator hands its kept ones over right after creation.
    const PvxAnnotationPen& PenLineStyle() const { return FPenLineStyle; }
    const PvxAnnotationPen& HighlighterLineStyle() const { return FHighlighterLineStyle; }
    const PvxAnnotationPen& BoxLineStyle() const { return FBoxLineStyle; }
    const PvxAnnotationBrush& BoxFillStyle() const { return FBoxFillStyle; }
    const PvxAnnotationTextFont& FontStyle() const { return FFontStyle; }
    void SetStyles(const IvxAnnotationPen& lPen, const IvxAnnotationPen& lHighlighter, const IvxAnnotationPen& lShape,
                   const IvxAnnotationBrush& lFill);
    // The pen of the current mode (pen, highlighter, or the shape outline), or none.
    PvxAnnotationPen CurrentLineStyle() const;
    PvxAnnotationBrush CurrentFillStyle() const { return FCurrentFillStyle; }
    PvxAnnotationTextFont CurrentFontStyle() const { return FCurrentTextFontStyle; }

    // ---- input, as the paint box gives it (view pixels)
    void MouseDown(TMouseButton lButton, TShiftState lShift, float lX, float lY);
    void MouseMove(TShiftState lShift, float lX, float lY);
    void MouseUp(TMouseButton lButton, TShiftState lShift, float lX, float lY);
    void MouseLeave();
    void KeyDown(Word& lKey, Char& lKeyChar, TShiftState lShift);

    // ---- operations
    bool HasAnnotations();
    bool HasSelection();
    int GetSelectionCount();
    const TvxSelectedAnnotationList& Selection() const { return FSelectedAnnotations; }
    void CopyToClipboard();
    void PasteFromClipboard();
    // The clipboard's annotation data pasted as PasteFromClipboard would.
    void PasteAnnotationData(const TBytes& lData);
    // The bytes that CopyToClipboard puts on the clipboard.
    TBytes SelectionToClipboardData();
    bool PasteImage(const String& lFileName);
    void DeleteSelection();
    void DeleteAll();
    void ReorderSelectedAnnotations(TvxAnnotationReorderMode lMode);
    void UpdateSelection(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                         const IvxAnnotationTextFont* lFont);
    void SetFontStyle(const IvxAnnotationTextFont& lFont);
    void Unselect(TvxAnnotationShape* lShape);
    void Undo();
    bool CanUndo();
    String GetUndoText();
    void Redo();
    bool CanRedo();
    String GetRedoText();
    void ResetUndoManager();
    void ChangeView(float lScaleX, float lScaleY);
    void ChangeViewRotate(int32_t lAngle);
    bool IsTextEditingMode() const { return FTextEditing; }
    // The editor of a text being placed (inside the paint box), or none.
    TMemo* TextEditor() const { return FAnnotationTextEditor.Get(); }
    // Turns the text being edited into a text shape (an empty text makes none) and closes the editor.
    void CommitTextEdit();
    static bool IsAnnotationWindow(uintptr_t) { return false; }
    void RecreateLayers(uintptr_t) {}

    // The view point of a document point and back.
    TPointF DocumentToView(const TPointF& lPoint) const;
    TPointF ViewToDocument(const TPointF& lPoint) const;
    TRectF DocumentToView(const TRectF& lDocument) const;
    TRectF ViewToDocument(const TRectF& lView) const;
    // A virtual point (0..4096) on the screen, through the document and the paint box.
    TPoint VirtualToScreen(float lX, float lY) const;
    // Draws what the paint box shows (the page, the shape being drawn, the selection) into the canvas's
    // picture, cleared to transparent first.
    void RenderTo(TvxAnnotationCanvas& lCanvas);
    // The areas of the view where something is drawn (view pixels), for the overlay's input shape.
    std::vector<TRectF> DrawnViewRects();

    TSendCommandEvent OnSendCommand;
    TSelectionChangedEvent OnSelectionChanged;
    TShowPopupEvent OnShowPopup;
    TScreenMouseMoveEvent OnMouseMove;
    TWindowNotifyEvent OnModeChanged; // held for the owner, never raised here
    std::function<void(TObject*, bool)> OnWindowActivate;
    TWindowNotifyEvent OnTextEditorModeChanged;
    TWindowNotifyEvent OnOperationStackChanged;
    // Raised after every repaint request (the overlay reshapes itself).
    TWindowNotifyEvent OnChanged;
    TClock Clock;

  private:
    enum class TDrag : uint8_t { None, Shape, Move, Marquee, Text, Resize };
    // The selection's handle under the point (sdNone: none), and the rectangle the handles sit on.
    int HandleAt(const TPointF& lDocPoint) const;
    TRectF OuterSelectionBounds() const;
    float DotSize() const;
    // The factors of a resize from the handle to the point about the anchor.
    TPointF ResizeFactors(const TPointF& lPoint, bool lKeepAspect) const;
    void StartTextEdit(const TRectF& lDocRect);
    void HookPaintBox();
    void UnhookPaintBox();
    void PaintBoxPaint(TObject*, TCanvas* lCanvas, const TRectF& lRect);
    void Paint(TCanvas& lCanvas);
    void Repaint();
    void Send(TvxAnnotationCustomCommand& lCommand);
    // Adds the shape to the page, records and sends its add-shape command.
    void Record(TvxAnnotationShape* lShape);
    void Record(std::unique_ptr<TvxAnnotationCustomCommand> lCommand);
    void ClearSelection();
    void SelectionChanged();
    void FinishGesture(TShiftState lShift, const TPointF& lPoint);
    void DropCurrent();
    TvxAnnotationCanvas& HitCanvas();
    void PointerMoved(const TPointF& lView);
    void SendPointerVisible(bool lVisible);
    void StartLocalPointer();
    void FinishLocalPointer();
    uint64_t Now() const;

    TvxAnnotationDocument* FDocument;
    TvxAnnotationPage* FPage = nullptr;
    TPaintBox* FPaintBox = nullptr;
    TMouseEvent FPaintBoxMouseDownOrig, FPaintBoxMouseUpOrig;
    ::TMouseMoveEvent FPaintBoxMouseMoveOrig;
    TNotifyEvent FPaintBoxMouseLeaveOrig;
    TKeyEvent FPaintBoxKeyDownOrig;
    TOnPaintEvent FPaintBoxPaintOrig;
    int32_t FAnnotatorID;

    TvxAnnotationMode FMode = amPen;
    PvxAnnotationPen FPenLineStyle, FHighlighterLineStyle, FBoxLineStyle, FCurrentLineStyle;
    PvxAnnotationBrush FCurrentFillStyle, FBoxFillStyle;
    PvxAnnotationTextFont FCurrentTextFontStyle, FFontStyle;
    TvxSelectedAnnotationList FSelectedAnnotations;

    std::unique_ptr<TvxAnnotationPointerSprite> FPointer;
    bool FPointerStarted = false, FPointerVisible = false;
    TPointF FPointerVirtual;
    int32_t FPointerID = 1;
    bool FKeepPointerOnTop = false;
    std::unique_ptr<TvxAnnotationUndoManager> FUndoManager;
    int32_t FPointerUpdateInterval;
    uint64_t FLastPointerTime = 0;

    float FScaleX = 1, FScaleY = 1, FInverseScaleX = 1, FInverseScaleY = 1;
    bool FShuttingDown = false, FHidePointerOnAppMinimize = true, FMouseCaptured = false;
    float FCurveDistanceThreshold = 2;
    int32_t FRotateAngle = 0;
    bool FFreehandSmoothing = true;
    float FImageScale;

    // The gesture under way.
    TDrag FDrag = TDrag::None;
    std::unique_ptr<TvxAnnotationShape> FCurrentAnnotation;
    std::vector<TPointF> FStroke;
    TPointF FDocPrevPoint, FDocStartPoint, FDocEndPoint;
    TRectF FDocMarqueeRect;
    TRectF FDocOriginalBounds;
    TPointF FDocAnchor;
    int FResizeMode = 4; // sdNone
    // The text being placed: its box (document units) and its editor.
    TWeak<TMemo> FAnnotationTextEditor;
    // Holds the editor while it shows: the user moves it by its edge and sizes it by its dots.
    TWeak<TResizableControlWrapper> FTextEditorWrapper;
    TRectF FTextRect;
    bool FTextEditing = false;

    // The last clipboard data pasted or copied on a page, and how many times in a row.
    struct THashCount {
        uint64_t FHash = 0;
        int32_t FCount = 0;
    };
    std::map<int32_t, THashCount> FHashCountSet;

    // What the page is drawn into before it goes onto the paint box.
    std::unique_ptr<TvxBitmap> FSurface;
    std::unique_ptr<TvxAnnotationCanvas> FAnnotationCanvas;
};
