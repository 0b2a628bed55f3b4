/*
 * Owns the annotation document and, between Show and Hide, the window that edits it, and links
 * both to the host's message channel. Local edits leave through SendCommand as a kind byte plus
 * body; incoming bytes enter through SetAnnotations, which loads a key frame or runs a single
 * command. Other users' pointers sit in a separate list with its own lock; where both locks are
 * needed, the document's is taken first. Styles, mode and pointer ID are saved when the window is
 * hidden and restored when it is shown again. Many editing calls simply forward to the window and
 * do nothing, or return an empty value, without one.
 */
#include "share/annotation/vxAnnotator.h"

#include <algorithm>
#include <cmath>

#include "common/vxLog.h"
#include "share/annotation/FMX.vxAnnotationPointer.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"

namespace {

// Holds a document's lock for its scope, in a form the thread-safety analysis follows.
class VX_SCOPED_CAPABILITY TDocumentGuard {
  public:
    explicit TDocumentGuard(TvxAnnotationDocument& lDocument) VX_ACQUIRE(lDocument) : FDocument(lDocument) {
        FDocument.Lock();
    }
    // Unlocks on each way out of the scope, early returns included.
    ~TDocumentGuard() VX_RELEASE() { FDocument.Unlock(); }
    // A copy would unlock the document a second time.
    TDocumentGuard(const TDocumentGuard&) = delete;
    TDocumentGuard& operator=(const TDocumentGuard&) = delete;

  private:
    TvxAnnotationDocument& FDocument;
};

// SetAnnotations reads the same layout back: byte 0 selects the kind, the rest is the body. An
// empty body still gives a one-byte message.
TBytes Framed(uint8_t lKind, const TBytes& lBody) {
    TBytes message;
    message.reserve(lBody.size() + 1);
    message.push_back(lKind);
    message.insert(message.end(), lBody.begin(), lBody.end());
    return message;
}

} // namespace

// The styles made here are the annotator's own copies. They seed each new window in Show and are
// refreshed from it in Hide, so they outlive any single window.
TvxAnnotator::TvxAnnotator(int32_t lAnnotatorID, TvxAnnotationDocument::TGetUserCNEvent lOnGetUserName,
                           bool lFreehandSmoothing, int lBitmapQuality, int32_t lPointerUpdateInterval)
    : FDocument(std::make_unique<TvxAnnotationDocument>(lAnnotatorID, std::move(lOnGetUserName), lBitmapQuality)),
      FBitmapQuality(lBitmapQuality), FPointerUpdateInterval(lPointerUpdateInterval),
      FLineStylePen(NewAnnotationPen(0xFF000000, 3)), FLineStyleHighlighter(NewAnnotationPen(0x80FFFF00, 20)),
      FLineStyleShape(NewAnnotationPen(0xFF000000, 3)), FFillStyleShape(NewAnnotationBrush(0x00000000)),
      FFreehandSmoothing(lFreehandSmoothing) {
    FFillStyleShape->SetStyle(bsClear);
}

TvxAnnotator::~TvxAnnotator() {
    // Makes SendCommand return at once, so nothing is sent while the parts are being taken down.
    FDestroying = true;
    if (FWindow) {
        // These handlers capture this annotator, so they are detached before ShutDown can trigger
        // them.
        FWindow->OnSendCommand = nullptr;
        FWindow->OnSelectionChanged = nullptr;
        FWindow->OnShowPopup = nullptr;
        FWindow->OnMouseMove = nullptr;
        FWindow->OnTextEditorModeChanged = nullptr;
        FWindow->OnOperationStackChanged = nullptr;
        FWindow->ShutDown();
        // As in Hide, ShutDown runs before this lock is taken and the window is destroyed under
        // it. The guard ends with the block, before the pointer lock is taken.
        TDocumentGuard g(*FDocument);
        FWindow.reset();
    }
    FViewCanvas.reset();
    TLockGuard g(FPointersLock);
    FMoveablePointers.reset();
}

// ---------------------------------------------------------------- document

void TvxAnnotator::NewDocument(int32_t lPageCount) {
    TDocumentGuard g(*FDocument);
    FDocument->Clear();
    // The clamp guarantees at least one page: a request for 0 pages gives 1.
    FDocument->PagesNeeded(std::clamp(lPageCount, 1, cMaxAnnotationPages));
    // A live share has no fixed size here. The flag also lets Draw keep painting while the editor
    // is open and stops Show from resetting the view scale.
    FIsLiveShare = true;
}

