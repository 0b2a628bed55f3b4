/*
 * Lets a user draw, select, move, scale and type annotations on one page of a document. A press
 * picks a kind of drag from the mode, moves update its preview, and the release ends it in
 * FinishGesture, which builds a command. Record runs that command, hands it to the undo manager
 * and sends it out. Mouse points arrive in view coordinates and are turned into document
 * coordinates at once, so zooming leaves the shapes alone. Methods take the document's lock and
 * call others that take it again, so the lock must allow nesting on one thread.
 */
#include "share/annotation/FMX.vxAnnotationWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/vxBitmap.h"
#include "common/vxLog.h"
#include "controls/uResizableControlWrapper.h"
#include "net/vxSocketFraming.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "share/annotation/FMX.vxAnnotationPointer.h"

namespace {

// Holds the document's lock for the length of a scope, so that the many early returns below
// release it too. The VX_ macros describe this to the compiler's thread checks. It keeps a
// reference, so the document must outlive it.
class VX_SCOPED_CAPABILITY TDocLock {
  public:
    explicit TDocLock(TvxAnnotationDocument& lDocument) VX_ACQUIRE(lDocument) : FDocument(lDocument) {
        FDocument.Lock();
    }
    ~TDocLock() VX_RELEASE() { FDocument.Unlock(); }
    // A copy would release the lock a second time when it is destroyed.
    TDocLock(const TDocLock&) = delete;
    TDocLock& operator=(const TDocLock&) = delete;

  private:
    TvxAnnotationDocument& FDocument;
};

// A move of at most this much in both directions is no move.
constexpr float cMinMove = 0.1f;
// A text box dragged smaller is this large (document units at image scale 1); an undragged one is the second.
constexpr float cMinTextWidth = 25, cMinTextHeight = 30, cTextWidth = 150, cTextHeight = 60;
// Further than this from the press, the text tool drags a box.
constexpr float cTextDragStart = 7;
// A box or ellipse narrower or lower than this is dropped.
constexpr float cMinShapeSide = 1;
// More shapes than this in clipboard data is no clipboard data of ours.
constexpr int32_t cMaxPastedShapes = 100000;
// Marks that no marquee is open: FDocMarqueeRect.Left is set to this value, and RenderTo draws the
// marquee only while Left is below it.
constexpr float cNoMarquee = 10000000;

} // namespace

// The document is read while the members are initialized, so it must not be null. The paint box
// may be null, and the window is then driven by direct calls to its mouse methods. An image scale
// of zero or less becomes 1, because the coordinate conversions divide by it.
TvxAnnotationWindow::TvxAnnotationWindow(TvxAnnotationDocument* lDocument, int32_t lInitialPage,
                                         int32_t lPointerUpdateInterval, TPaintBox* lPaintBox, float lImageScale)
    : FDocument(lDocument), FPaintBox(lPaintBox), FAnnotatorID(lDocument->UserID()),
      FPenLineStyle(NewAnnotationPen(0xFFFF0000, 3)), FHighlighterLineStyle(NewAnnotationPen(0x80FFFF00, 30)),
      FBoxLineStyle(NewAnnotationPen(0xFF0000FF, 2)), FBoxFillStyle(NewAnnotationBrush(0xFFFF9900)),
      FFontStyle(NewAnnotationTextFont({12, {}, u"Segoe UI", 0xFF000000})),
      FPointerUpdateInterval(lPointerUpdateInterval), FImageScale(lImageScale > 0 ? lImageScale : 1) {
    FDocMarqueeRect.Left = cNoMarquee;
    FUndoManager = std::make_unique<TvxAnnotationUndoManager>(FDocument, nullptr, 0);
    {
        // The block ends the lock right after the page is fetched, before the handlers are
        // installed and the paint box is hooked.
        TDocLock g(*FDocument);
        FPage = FDocument->GetPage(lInitialPage);
    }
    // The selection points at shapes of the page that is going away, so it is emptied along with
    // FPage. A null FPage then makes the mouse, delete and paste methods return early.
    FDocument->OnDeleteAnnotationPage = [this](TvxAnnotationDocument*, TvxAnnotationPage* lPage) {
        if (lPage == FPage) {
            FSelectedAnnotations.Clear();
            FPage = nullptr;
        }
    };
    // One deleted shape leaves the selection by itself, so the others stay selected and no pointer
    // to a dead shape is kept.
    FDocument->OnDeleteAnnotationShape = [this](TvxAnnotationDocument*, TvxAnnotationShape* lShape) {
        if (FSelectedAnnotations.Contains(lShape)) FSelectedAnnotations.Remove(lShape);
    };
    UpdateDefaults();
    HookPaintBox();
}

// The handlers that capture this are taken off the document and the paint box before anything is
// destroyed, so nothing can call into a half-destroyed window. A text still in the editor is
// thrown away here; CommitTextEdit or ShutDown must run earlier to keep it.
TvxAnnotationWindow::~TvxAnnotationWindow() {
    FDocument->OnDeleteAnnotationPage = nullptr;
    FDocument->OnDeleteAnnotationShape = nullptr;
    UnhookPaintBox();
    // Deleting a null pointer does nothing, so no check is needed for the case that no editor is
    // open. The wrapper goes before the memo it wraps.
    delete FTextEditorWrapper.Get();
    delete FAnnotationTextEditor.Get();
    if (FPaintBox) {
        FPaintBox->SetCursor(crDefault);
        FPaintBox->Repaint();
    }
    FPointer.reset();
    FCurrentAnnotation.reset();
    FUndoManager.reset();
    FSelectedAnnotations.Clear();
}

// Saves the box's own handlers and installs ones that call the saved handler first and the
// window's method second. It must not run twice without UnhookPaintBox in between: the second run
// would save the window's own handlers as the originals, and they would then call themselves
// without end.
void TvxAnnotationWindow::HookPaintBox() {
    if (!FPaintBox) return;
    FPaintBoxMouseDownOrig = FPaintBox->OnMouseDown;
    FPaintBoxMouseMoveOrig = FPaintBox->OnMouseMove;
    FPaintBoxMouseUpOrig = FPaintBox->OnMouseUp;
    FPaintBoxMouseLeaveOrig = FPaintBox->OnMouseLeave;
    FPaintBoxKeyDownOrig = FPaintBox->OnKeyDown;
    FPaintBoxPaintOrig = FPaintBox->OnPaint;
    FPaintBox->SetCanFocus(true);
    FPaintBox->SetHitTest(true);
    // With capture, moves and the release keep arriving while the button is held, even outside the
    // box. That is why MouseMove limits the point to the box.
    FPaintBox->SetAutoCapture(true);
    FPaintBox->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, float x, float y) {
        if (FPaintBoxMouseDownOrig) FPaintBoxMouseDownOrig(s, b, sh, x, y);
        MouseDown(b, sh, x, y);
    };
    FPaintBox->OnMouseMove = [this](TObject* s, TShiftState sh, float x, float y) {
        if (FPaintBoxMouseMoveOrig) FPaintBoxMouseMoveOrig(s, sh, x, y);
        MouseMove(sh, x, y);
    };
    FPaintBox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, float x, float y) {
        if (FPaintBoxMouseUpOrig) FPaintBoxMouseUpOrig(s, b, sh, x, y);
        MouseUp(b, sh, x, y);
    };
    FPaintBox->OnMouseLeave = [this](TObject* s) {
        if (FPaintBoxMouseLeaveOrig) FPaintBoxMouseLeaveOrig(s);
        MouseLeave();
    };
    // Key and character are passed by reference, so an original handler that sets them to zero
    // keeps the key from KeyDown.
    FPaintBox->OnKeyDown = [this](TObject* s, Word& k, Char& c, TShiftState sh) {
        if (FPaintBoxKeyDownOrig) FPaintBoxKeyDownOrig(s, k, c, sh);
        KeyDown(k, c, sh);
    };
    FPaintBox->OnPaint = MakeMethod(this, &TvxAnnotationWindow::PaintBoxPaint);
}