void TvxAnnotator::NewDocument(int32_t lPageCount, int32_t lWidth, int32_t lHeight) {
    TDocumentGuard g(*FDocument);
    FDocument->Clear();
    FDocument->PagesNeeded(std::clamp(lPageCount, 1, cMaxAnnotationPages));
    FDocument->Initialize(float(lWidth), float(lHeight));
    // For a page document the open window does the drawing, so Draw returns early while there is
    // one.
    FIsLiveShare = false;
}

void TvxAnnotator::ResizeDocument(int32_t lWidth, int32_t lHeight) {
    TDocumentGuard g(*FDocument);
    FDocument->Initialize(float(lWidth), float(lHeight));
}

int32_t TvxAnnotator::GetActivePage() {
    TDocumentGuard g(*FDocument);
    return FDocument->GetActivePageIndex();
}

void TvxAnnotator::SetActivePage(int32_t lPage) {
    TDocumentGuard g(*FDocument);
    // An index out of range is ignored, but the window is still pointed at whichever page is
    // active.
    if (lPage >= 0 && lPage < cMaxAnnotationPages) FDocument->SetActivePageIndex(lPage);
    if (FWindow) FWindow->SetPage(FDocument->ActivePage());
}

int32_t TvxAnnotator::PageCount() {
    TDocumentGuard g(*FDocument);
    return FDocument->PageCount();
}

bool TvxAnnotator::HasAnnotations(int32_t lPage) {
    TDocumentGuard g(*FDocument);
    return FDocument->HasAnnotations(lPage);
}

void TvxAnnotator::ClearPage(int32_t lPage) {
    TDocumentGuard g(*FDocument);
    // The history goes before the shapes do, so earlier steps can't be undone onto the emptied
    // page. The whole history is dropped, whichever page is cleared.
    if (FWindow) FWindow->ResetUndoManager();
    FDocument->ClearPage(lPage);
    if (FWindow) FWindow->Invalidate();
}

TRectF TvxAnnotator::GetTranspalentBoundsRect() {
    TDocumentGuard g(*FDocument);
    return FDocument->ActivePage() ? FDocument->ActivePage()->GetTranspalentBoundsRect() : TRectF();
}

// ---------------------------------------------------------------- messages

TBytes TvxAnnotator::GetAnnotations() {
    // Held until the message is built, so the shapes and the pointer list belong to the same
    // moment.
    TDocumentGuard g(*FDocument);
    std::vector<TvxAnnotationPointerData> pointers;
    {
        TLockGuard p(FPointersLock);
        if (FMoveablePointers)
            for (const TvxAnnotationPointer& ptr : *FMoveablePointers)
                pointers.push_back({ptr.AnnotatorID, ptr.PointerID, ptr.AnnotatorName, ptr.Virtual, ptr.Visible});
        // The local user's pointer lives in the window, not in the list, so it is added as an
        // extra entry under the document's own user ID.
        if (FWindow && FWindow->HasLocalPointer())
            pointers.push_back({FDocument->UserID(), FWindow->GetPointerID(), FDocument->GetUserCN(),
                                FWindow->LocalPointerVirtual(), FWindow->LocalPointerVisible()});
    }
    return Framed(cAnnotationKeyFrame, FDocument->SaveToByteArray(pointers));
}

// The variant for plain callers: it treats the data as not being loopback and converts the dirty
// rectangle to the interface's type.
TvxRectF TvxAnnotator::SetAnnotations(const TBytes& lData) {
    const TRectF r = SetAnnotations(lData, false);
    return TvxRectF{r.Left, r.Top, r.Right, r.Bottom};
}

TRectF TvxAnnotator::SetAnnotations(const TBytes& lData, bool lForLoopback) {
    // Raised before the document is locked, and for empty data as well.
    if (OnBeforeReceiveAnnotations) OnBeforeReceiveAnnotations(this);
    TRectF result;
    if (lData.empty()) return result;
    TDocumentGuard g(*FDocument);
    // Byte 0 is the kind. A value matching neither branch below changes nothing and returns an
    // empty rectangle.
    const TBytes body(lData.begin() + 1, lData.end());
    if (lData[0] == cAnnotationKeyFrame) {
        std::vector<TvxAnnotationPointerData> pointers;
        FDocument->LoadFromString(body, pointers);
        // Loading can change the active page, so the window is given the current one again.
        if (FWindow) FWindow->SetPage(FDocument->ActivePage());
        // A key frame can touch anything, so the whole virtual area is reported as dirty.
        result = TRectF(0, 0, cAnnotationVirtualSize, cAnnotationVirtualSize);
        RestorePointers(pointers);
    } else if (lData[0] == cAnnotationCommand) {
        const std::unique_ptr<TvxAnnotationReader> reader = FDocument->CreateReader(body);
        const std::unique_ptr<TvxAnnotationCustomCommand> command = TvxAnnotationUndoManager::LoadCommand(
            FWindow ? &FWindow->UndoManager() : nullptr, FDocument.get(), *reader);
        // A command that couldn't be loaded leaves the document as it is and reports nothing to
        // redraw.
        if (!command) return result;
        // Shapes named by an incoming command are deselected first, so the local user isn't left
        // holding a selection on something that is about to change.
        if (FWindow)
            if (const auto* list = dynamic_cast<const TvxAnnotationCustomShapeListCommand*>(command.get()))
                for (int i = 0; i < list->ShapeCount(); ++i)
                    if (TvxAnnotationShape* shape = list->GetShape(i); shape && shape->Selected())
                        FWindow->Unselect(shape);
        // Pointer commands only affect the pointer list and sprites, so they skip DoOperation and
        // leave the dirty rectangle empty.
        if (const auto* pointer = dynamic_cast<const TvxAnnotationCommandMoveablePointer*>(command.get())) {
            ApplyPointer(*pointer, lForLoopback);
        } else {
            command->DoOperation();
            result = command->DirtyRect();
            if (FWindow) FWindow->UpdateDisplay();
        }
    }
    return result;
}

void TvxAnnotator::SendCommand(TvxAnnotationCustomCommand& lCommand) {
    if (!OnSendAnnotations || FDestroying) return;
    TDocumentGuard g(*FDocument);
    // One writer is kept for all commands, which is why it has to be updated and reset before each
    // Save.
    if (!FWriter) FWriter = FDocument->CreateWriter();
    FDocument->UpdateWriter(*FWriter);
    FWriter->Reset();
    lCommand.Save(*FWriter);
    const TBytes message = Framed(cAnnotationCommand, FWriter->ToByteArray());
    // The handler runs with the document locked and is only lent the command for the duration of
    // the call.
    OnSendAnnotations(this, message, &lCommand);
}

void TvxAnnotator::SendKeyFrame() {
    // GetAnnotations has released its locks by the time the handler runs. The null command marks
    // the message as a key frame.
    if (OnSendAnnotations) OnSendAnnotations(this, GetAnnotations(), nullptr);
}

void TvxAnnotator::Activated() {
    if (OnActivated) OnActivated(this);
}

// ---------------------------------------------------------------- pointers