// Puts back what HookPaintBox saved. A handler that someone else installs between the two calls is
// lost here.
void TvxAnnotationWindow::UnhookPaintBox() {
    if (!FPaintBox) return;
    FPaintBox->OnMouseDown = FPaintBoxMouseDownOrig;
    FPaintBox->OnMouseMove = FPaintBoxMouseMoveOrig;
    FPaintBox->OnMouseUp = FPaintBoxMouseUpOrig;
    FPaintBox->OnMouseLeave = FPaintBoxMouseLeaveOrig;
    FPaintBox->OnKeyDown = FPaintBoxKeyDownOrig;
    FPaintBox->OnPaint = FPaintBoxPaintOrig;
}

void TvxAnnotationWindow::Initialize(TPaintBox* lPaintBox) {
    if (lPaintBox == FPaintBox) return;
    // Must come before the assignment, as it restores the handlers of whichever box FPaintBox
    // points to.
    UnhookPaintBox();
    FPaintBox = lPaintBox;
    HookPaintBox();
    Repaint();
}

// The open text is committed first, while the page is still in use, so it becomes a shape and is
// sent. The flag then stops Paint from drawing, and nothing in this class sets it back. Going to
// amSelect from amPointer also sends the pointer's finish command.
void TvxAnnotationWindow::ShutDown() {
    CommitTextEdit();
    FShuttingDown = true;
    ClearSelection();
    SetMode(amSelect);
}

// Milliseconds from a clock that doesn't jump when the system time is set, as only differences are
// used. The Clock function takes its place when one is set, so time can be controlled from
// outside.
uint64_t TvxAnnotationWindow::Now() const {
    if (Clock) return Clock();
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ---------------------------------------------------------------- styles and modes

void TvxAnnotationWindow::SetStyles(const IvxAnnotationPen& lPen, const IvxAnnotationPen& lHighlighter,
                                    const IvxAnnotationPen& lShape, const IvxAnnotationBrush& lFill) {
    // The values are copied into the existing style objects instead of replacing them. The current
    // styles point at these same objects, so a tool already in use has the new style for its next
    // shape.
    FPenLineStyle->Assign(lPen);
    FHighlighterLineStyle->Assign(lHighlighter);
    FBoxLineStyle->Assign(lShape);
    FBoxFillStyle->Assign(lFill);
}

// These are shared pointers to the tools' styles and no copies: a change made through a current
// style changes the tool's style as well.
void TvxAnnotationWindow::UpdateDefaults() {
    FCurrentLineStyle = FPenLineStyle;
    FCurrentFillStyle = FBoxFillStyle;
    FCurrentTextFontStyle = FFontStyle;
}

// The box, the ellipse and the line share one style. Selecting, text and the pointer have no line
// style and give null, so callers must test the result.
PvxAnnotationPen TvxAnnotationWindow::CurrentLineStyle() const {
    switch (FMode) {
    case amPen:
        return FPenLineStyle;
    case amHighlighter:
        return FHighlighterLineStyle;
    case amBox:
    case amEllipse:
    case amLine:
        return FBoxLineStyle;
    default:
        return nullptr;
    }
}

// Does nothing if the mode is already set or there is no page. The paste methods count on the
// first case: they select the new shapes and then ask for amSelect, and a full run from amSelect
// would clear that selection again.
void TvxAnnotationWindow::SetMode(TvxAnnotationMode lMode) {
    if (lMode == FMode || !FPage) return;
    TDocLock g(*FDocument);
    // The selection and the text editor belong to select mode, so leaving it clears the one and
    // commits the other while the old mode is still in force.
    if (FMode == amSelect) {
        ClearSelection();
        CommitTextEdit();
    }
    // Sends the finish command before the mode changes, so the others don't keep a pointer on
    // screen that no longer moves.
    if (FMode == amPointer) FinishLocalPointer();
    DropCurrent();
    FMode = lMode;
    switch (lMode) {
    case amPen:
        FCurrentLineStyle = FPenLineStyle;
        break;
    case amHighlighter:
        FCurrentLineStyle = FHighlighterLineStyle;
        break;
    case amBox:
    case amEllipse:
    case amLine:
        FCurrentLineStyle = FBoxLineStyle;
        FCurrentFillStyle = FBoxFillStyle;
        break;
    case amText:
        FCurrentTextFontStyle = FFontStyle;
        break;
    case amPointer:
        StartLocalPointer();
        break;
    default:
        break;
    }
    Repaint();
}

// The selection and an unfinished shape belong to the old page, so both are dropped before FPage
// changes. The undo stack is left as it is.
void TvxAnnotationWindow::SetPage(TvxAnnotationPage* lPage) {
    if (lPage == FPage) return;
    ClearSelection();
    DropCurrent();
    FPage = lPage;
    Repaint();
}

// ---------------------------------------------------------------- the local pointer

void TvxAnnotationWindow::StartLocalPointer() {
    // The sprite lives in the paint box; without one only the messages go out.
    if (FPaintBox) {
        FPointer = TvxAnnotationPointerSprite::CreateLocalPointer(
            FAnnotatorID, FPointerID, FDocument->GetUserCN(), FHidePointerOnAppMinimize, FKeepPointerOnTop, FPaintBox);
        FPointer->SetViewRotateAngle(FRotateAngle);
    }
    // The pointer starts hidden on the other side. The first PointerMoved finds FPointerVisible
    // false and sends the visibility command ahead of any position.
    FPointerStarted = true;
    FPointerVisible = false;
    FPointerVirtual = TPointF();
    auto start = TvxAnnotationCommandMoveablePointer::CreateStart(FAnnotatorID, FPointerID, FDocument->GetUserCN());
    Send(*start);
    // The first move after entering the mode goes out at once.
    FLastPointerTime = Now() - uint64_t(std::max(FPointerUpdateInterval, 0));
}

// The flag makes a second call harmless, so there is one finish command for each start. Testing
// FPointer would not do, as it is null when there is no paint box although the start was sent.
void TvxAnnotationWindow::FinishLocalPointer() {
    if (!FPointerStarted) return;
    if (FPointer) FPointer->Hide();
    FPointer.reset();
    FPointerStarted = false;
    FPointerVisible = false;
    auto finish = TvxAnnotationCommandMoveablePointer::CreateFinish(FAnnotatorID);
    Send(*finish);
}

// Sets the flag together with the message, so FPointerVisible matches what was last sent and
// PointerMoved can tell whether the command is needed.
void TvxAnnotationWindow::SendPointerVisible(bool lVisible) {
    FPointerVisible = lVisible;
    auto visible = TvxAnnotationCommandMoveablePointer::CreateVisible(FAnnotatorID, lVisible);
    Send(*visible);
}

// The local sprite follows each move, while the messages are limited to one per update interval.
void TvxAnnotationWindow::PointerMoved(const TPointF& lView) {
    if (!FPointerStarted) return;
    const TPointF screen = FPaintBox ? FPaintBox->LocalToScreen(TPointF(lView.X / FImageScale, lView.Y / FImageScale))
                                     : TPointF(lView.X / FImageScale, lView.Y / FImageScale);
    if (FPointer) FPointer->Move(int32_t(screen.X), int32_t(screen.Y));
    if (!FPointerVisible) SendPointerVisible(true);
    const uint64_t now = Now();
    // With an interval of 95 and the last message at 1000, a move at 1050 is skipped and one at
    // 1095 is sent. Skipped positions are not queued; the next message carries the position of its
    // own move. A negative interval counts as 0, as the unsigned cast would otherwise make it
    // huge.
    if (now - FLastPointerTime < uint64_t(std::max(FPointerUpdateInterval, 0))) return;
    FLastPointerTime = now;
    const TPointF doc = ViewToDocument(lView);
    // Virtual coordinates don't depend on the size of the sender's document, so a receiver can
    // place the pointer on its own.
    FPointerVirtual = TPointF(doc.X * FDocument->ClientToVirtualScaleX(), doc.Y * FDocument->ClientToVirtualScaleY());
    auto move = TvxAnnotationCommandMoveablePointer::CreateMove(FAnnotatorID, FPointerVirtual.X, FPointerVirtual.Y);
    Send(*move);
}

// Show and Hide act on the local pointer and not on the window, and do nothing while no pointer is
// started.
void TvxAnnotationWindow::Show() {
    if (!FPointerStarted) return;
    SendPointerVisible(true);
    if (FPointer) FPointer->ShowAtNextMove();
}

void TvxAnnotationWindow::Hide() {
    if (!FPointerStarted) return;
    if (FPointer) FPointer->Hide();
    SendPointerVisible(false);
}

// ---------------------------------------------------------------- coordinates

TPointF TvxAnnotationWindow::ViewToDocument(const TPointF& p) const {
    // At scale 2 and image scale 1, view point 100 becomes document point 50. DocumentToView is
    // the exact reverse, so a change in one needs the same change in the other.
    return TPointF(p.X * FInverseScaleX * FImageScale, p.Y * FInverseScaleY * FImageScale);
}

TPointF TvxAnnotationWindow::DocumentToView(const TPointF& p) const {
    return TPointF(p.X * FScaleX / FImageScale, p.Y * FScaleY / FImageScale);
}

TPoint TvxAnnotationWindow::VirtualToScreen(float lX, float lY) const {
    const TSizeF size = FDocument->Size();
    // The virtual coordinate is first taken as a share of the page: half of cAnnotationVirtualSize
    // on a page 800 wide gives document point 400. That point then goes through the view to the
    // screen.
    const TPointF view =
        DocumentToView(TPointF(lX * size.Width / cAnnotationVirtualSize, lY * size.Height / cAnnotationVirtualSize));
    const TPointF local(view.X / FImageScale, view.Y / FImageScale);
    const TPointF screen = FPaintBox ? FPaintBox->LocalToScreen(local) : local;
    return TPoint{int32_t(screen.X), int32_t(screen.Y)};
}

TRectF TvxAnnotationWindow::ViewToDocument(const TRectF& lView) const {
    const TPointF a = ViewToDocument(lView.TopLeft()), z = ViewToDocument(lView.BottomRight());
    // Sorting the corners gives a proper rectangle even when the input has its right edge left of
    // its left edge.
    return TRectF(std::min(a.X, z.X), std::min(a.Y, z.Y), std::max(a.X, z.X), std::max(a.Y, z.Y));
}

TRectF TvxAnnotationWindow::DocumentToView(const TRectF& lDocument) const {
    const TPointF a = DocumentToView(lDocument.TopLeft()), z = DocumentToView(lDocument.BottomRight());
    return TRectF(a.X, a.Y, z.X, z.Y);
}

void TvxAnnotationWindow::ChangeView(float lScaleX, float lScaleY) {
    // The scales are divided by just below and multiply coordinates elsewhere, so zero or negative
    // values are refused and the old view stays.
    if (lScaleX <= 0 || lScaleY <= 0) return;
    TResizableControlWrapper* wrapper = FTextEditorWrapper.Get();
    // Taken before the scales change: the editor's place is stored in document units under the old
    // zoom and converted back under the new one.
    const TRectF editor = wrapper ? ViewToDocument(wrapper->GetContentBounds()) : TRectF();
    FScaleX = lScaleX;
    FScaleY = lScaleY;
    FInverseScaleX = 1 / lScaleX;
    FInverseScaleY = 1 / lScaleY;
    // An open editor keeps its place on the picture.
    if (wrapper) wrapper->SetContentBounds(DocumentToView(editor));
    ClearSelection();
    Repaint();
}

void TvxAnnotationWindow::ChangeViewRotate(int32_t lAngle) {
    if (lAngle == FRotateAngle) return;
    FRotateAngle = lAngle;
    // The editor turns by the negative angle, while the pointer sprite is given the angle as it
    // is. StartTextEdit uses the same sign for an editor opened later.
    if (TResizableControlWrapper* wrapper = FTextEditorWrapper.Get()) wrapper->SetRotationAngle(float(-lAngle));
    if (FPointer) FPointer->SetViewRotateAngle(lAngle);
    Repaint();
}

// ---------------------------------------------------------------- gestures

TvxAnnotationCanvas& TvxAnnotationWindow::HitCanvas() {
    // Finding a shape under the mouse needs a canvas, and a press may come before the first paint.
    // One pixel is enough for that; Paint replaces the surface when its size doesn't fit.
    if (!FSurface) FSurface = std::make_unique<TvxBitmap>(1, 1);
    if (!FAnnotationCanvas) FAnnotationCanvas = std::make_unique<TvxAnnotationCanvas>(*FSurface);
    return *FAnnotationCanvas;
}

void TvxAnnotationWindow::MouseDown(TMouseButton lButton, TShiftState lShift, float lX, float lY) {
    if (lButton != mbLeft || !FPage) return;
    // A gesture still open here has lost its release. It is finished at its last known point, so
    // what was drawn is kept and the new press starts from a clean state.
    if (FMouseCaptured) FinishGesture(lShift, FDocEndPoint);
    TDocLock g(*FDocument);
    const TPointF p = ViewToDocument(TPointF(lX, lY));
    FMouseCaptured = true;
    if (FPaintBox) FPaintBox->SetFocus();
    FDocStartPoint = FDocPrevPoint = FDocEndPoint = p;
    FDrag = TDrag::None;
    switch (FMode) {
    case amSelect: {
        // Comes before the search for shapes, so a press outside the editor turns the text into a
        // shape that this same press can already hit.
        CommitTextEdit();
        // The handles are tried before the shapes, since they can lie on top of one and would
        // otherwise be out of reach.
        if (const int dot = HandleAt(p); dot != sdNone) {
            const TRectF outer = OuterSelectionBounds();
            FResizeMode = dot;
            FDocOriginalBounds = outer;
            // The anchor is the corner opposite the handle and stays in place. Handles are
            // numbered row by row, three to a row: handle 2 is at the top right, so the anchor
            // takes Left and Bottom. For a handle in the middle of a side one of the two values is
            // not used.
            FDocAnchor = TPointF(dot % 3 == 0 ? outer.Right : outer.Left, dot / 3 == 0 ? outer.Bottom : outer.Top);
            FDrag = TDrag::Resize;
            break;
        }
        TvxAnnotationShape* hit = FPage->Find(HitCanvas(), p);
        if (!hit) {
            // The empty list is reported only if something was selected, so clicks on empty ground
            // cause no needless events. It also means that a marquee starts with an empty
            // selection.
            if (FSelectedAnnotations.Count()) {
                ClearSelection();
                SelectionChanged();
            }
            FDocMarqueeRect = TRectF(p.X, p.Y, p.X, p.Y);
            FDrag = TDrag::Marquee;
        } else if (!hit->Selected()) {
            // Without Shift the new shape replaces the selection, with Shift it joins it.
            if (!lShift.Contains(ssShift)) ClearSelection();
            FSelectedAnnotations.Add(hit);
            SelectionChanged();
            FDrag = TDrag::Move;
        } else if (lShift.Contains(ssShift)) {
            // The drag stays None after a shape is taken out, so moving on with the button held
            // doesn't shift the remaining ones.
            FSelectedAnnotations.Remove(hit);
            SelectionChanged();
        } else {
            // Pressing a shape that is already selected keeps the whole selection, which is how
            // several shapes are moved together.
            FDrag = TDrag::Move;
        }
        break;
    }
    case amPen:
    case amHighlighter: {
        auto stroke = std::make_unique<TvxAnnotationFreehand>(*FCurrentLineStyle);
        stroke->MoveTo(p);
        FCurrentAnnotation = std::move(stroke);
        // The points are kept apart from the shape, because the release builds the final curves
        // from them anew.
        FStroke = {p};
        FDrag = TDrag::Shape;
        break;
    }
    case amBox:
        FCurrentAnnotation =
            std::make_unique<TvxAnnotationBox>(*FCurrentLineStyle, TRectF(p.X, p.Y, p.X, p.Y), *FCurrentFillStyle);
        FDrag = TDrag::Shape;
        break;
    case amEllipse:
        FCurrentAnnotation =
            std::make_unique<TvxAnnotationEllipse>(*FCurrentLineStyle, TRectF(p.X, p.Y, p.X, p.Y), *FCurrentFillStyle);
        FDrag = TDrag::Shape;
        break;
    case amLine:
        FCurrentAnnotation = std::make_unique<TvxAnnotationLine>(*FCurrentLineStyle, p, p);
        FDrag = TDrag::Shape;
        break;
    case amText:
        // Nothing is created yet, as the release decides between a dragged box and one of the
        // standard size.
        FDrag = TDrag::Text;
        break;
    default:
        break;
    }
    Repaint();
}

void TvxAnnotationWindow::MouseMove(TShiftState lShift, float lX, float lY) {
    // The pointer follows the mouse without a pressed button, so it is handled before the test for
    // an open gesture.
    if (FMode == amPointer) {
        const TPointF screen = FPaintBox ? FPaintBox->LocalToScreen(TPointF(lX, lY)) : TPointF(lX, lY);
        if (OnMouseMove) OnMouseMove(this, int32_t(screen.X), int32_t(screen.Y));
        PointerMoved(TPointF(lX, lY));
        return;
    }
    // Outside a gesture a move is merely reported. While a drag is under way OnMouseMove is not
    // called.
    if (!FMouseCaptured || !FPage) {
        if (OnMouseMove) {
            const TPointF screen = FPaintBox ? FPaintBox->LocalToScreen(TPointF(lX, lY)) : TPointF(lX, lY);
            OnMouseMove(this, int32_t(screen.X), int32_t(screen.Y));
        }
        return;
    }
    // Captured moves can lie outside the box. Limiting them here, still in view units, keeps drawn
    // shapes and selections on the picture.
    if (FPaintBox) {
        lX = std::clamp(lX, 0.0f, FPaintBox->GetWidth());
        lY = std::clamp(lY, 0.0f, FPaintBox->GetHeight());
    }
    TDocLock g(*FDocument);
    const TPointF p = ViewToDocument(TPointF(lX, lY));
    FDocEndPoint = p;
    switch (FDrag) {
    case TDrag::Shape:
        if (auto* stroke = dynamic_cast<TvxAnnotationFreehand*>(FCurrentAnnotation.get())) {
            // A point is added once it is far enough from the last added one in either direction.
            // FDocPrevPoint moves only with an added point, so slow movement adds up and still
            // draws instead of being dropped step by step.
            if (std::fabs(p.X - FDocPrevPoint.X) >= FCurveDistanceThreshold ||
                std::fabs(p.Y - FDocPrevPoint.Y) >= FCurveDistanceThreshold) {
                stroke->LineTo(p);
                FStroke.push_back(p);
                FDocPrevPoint = p;
            }
        } else if (auto* rect = dynamic_cast<TvxAnnotationRectShape*>(FCurrentAnnotation.get())) {
            rect->SetRect(DragRect(FDocStartPoint, p, lShift.Contains(ssShift), lShift.Contains(ssAlt)));
        } else if (auto* line = dynamic_cast<TvxAnnotationLine*>(FCurrentAnnotation.get())) {
            line->SetStop(lShift.Contains(ssShift) ? SnapLineEnd(FDocStartPoint, p) : p);
        }
        break;
    case TDrag::Marquee:
        // The press may be any corner of the marquee, so the edges are sorted. The test in
        // FinishGesture needs Left and Top to be the smaller ones.
        FDocMarqueeRect = TRectF(std::min(FDocStartPoint.X, p.X), std::min(FDocStartPoint.Y, p.Y),
                                 std::max(FDocStartPoint.X, p.X), std::max(FDocStartPoint.Y, p.Y));
        break;
    // Moving and scaling need no work here: RenderTo derives their preview from FDocEndPoint, and
    // the shapes stay unchanged until the release.
    default:
        break;
    }
    Repaint();
}

void TvxAnnotationWindow::MouseUp(TMouseButton lButton, TShiftState lShift, float lX, float lY) {
    if (lButton == mbRight) {
        if (OnShowPopup) {
            const TPointF local(lX / FImageScale, lY / FImageScale);
            OnShowPopup(this, FPaintBox ? FPaintBox->LocalToScreen(local) : local);
        }
        return;
    }
    if (lButton != mbLeft || !FMouseCaptured) return;
    // Runs the release point through the same limits and preview as a move. The gesture then ends
    // at FDocEndPoint, the limited point, and not at the raw one.
    MouseMove(lShift, lX, lY);
    FinishGesture(lShift, FDocEndPoint);
}

// Ends the open drag and turns it into at most one shape, command, selection or text editor.
// MouseUp calls it, and so does MouseDown for a gesture that was left open.
void TvxAnnotationWindow::FinishGesture(TShiftState lShift, const TPointF& lPoint) {
    FMouseCaptured = false;
    if (!FPage) return;
    TDocLock g(*FDocument);
    // The drag kind is copied and reset first, because the branches below can change the mode and
    // repaint, and neither should see a drag still going on.
    const TDrag drag = FDrag;
    FDrag = TDrag::None;
    switch (drag) {
    case TDrag::Shape: {
        // Taking the shape out ends its preview. If it isn't kept, the local pointer frees it at
        // the end of the branch and nothing was recorded.
        std::unique_ptr<TvxAnnotationShape> shape = std::move(FCurrentAnnotation);
        bool keep = false;
        if (auto* stroke = dynamic_cast<TvxAnnotationFreehand*>(shape.get())) {
            // The last bit of movement may have been below the distance threshold, so the release
            // point is added here unless it is already the last one. A plain click leaves one
            // point and no stroke.
            if (FStroke.empty() || !(FStroke.back() == lPoint)) FStroke.push_back(lPoint);
            keep = FStroke.size() >= 2 && !(FStroke.size() == 2 && FStroke[0] == FStroke[1]);
            // Shift turns the smoothing setting around: it smooths when the setting is off and
            // leaves the stroke unsmoothed when it is on.
            if (keep) stroke->SetBezierCurves(StrokeToBezier(FStroke, FFreehandSmoothing != lShift.Contains(ssShift)));
        } else if (auto* rect = dynamic_cast<TvxAnnotationRectShape*>(shape.get())) {
            // Both sides must reach the minimum of 1, so a drag of 50 by 0.5 leaves no shape
            // behind.
            keep = rect->GetRect().Width() >= cMinShapeSide && rect->GetRect().Height() >= cMinShapeSide;
        } else if (auto* line = dynamic_cast<TvxAnnotationLine*>(shape.get())) {
            keep = LineIsKept(line->GetStart(), line->GetStop());
        }
        FStroke.clear();
        if (keep) Record(shape.release());
        break;
    }
    case TDrag::Move: {
        const float dx = lPoint.X - FDocStartPoint.X, dy = lPoint.Y - FDocStartPoint.Y;
        // Both distances must be small for the drag to count as a click: 0.05 by 0.05 is dropped,
        // 0.05 by 3 is a move. Without this, selecting with a slightly shaky hand would fill the
        // undo stack.
        if ((std::fabs(dx) <= cMinMove && std::fabs(dy) <= cMinMove) || !FSelectedAnnotations.Count()) break;
        auto move = std::make_unique<TvxAnnotationCommandMoveShapes>(FUndoManager.get(), FDocument, FPage, dx, dy);
        for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
            move->AddShape(FSelectedAnnotations.GetAnnotation(i));
        Record(std::move(move));
        break;
    }
    case TDrag::Marquee: {
        // The rectangle is copied before its Left edge is overwritten with the marker that closes
        // the marquee.
        const TRectF m = FDocMarqueeRect;
        FDocMarqueeRect.Left = cNoMarquee;
        for (int i = 0; i < FPage->Count(); ++i) {
            TvxAnnotationShape* s = FPage->GetItem(i);
            const TRectF b = s->GetTightBounds();
            // A shape must lie wholly inside; crossing the edge is not enough. Tight bounds are
            // used here, where DrawnViewRects uses the general ones.
            if (b.Left >= m.Left && b.Top >= m.Top && b.Right <= m.Right && b.Bottom <= m.Bottom)
                FSelectedAnnotations.Add(s);
        }
        if (FSelectedAnnotations.Count()) SelectionChanged();
        break;
    }
    case TDrag::Resize: {
        // ResizeFactors reads FResizeMode, so it has to run before the reset on the next line.
        const TPointF f = ResizeFactors(lPoint, lShift.Contains(ssShift));
        FResizeMode = sdNone;
        if ((f.X == 1 && f.Y == 1) || !FSelectedAnnotations.Count()) break;
        auto scale = std::make_unique<TvxAnnotationCommandScaleShapes>(FUndoManager.get(), FDocument, FPage, FDocAnchor,
                                                                       f.X, f.Y);
        for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
            scale->AddShape(FSelectedAnnotations.GetAnnotation(i));
        Record(std::move(scale));
        break;
    }
    case TDrag::Text: {
        const float scale = FImageScale;
        TRectF box;
        // A drag of more than 7 units in one direction is enough to count as drawing a box.
        if (std::fabs(lPoint.X - FDocStartPoint.X) > cTextDragStart ||
            std::fabs(lPoint.Y - FDocStartPoint.Y) > cTextDragStart) {
            box = DragRect(FDocStartPoint, lPoint, false, false);
            // The box grows to the right and downwards: at image scale 1 a drag of 10 by 5 becomes
            // 25 by 30.
            box.Right = std::max(box.Right, box.Left + cMinTextWidth / scale);
            box.Bottom = std::max(box.Bottom, box.Top + cMinTextHeight / scale);
        } else {
            box = TRectF(lPoint, cTextWidth / scale, cTextHeight / scale);
        }
        if (FPaintBox) {
            const TPointF far = ViewToDocument(TPointF(FPaintBox->GetWidth(), FPaintBox->GetHeight()));
            // The box is cut at the lower right of the paint box. This comes after the minimum
            // size, so a text started close to the edge can be smaller than the minimum.
            box.Right = std::min(box.Right, far.X);
            box.Bottom = std::min(box.Bottom, far.Y);
        }
        ClearSelection();
        // The editor lives in select mode, so the mode changes before the editor opens. The other
        // way round no commit would be missed, but SetMode would drop the state of the drag after
        // the editor was set up. The text tool thus serves for one box at a time.
        SetMode(amSelect);
        StartTextEdit(box);
        break;
    }
    case TDrag::None:
        break;
    }
    Repaint();
}

// At scale 2 the six pixels are 3 units, so the minimum of 5 applies; at scale 0.5 they are 12
// units. The horizontal scale alone decides.
float TvxAnnotationWindow::DotSize() const {
    // Six view pixels, at least five document units.
    return std::max(6 * FInverseScaleX * FImageScale, 5.0f);
}

// The frame stands off the shapes by two thirds of a handle, 4 units for a handle of 6. Hit tests,
// scaling and drawing all start from this rectangle, so the handles react where they are seen.
TRectF TvxAnnotationWindow::OuterSelectionBounds() const {
    const float d = DotSize() * 2 / 3;
    return FSelectedAnnotations.Bounds().Inflate(d, d);
}

// Goes through a grid of three by three points on the frame and skips the one whose number is
// sdNone. If a small selection makes handles overlap, the lowest number wins. The tested area is a
// square, though the handle is drawn round.
int TvxAnnotationWindow::HandleAt(const TPointF& lDocPoint) const {
    if (!FSelectedAnnotations.Count()) return sdNone;
    const TRectF outer = OuterSelectionBounds();
    const float d = DotSize(), xs[] = {outer.Left, outer.CenterPoint().X, outer.Right},
                ys[] = {outer.Top, outer.CenterPoint().Y, outer.Bottom};
    for (int dot = 0; dot < 9; ++dot) {
        if (dot == sdNone) continue;
        const TRectF handle(xs[dot % 3] - d / 2, ys[dot / 3] - d / 2, xs[dot % 3] + d / 2, ys[dot / 3] + d / 2);
        if (handle.Contains(lDocPoint)) return dot;
    }
    return sdNone;
}

TPointF TvxAnnotationWindow::ResizeFactors(const TPointF& lPoint, bool lKeepAspect) const {
    // The column tells which vertical edge is dragged and the row which horizontal one. The value
    // 1 means the handle sits in the middle, and that direction keeps the factor 1.
    const int col = FResizeMode % 3, row = FResizeMode / 3;
    const float w = FDocOriginalBounds.Width(), h = FDocOriginalBounds.Height();
    // At least 20 view pixels each way.
    const float minW = 20 * FInverseScaleX * FImageScale, minH = 20 * FInverseScaleY * FImageScale;
    // The length is measured from the anchor and keeps its sign. With an old width of 100 and a
    // minimum of 20, a new length of 150 gives 1.5, 5 gives 0.2, and -50 gives -0.5, which mirrors
    // the shapes across the anchor. An old size of zero can't be scaled and gives 1, which avoids
    // a division by zero.
    const auto factor = [](float lNew, float lOld, float lMin) {
        if (lOld == 0) return 1.0f;
        const float size = std::max(std::fabs(lNew), lMin);
        return std::copysign(size, lNew) / lOld;
    };
    float sx = col == 1 ? 1 : factor(col == 0 ? FDocAnchor.X - lPoint.X : lPoint.X - FDocAnchor.X, w, minW);
    float sy = row == 1 ? 1 : factor(row == 0 ? FDocAnchor.Y - lPoint.Y : lPoint.Y - FDocAnchor.Y, h, minH);
    // Both directions take the larger factor, so 1.5 and 1.2 become 1.5 and 1.5. Each keeps its
    // own sign, so mirroring still works. Side handles are left out, as they change one direction
    // only.
    if (lKeepAspect && col != 1 && row != 1) {
        const float s = std::max(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
    }
    return TPointF(sx, sy);
}

void TvxAnnotationWindow::StartTextEdit(const TRectF& lDocRect) {
    FTextRect = lDocRect;
    // Set even when there is no paint box. CommitTextEdit then finds no memo, adds nothing and
    // still reports the end of the editing.
    FTextEditing = true;
    if (FPaintBox) {
        // The paint box is the owner and the parent, so the memo's bounds are in the box's own
        // coordinates and the rectangle is converted to view units for them.
        auto* memo = new TMemo(FPaintBox);
        memo->SetName(u"AnnotationTextEditor");
        memo->SetParent(FPaintBox);
        memo->SetWordWrap(true);
        memo->SetBoundsRect(DocumentToView(lDocRect));
        auto* wrapper = new TResizableControlWrapper(FPaintBox);
        wrapper->SetName(u"AnnotationTextEditorWrapper");
        wrapper->SetEnableResize(true);
        wrapper->SetGrabableArea(TResizableControlWrapper::gbEdge);
        wrapper->SetSelectionDotWidth(6);
        wrapper->SetSelectionDotColor(0xFF000000);
        wrapper->SetLimitScreenBounds(FPaintBox->GetLocalRect());
        // Turned with the picture, about its top-left corner.
        wrapper->GetRotationCenter().SetPoint({0, 0});
        wrapper->SetRotationAngle(float(-FRotateAngle));
        wrapper->AssignControl(memo);
        wrapper->SetSelectionDotVisible(true);
        // Kept for CommitTextEdit, which reads the place from the wrapper and the text from the
        // memo, and deletes both.
        FTextEditorWrapper = wrapper;
        FAnnotationTextEditor = memo;
        memo->SetFocus();
    }
    if (OnTextEditorModeChanged) OnTextEditorModeChanged(this);
}

void TvxAnnotationWindow::CommitTextEdit() {
    if (!FTextEditing) return;
    // Cleared before anything else, so a call that comes back here while the controls are taken
    // down or the shape is recorded returns at once and the text isn't added twice.
    FTextEditing = false;
    String text;
    if (TResizableControlWrapper* wrapper = FTextEditorWrapper.Get()) {
        // The box as the user left it: moved or sized by the wrapper.
        FTextRect = ViewToDocument(wrapper->GetContentBounds());
        FTextEditorWrapper = nullptr;
        // The memo is released from the wrapper before the wrapper is deleted, because its text is
        // read afterwards.
        wrapper->AssignControl(nullptr);
        delete wrapper;
    }
    if (TMemo* memo = FAnnotationTextEditor.Get()) {
        text = memo->GetText();
        FAnnotationTextEditor = nullptr;
        delete memo;
    }
    // An empty text leaves no shape and no undo step, but the end of the editing is still reported
    // below.
    if (!text.empty() && FPage) {
        TDocLock g(*FDocument);
        Record(new TvxAnnotationText(FTextRect, *FCurrentTextFontStyle, text));
    }
    if (OnTextEditorModeChanged) OnTextEditorModeChanged(this);
    Repaint();
}

// Gives up the gesture in progress. Nothing of it has been recorded or sent, so there is nothing
// to undo. The selection is left alone.
void TvxAnnotationWindow::DropCurrent() {
    FCurrentAnnotation.reset();
    FStroke.clear();
    FDrag = TDrag::None;
    FMouseCaptured = false;
    FDocMarqueeRect.Left = cNoMarquee;
}

// Hides the pointer for the others without finishing it. When the mouse returns, PointerMoved sees
// the cleared flag and makes it visible again.
void TvxAnnotationWindow::MouseLeave() {
    if (FMode != amPointer || !FPointerStarted || !FPointerVisible) return;
    if (FPointer) FPointer->Hide();
    SendPointerVisible(false);
}

void TvxAnnotationWindow::KeyDown(Word& lKey, Char& lKeyChar, TShiftState lShift) {
    const Char upper = lKeyChar >= u'a' && lKeyChar <= u'z' ? Char(lKeyChar - 32) : lKeyChar;
    // A letter may arrive as a key code or as a character, and the character in either case, so
    // both are compared with the capital letter.
    const auto is = [&](char c) { return lKey == Word(c) || upper == Char(c); };
    if (lKey == vkEscape) {
        DropCurrent();
        Repaint();
    } else if (lKey == vkDelete) {
        // Delete works without modifiers only, so combinations such as Ctrl+Delete have no effect
        // here.
        if (!lShift.Contains(ssCtrl) && !lShift.Contains(ssAlt) && !lShift.Contains(ssShift)) DeleteSelection();
    } else if (lShift.Contains(ssCtrl)) {
        if (is('C'))
            CopyToClipboard();
        else if (is('V'))
            PasteFromClipboard();
        else if (is('Y'))
            Redo();
        else if (is('Z'))
            Undo();
    }
}

// ---------------------------------------------------------------- recording and sending

void TvxAnnotationWindow::Send(TvxAnnotationCustomCommand& lCommand) {
    // Without a handler the command has its local effect and goes nowhere else.
    if (OnSendCommand) OnSendCommand(this, lCommand);
}

void TvxAnnotationWindow::Record(TvxAnnotationShape* lShape) {
    Record(std::make_unique<TvxAnnotationCommandAddShape>(FUndoManager.get(), FDocument, FPage, lShape));
}

// The one path for changes that can be undone: run the command, put it on the stack, send it,
// report the stack. The order lets a handler find the change made and the undo entry in place.
void TvxAnnotationWindow::Record(std::unique_ptr<TvxAnnotationCustomCommand> lCommand) {
    lCommand->DoOperation();
    // The undo manager takes over ownership on the next line, so a plain reference is kept for
    // sending. The manager must therefore still hold the command when AddOperation returns.
    TvxAnnotationCustomCommand& c = *lCommand;
    FUndoManager->AddOperation(lCommand.release());
    Send(c);
    if (OnOperationStackChanged) OnOperationStackChanged(this);
}

// Reports nothing. Callers that want listeners to know call SelectionChanged afterwards, which
// lets a replaced selection be reported once and not twice.
void TvxAnnotationWindow::ClearSelection() {
    FSelectedAnnotations.Clear();
}

void TvxAnnotationWindow::SelectionChanged() {
    if (OnSelectionChanged) OnSelectionChanged(this, FSelectedAnnotations);
}

void TvxAnnotationWindow::Unselect(TvxAnnotationShape* lShape) {
    if (!FSelectedAnnotations.Contains(lShape)) return;
    FSelectedAnnotations.Remove(lShape);
    SelectionChanged();
}

// ---------------------------------------------------------------- operations

bool TvxAnnotationWindow::HasAnnotations() {
    TDocLock g(*FDocument);
    return FPage && !FPage->IsEmpty();
}

bool TvxAnnotationWindow::HasSelection() {
    TDocLock g(*FDocument);
    return FSelectedAnnotations.Count() > 0;
}

int TvxAnnotationWindow::GetSelectionCount() {
    TDocLock g(*FDocument);
    return FSelectedAnnotations.Count();
}

void TvxAnnotationWindow::DeleteSelection() {
    if (!FPage || !FSelectedAnnotations.Count()) return;
    TDocLock g(*FDocument);
    auto del = std::make_unique<TvxAnnotationCommandDeleteShapes>(FUndoManager.get(), FDocument, FPage);
    for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
        del->AddShape(FSelectedAnnotations.GetAnnotation(i));
    // The shapes have been copied into the command by now. The selection is emptied before the
    // command removes them from the page, so it doesn't point at shapes that are gone.
    ClearSelection();
    Record(std::move(del));
    SelectionChanged();
    Repaint();
}

void TvxAnnotationWindow::DeleteAll() {
    if (!FPage) return;
    TDocLock g(*FDocument);
    if (FPage->IsEmpty()) return;
    ClearSelection();
    // One command takes the whole page, so a single undo brings everything back.
    auto del = std::make_unique<TvxAnnotationCommandDeleteShapes>(FUndoManager.get(), FDocument, FPage);
    for (int i = 0; i < FPage->Count(); ++i)
        del->AddShape(FPage->GetItem(i));
    Record(std::move(del));
    Repaint();
}

void TvxAnnotationWindow::ReorderSelectedAnnotations(TvxAnnotationReorderMode lMode) {
    if (!FPage || !FSelectedAnnotations.Count()) return;
    TDocLock g(*FDocument);
    // Built without an undo manager and run directly instead of through Record, so a change of
    // order is sent to the others but cannot be undone.
    TvxAnnotationCommandReorderShapes reorder(nullptr, FDocument, FPage, lMode);
    for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
        reorder.AddShape(FSelectedAnnotations.GetAnnotation(i));
    reorder.DoOperation();
    Send(reorder);
    ClearSelection();
    SelectionChanged();
    Repaint();
}

// Gives the selected shapes new styles and makes them the current ones for later shapes. A null
// argument means that this style stays as it is.
void TvxAnnotationWindow::UpdateSelection(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                                          const IvxAnnotationTextFont* lFont) {
    TDocLock g(*FDocument);
    if (FPage && FSelectedAnnotations.Count()) {
        const int n = FSelectedAnnotations.Count();
        std::unique_ptr<TvxAnnotationCommandChangeLineStyle> line;
        std::unique_ptr<TvxAnnotationCommandChangeFillStyle> fill;
        if (lPen) {
            // The command gets a pen of its own. The argument may be a style that is changed again
            // later, and sharing it would alter the command that undo and redo rely on.
            PvxAnnotationPen pen = NewAnnotationPen();
            pen->Assign(*lPen);
            line = std::make_unique<TvxAnnotationCommandChangeLineStyle>(FUndoManager.get(), FDocument, FPage, n, pen);
        }
        if (lBrush) {
            PvxAnnotationBrush brush = NewAnnotationBrush();
            brush->Assign(*lBrush);
            fill =
                std::make_unique<TvxAnnotationCommandChangeFillStyle>(FUndoManager.get(), FDocument, FPage, n, brush);
        }
        for (int i = 0; i < n; ++i) {
            TvxAnnotationShape* s = FSelectedAnnotations.GetAnnotation(i);
            // Texts are passed over even if they support an outline, so a pen picked for a mixed
            // selection leaves them unchanged.
            if (line && s->Caps().Contains(acSupportsOutline) && s->ShapeType() != stText) line->AddShape(s);
            if (fill && s->Caps().Contains(acSupportsFill)) fill->AddShape(s);
            if (lFont && s->ShapeType() == stText) {
                auto* text = static_cast<TvxAnnotationText*>(s);
                PvxAnnotationTextFont font = NewAnnotationTextFont();
                font->Assign(*lFont);
                // Line and fill changes gather the shapes into one command, but the font change is
                // recorded per text: three selected texts give three undo steps. Rectangle, text
                // and line style are passed on unchanged.
                Record(std::make_unique<TvxAnnotationCommandChangeText>(FUndoManager.get(), FDocument, FPage, text,
                                                                        text->GetLineStyle(), text->GetText(), font,
                                                                        text->GetRect()));
            }
        }
        // If none of the selected shapes could take the style, the command is dropped and no empty
        // undo step appears.
        if (line && line->ShapeCount()) Record(std::move(line));
        if (fill && fill->ShapeCount()) Record(std::move(fill));
    }
    // The tool's own style follows the choice. In select mode there is no current line style, so a
    // pen given to selected shapes changes just those, while fill and font below also apply to
    // later shapes.
    if (lPen)
        if (PvxAnnotationPen current = CurrentLineStyle()) current->Assign(*lPen);
    if (lBrush) FCurrentFillStyle->Assign(*lBrush);
    if (lFont) FCurrentTextFontStyle->Assign(*lFont);
    Repaint();
}

void TvxAnnotationWindow::SetFontStyle(const IvxAnnotationTextFont& lFont) {
    FFontStyle->Assign(lFont);
    FCurrentTextFontStyle = FFontStyle;
}

void TvxAnnotationWindow::Undo() {
    TDocLock g(*FDocument);
    if (!FUndoManager->CanUndo()) return;
    // Undoing may take shapes off the page, so the selection lets go of them first.
    ClearSelection();
    if (auto* c = dynamic_cast<TvxAnnotationCustomCommand*>(FUndoManager->Undo())) {
        // The same command object is sent a second time, and the mode tells the receiver to take
        // it back instead of carrying it out.
        c->SetMode(cmForUndo);
        Send(*c);
    }
    Repaint();
    if (OnOperationStackChanged) OnOperationStackChanged(this);
}

void TvxAnnotationWindow::Redo() {
    TDocLock g(*FDocument);
    if (!FUndoManager->CanRedo()) return;
    ClearSelection();
    if (auto* c = dynamic_cast<TvxAnnotationCustomCommand*>(FUndoManager->Redo())) {
        // Marks the command for redo, replacing the undo mark it got when it was taken back.
        c->SetMode(cmForRedo);
        Send(*c);
    }
    Repaint();
    if (OnOperationStackChanged) OnOperationStackChanged(this);
}

bool TvxAnnotationWindow::CanUndo() {
    TDocLock g(*FDocument);
    return FUndoManager->CanUndo();
}

bool TvxAnnotationWindow::CanRedo() {
    TDocLock g(*FDocument);
    return FUndoManager->CanRedo();
}

String TvxAnnotationWindow::GetUndoText() {
    TDocLock g(*FDocument);
    return FUndoManager->GetUndoText();
}

String TvxAnnotationWindow::GetRedoText() {
    TDocLock g(*FDocument);
    return FUndoManager->GetRedoText();
}

void TvxAnnotationWindow::ResetUndoManager() {
    TDocLock g(*FDocument);
    // Does not call OnOperationStackChanged, so whoever shows the undo state must ask for it
    // again.
    FUndoManager->Reset();
}

// ---------------------------------------------------------------- clipboard and images

TBytes TvxAnnotationWindow::SelectionToClipboardData() {
    TDocLock g(*FDocument);
    // Coordinates are written in virtual units and PasteAnnotationData reads them with the
    // opposite scales, so shapes keep their place on a page of another size. The number of shapes
    // comes first, then the shapes in the order they were selected.
    TvxAnnotationWriter writer(true, FDocument->ClientToVirtualScaleX(), FDocument->ClientToVirtualScaleY());
    writer.WriteInt(FSelectedAnnotations.Count());
    for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
        FSelectedAnnotations.GetAnnotation(i)->Save(writer);
    return writer.ToByteArray();
}

void TvxAnnotationWindow::CopyToClipboard() {
    if (!FPage || !FSelectedAnnotations.Count()) return;
    const TBytes data = SelectionToClipboardData();
    SysClipboardClear();
    SysClipboardAddData(cAnnotationClipboardFormat, data);
    // Counts per page how often the same data was copied or pasted, so that a repeated paste can
    // be shifted. Copying sets the count to 1 and the first paste on this page makes it 2, which
    // gives step 1. Pasting on another page starts there with step 0.
    const uint64_t hash = HashBuffer64(data.data(), data.size());
    THashCount& hc = FHashCountSet[FPage->PageIndex()];
    hc.FCount = hc.FHash == hash ? hc.FCount + 1 : 1;
    hc.FHash = hash;
}

void TvxAnnotationWindow::PasteFromClipboard() {
    if (!FPage) return;
    // The own format is tried before the picture, as it keeps the shapes editable. If the
    // clipboard holds neither, nothing happens.
    if (SysClipboardHasFormat(cAnnotationClipboardFormat)) {
        PasteAnnotationData(SysClipboardGetData(cAnnotationClipboardFormat));
    } else if (SysClipboardHasImage()) {
        const TBytes bmp = SysClipboardGetImageAsBmp();
        TBytesStream stream(bmp);
        std::unique_ptr<TvxBitmap> bitmap(TvxBitmap::CreateFromStream(stream));
        if (!bitmap) return;
        TDocLock g(*FDocument);
        ClearSelection();
        TvxAnnotationResource* resource =
            FDocument->AddSharedResource({std::shared_ptr<TvxBitmap>(bitmap.release()), false});
        TvxAnnotationCommandAddSharedResource add(nullptr, FDocument, FPage, resource);
        // The picture data goes out before the image shape that refers to it, so a receiver has
        // the data when the shape arrives. This command is not recorded; undoing takes back the
        // shape alone.
        Send(add);
        auto* image = new TvxAnnotationImage(
            resource, TRectF(0, 0, float(resource->BitmapWidth()), float(resource->BitmapHeight())));
        Record(image);
        FSelectedAnnotations.Add(image);
        SelectionChanged();
        // Comes after the selection on purpose: entering amSelect from another mode leaves the
        // selection alone, so the new image stays selected.
        SetMode(amSelect);
    }
}

void TvxAnnotationWindow::PasteAnnotationData(const TBytes& lData) {
    if (!FPage || lData.empty()) return;
    TDocLock g(*FDocument);
    ClearSelection();
    const uint64_t hash = HashBuffer64(lData.data(), lData.size());
    THashCount& hc = FHashCountSet[FPage->PageIndex()];
    hc.FCount = hc.FHash == hash ? hc.FCount + 1 : 1;
    hc.FHash = hash;
    // The count includes this paste, so the step is one less.
    const int index = hc.FCount - 1;
    TvxAnnotationReader reader(lData, FDocument, FDocument->VirtualToClientScaleX(), FDocument->VirtualToClientScaleY(),
                               true);
    const int32_t count = reader.ReadInt();
    // The number comes from the clipboard, which other programs can write to. A negative or very
    // large one ends the paste before anything is read or added.
    if (count < 0 || count > cMaxPastedShapes) return;
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TvxAnnotationShape> shape(reader.ReadShape());
        // A shape that can't be read ends the loop. Those before it are already on the page and
        // have been sent, so they stay.
        if (!shape) break;
        const TRectF bounds = shape->GetBounds();
        const TRectF moved = PasteBounds(bounds, index, FDocument->Size());
        // The step is in document units: the offset must not depend on the view's zoom.
        if (!(moved.TopLeft() == bounds.TopLeft())) shape->Move(moved.Left - bounds.Left, moved.Top - bounds.Top);
        // An image whose resource is marked dirty has it sent ahead of the shape. Other images
        // need no extra message.
        if (auto* image = dynamic_cast<TvxAnnotationImage*>(shape.get()); image && image->Dirty()) {
            TvxAnnotationCommandAddSharedResource add(nullptr, FDocument, FPage, image->Resource());
            Send(add);
        }
        // The data carries the id of the copied shape, which may still be on the page, so the copy
        // must not keep it.
        shape->ResetID();
        TvxAnnotationShape* s = shape.release();
        FPage->Add(s);
        // A paste goes to the others but is not undoable.
        TvxAnnotationCommandAddShape add(nullptr, FDocument, FPage, s);
        Send(add);
        FSelectedAnnotations.Add(s);
    }
    SelectionChanged();
    SetMode(amSelect);
    Repaint();
}

// Returns false if there is no page, the file can't be opened or its content is no picture, and in
// those cases the document is unchanged.
bool TvxAnnotationWindow::PasteImage(const String& lFileName) {
    if (!FPage) return false;
    std::unique_ptr<TvxBitmap> bitmap;
    try {
        TFileStream stream(lFileName, fmOpenRead);
        bitmap.reset(TvxBitmap::CreateFromStream(stream));
    } catch (const Exception&) {
        return false;
    }
    if (!bitmap) return false;
    // Taken after the file is read and decoded, so a slow disk doesn't hold up others who wait for
    // the document.
    TDocLock g(*FDocument);
    ClearSelection();
    TvxAnnotationResource* resource =
        FDocument->AddSharedResource({std::shared_ptr<TvxBitmap>(bitmap.release()), false});
    TvxAnnotationCommandAddSharedResource add(nullptr, FDocument, FPage, resource);
    Send(add);
    // The image is placed at the top left corner, with one document unit for each of its pixels.
    auto* image =
        new TvxAnnotationImage(resource, TRectF(0, 0, float(resource->BitmapWidth()), float(resource->BitmapHeight())));
    Record(image);
    FSelectedAnnotations.Add(image);
    SelectionChanged();
    SetMode(amSelect);
    return true;
}

// ---------------------------------------------------------------- painting

void TvxAnnotationWindow::Invalidate() {
    ClearSelection();
    CommitTextEdit();
    Repaint();
}

void TvxAnnotationWindow::UpdateDisplay() {
    Repaint();
}

void TvxAnnotationWindow::Repaint() {
    // OnChanged is called even without a paint box, so an owner that draws by itself learns about
    // changes too.
    if (FPaintBox) FPaintBox->Repaint();
    if (OnChanged) OnChanged(this);
}

void TvxAnnotationWindow::PaintBoxPaint(TObject* Sender, TCanvas* lCanvas, const TRectF&) {
    // The original handler draws first, so the annotations lie on top of its picture.
    if (FPaintBoxPaintOrig) FPaintBoxPaintOrig(Sender, lCanvas, TRectF());
    if (lCanvas) Paint(*lCanvas);
}

void TvxAnnotationWindow::Paint(TCanvas& lCanvas) {
    if (!FPaintBox || !FPage || FShuttingDown) return;
    // Rounded up, so a box 100.5 wide gets 101 pixels and its last partial column is covered.
    const int w = int(std::ceil(FPaintBox->GetWidth())), h = int(std::ceil(FPaintBox->GetHeight()));
    if (w <= 0 || h <= 0) return;
    TDocLock g(*FDocument);
    if (!FSurface || FSurface->Width() != w || FSurface->Height() != h) {
        // The canvas was built on the old surface, so it must go before the surface is replaced. A
        // new one is made below.
        FAnnotationCanvas.reset();
        FSurface = std::make_unique<TvxBitmap>(w, h);
    }
    if (!FAnnotationCanvas) FAnnotationCanvas = std::make_unique<TvxAnnotationCanvas>(*FSurface);
    RenderTo(*FAnnotationCanvas);
    TBitmapData pixels;
    if (FSurface->Map(TMapAccess::ReadWrite, pixels)) {
        // The picture is laid over the mapped pixels, so it is used and destroyed before Unmap
        // gives them back.
        if (std::unique_ptr<TBitmap> picture =
                CreateBitmapOverPixels(pixels.Data, pixels.Width, pixels.Height, pixels.Pitch, false)) {
            // The surface keeps its rows bottom-up.
            TCanvasSaveState* state = lCanvas.SaveState();
            // Turns each y into h - y: with a height of 100, row 0 lands at the bottom and row 100
            // at the top. The saved state is restored afterwards, so later drawing on the canvas
            // isn't flipped.
            lCanvas.MultiplyMatrix(TMatrix::CreateScaling(1, -1) * TMatrix::CreateTranslation(0, float(h)));
            lCanvas.DrawBitmap(*picture, TRectF(0, 0, float(w), float(h)), TRectF(0, 0, float(w), float(h)), 1);
            lCanvas.RestoreState(state);
        }
        FSurface->Unmap(pixels);
    }
}

// Draws the page, the shape in progress and the selection marks onto a cleared canvas. Paint calls
// it for the screen; the size of the canvas's target decides how much of the page is covered.
void TvxAnnotationWindow::RenderTo(TvxAnnotationCanvas& c) {
    if (!FPage) return;
    TDocLock g(*FDocument);
    TvxBitmap& target = c.GetTarget();
    const int w = target.Width(), h = target.Height();
    TBitmapData pixels;
    if (!target.Map(TMapAccess::Write, pixels)) return;
    // Sets each pixel to zero, fully transparent, so nothing of the last frame remains. Rows are
    // found by the pitch, which can be larger than the width of the pixels.
    for (int y = 0; y < pixels.Height; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(pixels.Data + size_t(y) * pixels.Pitch), pixels.Width, 0u);
    target.Unmap(pixels);
    c.SetTransparentTarget(true);
    c.SetImageScale(FImageScale);
    c.BeginScene(Rect(0, 0, w, h));
    c.SetScale(FScaleX, FScaleY);
    const TRectF all(0, 0, float(w) * FInverseScaleX * FImageScale, float(h) * FInverseScaleY * FImageScale);
    // Shapes being moved are drawn at the mouse, the others where they are.
    const bool moving = FDrag == TDrag::Move && FSelectedAnnotations.Count();
    // The shapes are hidden while the page is drawn, or they would also appear at their old place.
    // The loop further down makes each visible again before drawing it; leaving that out would
    // hide them for good.
    if (moving)
        for (int i = 0; i < FSelectedAnnotations.Count(); ++i)
            FSelectedAnnotations.GetAnnotation(i)->SetVisible(false);
    FPage->Invalidate(c, all, false, FCurrentAnnotation.get());
    // One divided by the mean scale, so lines stay about one pixel wide at any zoom: scales of 2
    // and 4 give a third of a unit.
    const float dotWidth = 1 / ((FScaleX + FScaleY) / 2);
    if (moving) {
        // The shift stays in force for the rest of the scene, so the frame and the handles drawn
        // below travel with the moved shapes.
        c.ConcatTranslate((FDocEndPoint.X - FDocStartPoint.X), (FDocEndPoint.Y - FDocStartPoint.Y));
        for (int i = 0; i < FSelectedAnnotations.Count(); ++i) {
            FSelectedAnnotations.GetAnnotation(i)->SetVisible(true);
            FSelectedAnnotations.GetAnnotation(i)->Draw(c);
        }
    }
    if (FDrag == TDrag::Resize) {
        // The preview is a frame alone. The shapes keep their size on screen until the release
        // records the scaling.
        const TPointF f = ResizeFactors(FDocEndPoint, false);
        c.DrawRect(0x96000000, dotWidth, ScaleRectAbout(FDocOriginalBounds, FDocAnchor, f.X, f.Y));
    } else if (FSelectedAnnotations.Count()) {
        const TRectF outer = OuterSelectionBounds();
        // The frame uses the same rectangle and the same dot size as HandleAt. A change to the
        // handles here needs the same change there, or clicks will miss them.
        c.DrawRect(0x96000000, dotWidth, outer);
        const float d = DotSize(), xs[] = {outer.Left, outer.CenterPoint().X, outer.Right},
                    ys[] = {outer.Top, outer.CenterPoint().Y, outer.Bottom};
        for (int dot = 0; dot < 9; ++dot)
            if (dot != sdNone) {
                const TRectF handle(xs[dot % 3] - d / 2, ys[dot / 3] - d / 2, xs[dot % 3] + d / 2, ys[dot / 3] + d / 2);
                c.FillEllipse(0xFFFFFFCC, handle);
                c.DrawEllipse(0x96000000, dotWidth, handle);
            }
    }
    if (FDocMarqueeRect.Left < cNoMarquee) c.DrawRect(0x96000000, dotWidth, FDocMarqueeRect);
    c.EndScene();
}

// Gives the bounds of the page's shapes in view coordinates and in page order, or an empty list
// without a page. Nothing is drawn, and hidden shapes are not left out.
std::vector<TRectF> TvxAnnotationWindow::DrawnViewRects() {
    std::vector<TRectF> rects;
    TDocLock g(*FDocument);
    if (!FPage) return rects;
    for (int i = 0; i < FPage->Count(); ++i) {
        const TRectF b = FPage->GetItem(i)->GetBounds();
        const TPointF a = DocumentToView(b.TopLeft()), z = DocumentToView(b.BottomRight());
        rects.push_back(TRectF(a.X, a.Y, z.X, z.Y));
    }
    return rects;
}