void TvxAnnotator::StartPointer(int32_t lUserID, int32_t lPointerID, const String& lUserName) {
    TLockGuard p(FPointersLock);
    if (!FMoveablePointers) FMoveablePointers = std::make_unique<std::vector<TvxAnnotationPointer>>();
    // Each user has at most one pointer, so starting again replaces the old one.
    std::erase_if(*FMoveablePointers, [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
    TvxAnnotationPointer ptr;
    ptr.AnnotatorID = lUserID;
    ptr.PointerID = lPointerID;
    ptr.AnnotatorName = lUserName;
    // Without an owner layer the entry is still tracked, but has no sprite; the rest of the code
    // therefore tests Sprite before using it.
    if (FOwnerLayerOfPointer)
        ptr.Sprite = std::make_shared<TvxAnnotationPointerSprite>(
            lUserID, lPointerID, lUserName, FHidePointerOnAppMinimize, false, FOwnerLayerOfPointer);
    // A pointer that starts late still gets the stacking set earlier by SetKeepPointerOnTop.
    if (ptr.Sprite) ptr.Sprite->KeepAbove(FPointersAbove);
    // RestorePointers relies on the new entry being last.
    FMoveablePointers->push_back(ptr);
}

void TvxAnnotator::MovePointer(int32_t lUserID, float lX, float lY, bool lForLoopback) {
    TvxAnnotatorUpdatePointerPosArgs args;
    // A shared reference keeps the sprite alive after the lock is released, even if DeleteUser
    // removes the entry meanwhile.
    std::shared_ptr<TvxAnnotationPointerSprite> sprite;
    {
        TLockGuard p(FPointersLock);
        if (!FMoveablePointers) return;
        const auto it = std::find_if(FMoveablePointers->begin(), FMoveablePointers->end(),
                                     [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
        if (it == FMoveablePointers->end()) return;
        // Stored before any mapping, so key frames and UpdatePointers have the position even if no
        // window or handler can place it yet.
        it->Virtual = TPointF(lX, lY);
        sprite = it->Sprite;
    }
    args.InX = lX;
    args.InY = lY;
    args.UserID = lUserID;
    // The window maps the position unless this is loopback and a handler exists; in that case the
    // handler decides both place and visibility.
    if (FWindow && !(lForLoopback && OnUpdatePointerPos)) {
        // The editor's own mapping places the pointer; the handler is only told.
        if (sprite) sprite->MoveToVirtual(*FWindow, lX, lY);
        const TPoint at = FWindow->VirtualToScreen(lX, lY);
        {
            // The lock was released during the mapping, so the entry is looked up again by user
            // instead of keeping an iterator.
            TLockGuard p(FPointersLock);
            for (TvxAnnotationPointer& ptr : *FMoveablePointers)
                if (ptr.AnnotatorID == lUserID) ptr.Screen = at;
        }
        if (OnUpdatePointerPos) OnUpdatePointerPos(this, args);
        return;
    }
    if (!OnUpdatePointerPos) return;
    args.InForLoopback = lForLoopback;
    // Preset to the loopback state; the handler can switch it off to hide the pointer.
    args.OutShowInLoopback = lForLoopback;
    OnUpdatePointerPos(this, args);
    if (sprite) {
        sprite->Move(args.OutScreenX, args.OutScreenY);
        if (lForLoopback) sprite->SetVisible(args.OutShowInLoopback);
    }
    TLockGuard p(FPointersLock);
    for (TvxAnnotationPointer& ptr : *FMoveablePointers)
        if (ptr.AnnotatorID == lUserID) {
            ptr.Screen = TPoint{args.OutScreenX, args.OutScreenY};
            if (lForLoopback) ptr.Visible = args.OutShowInLoopback;
            break;
        }
}

void TvxAnnotator::ApplyPointer(const TvxAnnotationCommandMoveablePointer& lCommand, bool lForLoopback) {
    switch (lCommand.Action()) {
    case paStart:
        StartPointer(lCommand.UserID(), lCommand.PointerID(), lCommand.UserName());
        break;
    case paFinish:
        // Finishing removes the user's entry completely, since there is only one per user.
        DeleteUser(lCommand.UserID());
        break;
    case paVisible: {
        TLockGuard p(FPointersLock);
        if (FMoveablePointers)
            for (TvxAnnotationPointer& ptr : *FMoveablePointers)
                if (ptr.AnnotatorID == lCommand.UserID()) {
                    // Recorded even without a sprite, so the next key frame carries the right
                    // state.
                    ptr.Visible = lCommand.Visible();
                    if (ptr.Sprite) ptr.Sprite->SetVisible(ptr.Visible);
                    break;
                }
        break;
    }
    case paMove:
        MovePointer(lCommand.UserID(), lCommand.X(), lCommand.Y(), lForLoopback);
        break;
    }
}

void TvxAnnotator::RestorePointers(const std::vector<TvxAnnotationPointerData>& lPointers) {
    // A key frame without pointers leaves the pointers as they are.
    if (lPointers.empty()) return;
    {
        TLockGuard p(FPointersLock);
        // Emptied rather than reset; StartPointer creates the vector if there isn't one yet.
        if (FMoveablePointers) FMoveablePointers->clear();
    }
    for (const TvxAnnotationPointerData& d : lPointers) {
        StartPointer(d.UserID, d.PointerID, d.UserName);
        {
            TLockGuard p(FPointersLock);
            // StartPointer has just appended this user's entry, so back() is the right one.
            FMoveablePointers->back().Visible = d.Visible;
            if (FMoveablePointers->back().Sprite) FMoveablePointers->back().Sprite->SetVisible(d.Visible);
        }
        MovePointer(d.UserID, d.Position.X, d.Position.Y, false);
    }
}

void TvxAnnotator::UpdatePointers() {
    if (!OnUpdatePointerPos) return;
    // Works on a copy, so the handler is called without the pointer lock held. The copies share
    // their sprites with the list, so moving one moves the real sprite.
    std::vector<TvxAnnotationPointer> pointers = Pointers();
    for (const TvxAnnotationPointer& ptr : pointers) {
        // A pointer exactly at the origin is passed over as having no position to map.
        if (ptr.Virtual == TPointF(0, 0)) continue;
        TvxAnnotatorUpdatePointerPosArgs args;
        args.InX = ptr.Virtual.X;
        args.InY = ptr.Virtual.Y;
        args.UserID = ptr.AnnotatorID;
        OnUpdatePointerPos(this, args);
        if (ptr.Sprite) ptr.Sprite->Move(args.OutScreenX, args.OutScreenY);
        TLockGuard p(FPointersLock);
        // ptr is only a copy, so the screen position has to be written to the matching list entry.
        for (TvxAnnotationPointer& q : *FMoveablePointers)
            if (q.AnnotatorID == ptr.AnnotatorID) q.Screen = TPoint{args.OutScreenX, args.OutScreenY};
    }
}

void TvxAnnotator::DeleteUser(int32_t lUserID) {
    // Erasing an entry also drops the list's share of its sprite. An unknown user changes nothing.
    TLockGuard p(FPointersLock);
    if (FMoveablePointers)
        std::erase_if(*FMoveablePointers, [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
}

// Tells whether the user has an entry at all; the entry's Visible flag isn't consulted.
bool TvxAnnotator::IsUserAnnotationPointerVisible(int32_t lUserID) {
    TLockGuard p(FPointersLock);
    return FMoveablePointers &&
           std::any_of(FMoveablePointers->begin(), FMoveablePointers->end(),
                       [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
}

std::vector<TvxAnnotationPointer> TvxAnnotator::Pointers() {
    TLockGuard p(FPointersLock);
    // The entries are copies, but their Sprite members still refer to the same sprites as the
    // list.
    return FMoveablePointers ? *FMoveablePointers : std::vector<TvxAnnotationPointer>();
}

// ---------------------------------------------------------------- drawing

void TvxAnnotator::Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY) {
    Draw(lTarget, lScaleX, lScaleY, Rect(0, 0, lTarget.Width(), lTarget.Height()));
}

void TvxAnnotator::Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY, const TRect& lSource) {
    // The open editor shows the annotations of a page document itself.
    if (!FIsLiveShare && FWindow) return;
    // Guards the inversions below against division by zero and leaves the last valid scale in
    // place.
    if (lScaleX <= 0 || lScaleY <= 0) return;
    TDocumentGuard g(*FDocument);
    // The canvas is kept between calls and retargeted only when a different bitmap object comes
    // in.
    if (!FViewCanvas)
        FViewCanvas = std::make_unique<TvxAnnotationCanvas>(lTarget);
    else if (&FViewCanvas->GetTarget() != &lTarget)
        FViewCanvas->SetTarget(lTarget);
    // The inverses are stored because ViewToVirtual uses them too: after a Draw at scale 2 it
    // multiplies view pixels by 0.5.
    if (lScaleX != FViewScaleX || lScaleY != FViewScaleY) {
        FViewScaleX = lScaleX;
        FViewScaleY = lScaleY;
        FViewInvScaleX = 1 / lScaleX;
        FViewInvScaleY = 1 / lScaleY;
    }
    TvxAnnotationPage* page = FDocument->ActivePage();
    if (!page) return;
    FViewCanvas->BeginScene(lSource);
    FViewCanvas->SetScale(lScaleX, lScaleY);
    // Converts the source pixels to document units: at scale 2, pixels 100 to 300 ask for units 50
    // to 150.
    const TRectF area(float(lSource.Left) * FViewInvScaleX, float(lSource.Top) * FViewInvScaleY,
                      float(lSource.Right) * FViewInvScaleX, float(lSource.Bottom) * FViewInvScaleY);
    page->Invalidate(*FViewCanvas, area, false);
    FViewCanvas->EndScene();
}

void TvxAnnotator::Print(int32_t lPage, TvxAnnotationCanvas& lCanvas) {
    TDocumentGuard g(*FDocument);
    // A page that doesn't exist prints nothing.
    if (TvxAnnotationPage* page = FDocument->GetPage(lPage)) page->Print(lCanvas);
}

TPoint TvxAnnotator::VirtualToView(const TPointF& lPoint, int32_t lViewLeft, int32_t lViewTop, int32_t lViewWidth,
                                   int32_t lViewHeight) {
    const float fx = float(lViewWidth) / cAnnotationVirtualSize;
    const float fy = float(lViewHeight) / cAnnotationVirtualSize;
    // Rounds to the nearest pixel, with halves going to the even one in the default rounding mode:
    // 50.5 becomes 50 and 51.5 becomes 52.
    return TPoint{lViewLeft + int32_t(std::nearbyint(lPoint.X * fx)),
                  lViewTop + int32_t(std::nearbyint(lPoint.Y * fy))};
}

TRect TvxAnnotator::VirtualToView(const TRectF& lRect, int32_t lViewWidth, int32_t lViewHeight) {
    const float fx = float(lViewWidth) / cAnnotationVirtualSize;
    const float fy = float(lViewHeight) / cAnnotationVirtualSize;
    // Grows outwards so that partly covered pixels are included: for positive coordinates, 10.2 to
    // 20.1 becomes 10 to 21.
    return TRect{int32_t(std::trunc(lRect.Left * fx)), int32_t(std::trunc(lRect.Top * fy)),
                 int32_t(std::ceil(lRect.Right * fx)), int32_t(std::ceil(lRect.Bottom * fy))};
}

// Depends on the scale of the latest Draw, or on 1 after Show has reset it for a page document.
TRectF TvxAnnotator::ViewToVirtual(const TRect& lViewRect) {
    TDocumentGuard g(*FDocument);
    const float left = float(lViewRect.Left) * FViewInvScaleX;
    const float top = float(lViewRect.Top) * FViewInvScaleY;
    return TRectF(left, top, left + float(lViewRect.Width()) * FViewInvScaleX,
                  top + float(lViewRect.Height()) * FViewInvScaleY);
}

// ---------------------------------------------------------------- the engine's maker

TShareAnnotatorMaker AnnotatorMaker() {
    return [](const TShareAnnotatorParams& lParams) -> std::unique_ptr<IvxShareAnnotator> {
        // Copied so that the lambda below owns it; lParams is only a reference and may be gone
        // when the name is asked for.
        std::function<String()> name = lParams.GetUserName;
        auto annotator = std::make_unique<TvxAnnotator>(
            lParams.AnnotatorId,
            [name](TvxAnnotationDocument*, String& lCN) {
                if (name) lCN = name();
            },
            lParams.FreehandSmoothing, lParams.BitmapQuality, lParams.PointerUpdateInterval);
        // Set only when the host supplied a callback, so SendCommand can skip serialising if
        // nobody listens.
        if (lParams.OnSendAnnotations)
            annotator->OnSendAnnotations = [send = lParams.OnSendAnnotations](TvxAnnotator*, const TBytes& lData,
                                                                              TvxAnnotationCustomCommand* lCommand) {
                // -1 tells the host that the message is a key frame and not a single command.
                send(lData, lCommand ? int32_t(lCommand->Command()) : -1);
            };
        if (lParams.OnActivated)
            annotator->OnActivated = [activated = lParams.OnActivated](TvxAnnotator*) { activated(); };
        return annotator;
    };
}

// ---------------------------------------------------------------- editing

void TvxAnnotator::Show(TPaintBox* lPaintBox, bool lForceViewMode) {
    if (!FIsLiveShare) {
        // The editor takes over the drawing of a page document, so the cached canvas is dropped
        // and the view scale returns to 1.
        FViewCanvas.reset();
        FViewScaleX = FViewScaleY = FViewInvScaleX = FViewInvScaleY = 1;
    }
    TDocumentGuard g(*FDocument);
    // A repeated Show keeps the existing window with its mode and styles, and only initialises it
    // on the given paint box and reapplies the rotation.
    if (!FWindow) {
        FWindow = std::make_unique<TvxAnnotationWindow>(FDocument.get(), FDocument->GetActivePageIndex(),
                                                        FPointerUpdateInterval, lPaintBox, FImageScale);
        FWindow->OnSendCommand = [this](TvxAnnotationWindow*, TvxAnnotationCustomCommand& lCommand) {
            SendCommand(lCommand);
        };
        FWindow->SetStyles(*FLineStylePen, *FLineStyleHighlighter, *FLineStyleShape, *FFillStyleShape);
        FWindow->SetHidePointerOnAppMinimize(FHidePointerOnAppMinimize);
        // The handlers look up the annotator's own event when they fire, so the host can set or
        // replace it after Show.
        FWindow->OnSelectionChanged = [this](TObject* s, const TvxSelectedAnnotationList& l) {
            if (OnSelectionChanged) OnSelectionChanged(s, l);
        };
        FWindow->OnShowPopup = [this](TObject* s, const TPointF& p) {
            if (OnShowPopup) OnShowPopup(s, p);
        };
        FWindow->OnMouseMove = [this](TObject* s, int32_t x, int32_t y) {
            if (OnMouseMove) OnMouseMove(s, x, y);
        };
        FWindow->OnTextEditorModeChanged = [this](TObject* s) {
            if (OnTextEditorModeChanged) OnTextEditorModeChanged(s);
        };
        FWindow->OnOperationStackChanged = [this](TObject* s) {
            if (OnOperationStackChanged) OnOperationStackChanged(s);
        };
        FWindow->SetFreehandSmoothing(FFreehandSmoothing);
        FWindow->UpdateDefaults();
        // The ID is set before the mode, so that pointer mode starts with the pointer used last
        // time.
        if (FLastMode == amPointer) FWindow->SetPointerID(FLastPointerID);
        FWindow->SetMode(lForceViewMode ? amView : FLastMode);
    }
    FWindow->Initialize(lPaintBox);
    // Rotation is kept by the annotator because it may have been set while no window existed.
    FWindow->ChangeViewRotate(FRotateAngle);
}

void TvxAnnotator::Hide() {
    if (!FWindow) return;
    // The window's styles have to be read before it goes; Assign copies them into the pens and
    // brush that the next Show passes on.
    FLineStylePen->Assign(*FWindow->PenLineStyle());
    FLineStyleHighlighter->Assign(*FWindow->HighlighterLineStyle());
    FLineStyleShape->Assign(*FWindow->BoxLineStyle());
    FFillStyleShape->Assign(*FWindow->BoxFillStyle());
    FLastMode = FWindow->GetMode();
    if (FLastMode == amPointer) FLastPointerID = FWindow->GetPointerID();
    // Shut down outside the lock, then destroyed under it, in the same order as in the destructor.
    FWindow->ShutDown();
    TDocumentGuard g(*FDocument);
    FWindow.reset();
}

TvxAnnotationMode TvxAnnotator::GetAnnotationMode() const {
    // Without a window this is the mode the next Show will start in, unless view mode is forced.
    return FWindow ? FWindow->GetMode() : FLastMode;
}

void TvxAnnotator::SetAnnotationMode(TvxAnnotationMode lMode) {
    // A request made without a window is dropped: it doesn't change the remembered mode and raises
    // no event.
    if (!FWindow) return;
    FWindow->SetMode(lMode);
    if (OnModeChanged) OnModeChanged(this);
}

int32_t TvxAnnotator::GetPointerID() const {
    // Without a window this is 0, not the remembered pointer ID.
    return FWindow ? FWindow->GetPointerID() : 0;
}

void TvxAnnotator::SetPointerID(int32_t lValue) {
    if (FWindow) FWindow->SetPointerID(lValue);
}

bool TvxAnnotator::GetKeepPointerOnTop() const {
    return FWindow && FWindow->GetKeepPointerOnTop();
}

void TvxAnnotator::SetKeepPointerOnTop(bool lValue, uint32_t lAboveWindow) {
    if (FWindow) FWindow->SetKeepPointerOnTop(lValue);
    TLockGuard p(FPointersLock);
    // Kept for pointers that start later; 0 stands for not being kept above a window. This also
    // works with no editor open, as it concerns the other users' pointers.
    FPointersAbove = lValue ? lAboveWindow : 0;
    if (FMoveablePointers)
        for (TvxAnnotationPointer& ptr : *FMoveablePointers)
            if (ptr.Sprite) ptr.Sprite->KeepAbove(FPointersAbove);
}

uint32_t TvxAnnotator::GetPointersKeptAbove() {
    TLockGuard p(FPointersLock);
    return FPointersAbove;
}

void TvxAnnotator::SetHidePointerOnAppMinimize(bool lValue) {
    // Remembered for the next window and for the sprites StartPointer creates from now on.
    FHidePointerOnAppMinimize = lValue;
    if (FWindow) FWindow->SetHidePointerOnAppMinimize(lValue);
}

void TvxAnnotator::SetImageScale(float lValue) {
    // Zero and negative scales fall back to 1; the value is kept for the next window.
    FImageScale = lValue > 0 ? lValue : 1;
    if (FWindow) FWindow->SetImageScale(FImageScale);
}

void TvxAnnotator::ShowAnnotations() {
    if (FWindow) FWindow->Show();
}
// Only hides the existing window, which keeps its state; TvxAnnotator::Hide destroys it.
void TvxAnnotator::HideAnnotations() {
    if (FWindow) FWindow->Hide();
}
void TvxAnnotator::CopyToClipboard() {
    if (FWindow) FWindow->CopyToClipboard();
}
void TvxAnnotator::PasteFromClipboard() {
    if (FWindow) FWindow->PasteFromClipboard();
}
// Returns false when there is no window to paste into as well as when the window refuses the file.
bool TvxAnnotator::PasteImage(const String& lFileName) {
    return FWindow && FWindow->PasteImage(lFileName);
}
void TvxAnnotator::DeleteAll() {
    if (FWindow) FWindow->DeleteAll();
}
void TvxAnnotator::DeleteSelection() {
    if (FWindow) FWindow->DeleteSelection();
}
void TvxAnnotator::ReorderSelectedAnnotations(TvxAnnotationReorderMode lMode) {
    if (FWindow) FWindow->ReorderSelectedAnnotations(lMode);
}
void TvxAnnotator::UpdateSelection(const IvxAnnotationPen* lPen, const IvxAnnotationBrush* lBrush,
                                   const IvxAnnotationTextFont* lFont) {
    if (FWindow) FWindow->UpdateSelection(lPen, lBrush, lFont);
}
void TvxAnnotator::SetFontStyle(const IvxAnnotationTextFont& lFont) {
    if (FWindow) FWindow->SetFontStyle(lFont);
}
// This and the following style getters return null without a window, so callers must test the
// result.
PvxAnnotationPen TvxAnnotator::CurrentLineStyle() const {
    return FWindow ? FWindow->CurrentLineStyle() : nullptr;
}
PvxAnnotationPen TvxAnnotator::CurrentLineStylePen() const {
    return FWindow ? FWindow->PenLineStyle() : nullptr;
}
PvxAnnotationPen TvxAnnotator::CurrentLineStyleHighlighter() const {
    return FWindow ? FWindow->HighlighterLineStyle() : nullptr;
}
PvxAnnotationPen TvxAnnotator::CurrentLineStyleShape() const {
    return FWindow ? FWindow->BoxLineStyle() : nullptr;
}
PvxAnnotationBrush TvxAnnotator::CurrentFillStyle() const {
    return FWindow ? FWindow->BoxFillStyle() : nullptr;
}
PvxAnnotationTextFont TvxAnnotator::CurrentFontStyle() const {
    return FWindow ? FWindow->CurrentFontStyle() : nullptr;
}
// Asks the window, so it is false while none is open, even if the document has shapes. The
// overload taking a page asks the document instead.
bool TvxAnnotator::HasAnnotations() {
    return FWindow && FWindow->HasAnnotations();
}
bool TvxAnnotator::HasSelection() {
    return FWindow && FWindow->HasSelection();
}
int TvxAnnotator::GetSelectionCount() {
    return FWindow ? FWindow->GetSelectionCount() : 0;
}
bool TvxAnnotator::IsTextEditingMode() const {
    return FWindow && FWindow->IsTextEditingMode();
}
void TvxAnnotator::Undo() {
    if (FWindow) FWindow->Undo();
}
// False without a window, in line with Undo doing nothing then.
bool TvxAnnotator::CanUndo() {
    return FWindow && FWindow->CanUndo();
}
String TvxAnnotator::GetUndoText() {
    return FWindow ? FWindow->GetUndoText() : String();
}
void TvxAnnotator::Redo() {
    if (FWindow) FWindow->Redo();
}
bool TvxAnnotator::CanRedo() {
    return FWindow && FWindow->CanRedo();
}
String TvxAnnotator::GetRedoText() {
    return FWindow ? FWindow->GetRedoText() : String();
}
void TvxAnnotator::ChangeView(float lScaleX, float lScaleY) {
    // Unlike the rotation, this scale isn't remembered for a later window.
    if (FWindow) FWindow->ChangeView(lScaleX, lScaleY);
}
void TvxAnnotator::ChangeViewRotate(int32_t lAngle) {
    FRotateAngle = lAngle;
    if (FWindow) FWindow->ChangeViewRotate(lAngle);
    // Done last, so that pointers are placed again after the window has turned. It has an effect
    // only if a position handler is set.
    UpdatePointers();
}
// Concerns the local user's own pointer; the pointers of others are found by user ID in the list.
bool TvxAnnotator::IsAnnotationPointerVisible() const {
    return FWindow && FWindow->HasLocalPointer();
}
