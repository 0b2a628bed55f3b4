#include "share/annotation/vxAnnotator.h"

#include <algorithm>
#include <cmath>

#include "common/vxLog.h"

namespace {

// Holds a document's lock for its scope, in a form the thread-safety analysis follows.
class VX_SCOPED_CAPABILITY TDocumentGuard {
  public:
    explicit TDocumentGuard(TvxAnnotationDocument& lDocument) VX_ACQUIRE(lDocument) : FDocument(lDocument) {
        FDocument.Lock();
    }
    ~TDocumentGuard() VX_RELEASE() { FDocument.Unlock(); }
    TDocumentGuard(const TDocumentGuard&) = delete;
    TDocumentGuard& operator=(const TDocumentGuard&) = delete;

  private:
    TvxAnnotationDocument& FDocument;
};

TBytes Framed(uint8_t lKind, const TBytes& lBody) {
    TBytes message;
    message.reserve(lBody.size() + 1);
    message.push_back(lKind);
    message.insert(message.end(), lBody.begin(), lBody.end());
    return message;
}

} // namespace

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
    FDestroying = true;
    FViewCanvas.reset();
    TLockGuard g(FPointersLock);
    FMoveablePointers.reset();
}

// ---------------------------------------------------------------- document

void TvxAnnotator::NewDocument(int32_t lPageCount) {
    TDocumentGuard g(*FDocument);
    FDocument->Clear();
    FDocument->PagesNeeded(std::clamp(lPageCount, 1, cMaxAnnotationPages));
    FIsLiveShare = true;
}

void TvxAnnotator::NewDocument(int32_t lPageCount, int32_t lWidth, int32_t lHeight) {
    TDocumentGuard g(*FDocument);
    FDocument->Clear();
    FDocument->PagesNeeded(std::clamp(lPageCount, 1, cMaxAnnotationPages));
    FDocument->Initialize(float(lWidth), float(lHeight));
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
    if (lPage >= 0 && lPage < cMaxAnnotationPages) FDocument->SetActivePageIndex(lPage);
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
    FDocument->ClearPage(lPage);
}

TRectF TvxAnnotator::GetTranspalentBoundsRect() {
    TDocumentGuard g(*FDocument);
    return FDocument->ActivePage() ? FDocument->ActivePage()->GetTranspalentBoundsRect() : TRectF();
}

// ---------------------------------------------------------------- messages

TBytes TvxAnnotator::GetAnnotations() {
    TDocumentGuard g(*FDocument);
    std::vector<TvxAnnotationPointerData> pointers;
    {
        TLockGuard p(FPointersLock);
        if (FMoveablePointers)
            for (const TvxAnnotationPointer& ptr : *FMoveablePointers)
                pointers.push_back({ptr.AnnotatorID, ptr.PointerID, ptr.AnnotatorName, ptr.Virtual, ptr.Visible});
    }
    return Framed(cAnnotationKeyFrame, FDocument->SaveToByteArray(pointers));
}

TvxRectF TvxAnnotator::SetAnnotations(const TBytes& lData) {
    const TRectF r = SetAnnotations(lData, false);
    return TvxRectF{r.Left, r.Top, r.Right, r.Bottom};
}

TRectF TvxAnnotator::SetAnnotations(const TBytes& lData, bool lForLoopback) {
    if (OnBeforeReceiveAnnotations) OnBeforeReceiveAnnotations(this);
    TRectF result;
    if (lData.empty()) return result;
    TDocumentGuard g(*FDocument);
    const TBytes body(lData.begin() + 1, lData.end());
    if (lData[0] == cAnnotationKeyFrame) {
        std::vector<TvxAnnotationPointerData> pointers;
        FDocument->LoadFromString(body, pointers);
        result = TRectF(0, 0, cAnnotationVirtualSize, cAnnotationVirtualSize);
        RestorePointers(pointers);
    } else if (lData[0] == cAnnotationCommand) {
        const std::unique_ptr<TvxAnnotationReader> reader = FDocument->CreateReader(body);
        const std::unique_ptr<TvxAnnotationCustomCommand> command =
            TvxAnnotationUndoManager::LoadCommand(nullptr, FDocument.get(), *reader);
        if (!command) return result;
        if (const auto* pointer = dynamic_cast<const TvxAnnotationCommandMoveablePointer*>(command.get())) {
            ApplyPointer(*pointer, lForLoopback);
        } else {
            command->DoOperation();
            result = command->DirtyRect();
        }
    }
    return result;
}

void TvxAnnotator::SendCommand(TvxAnnotationCustomCommand& lCommand) {
    if (!OnSendAnnotations || FDestroying) return;
    TDocumentGuard g(*FDocument);
    if (!FWriter) FWriter = FDocument->CreateWriter();
    FDocument->UpdateWriter(*FWriter);
    FWriter->Reset();
    lCommand.Save(*FWriter);
    const TBytes message = Framed(cAnnotationCommand, FWriter->ToByteArray());
    OnSendAnnotations(this, message, &lCommand);
}

void TvxAnnotator::SendKeyFrame() {
    if (OnSendAnnotations) OnSendAnnotations(this, GetAnnotations(), nullptr);
}

void TvxAnnotator::Activated() {
    if (OnActivated) OnActivated(this);
}

// ---------------------------------------------------------------- pointers

void TvxAnnotator::StartPointer(int32_t lUserID, int32_t lPointerID, const String& lUserName) {
    TLockGuard p(FPointersLock);
    if (!FMoveablePointers) FMoveablePointers = std::make_unique<std::vector<TvxAnnotationPointer>>();
    std::erase_if(*FMoveablePointers, [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
    TvxAnnotationPointer ptr;
    ptr.AnnotatorID = lUserID;
    ptr.PointerID = lPointerID;
    ptr.AnnotatorName = lUserName;
    FMoveablePointers->push_back(ptr);
}

void TvxAnnotator::MovePointer(int32_t lUserID, float lX, float lY, bool lForLoopback) {
    TvxAnnotatorUpdatePointerPosArgs args;
    {
        TLockGuard p(FPointersLock);
        if (!FMoveablePointers) return;
        const auto it = std::find_if(FMoveablePointers->begin(), FMoveablePointers->end(),
                                     [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
        if (it == FMoveablePointers->end()) return;
        it->Virtual = TPointF(lX, lY);
    }
    args.InX = lX;
    args.InY = lY;
    args.UserID = lUserID;
    if (!OnUpdatePointerPos) return;
    args.InForLoopback = lForLoopback;
    args.OutShowInLoopback = lForLoopback;
    OnUpdatePointerPos(this, args);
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
        DeleteUser(lCommand.UserID());
        break;
    case paVisible: {
        TLockGuard p(FPointersLock);
        if (FMoveablePointers)
            for (TvxAnnotationPointer& ptr : *FMoveablePointers)
                if (ptr.AnnotatorID == lCommand.UserID()) {
                    ptr.Visible = lCommand.Visible();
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
        if (FMoveablePointers) FMoveablePointers->clear();
    }
    for (const TvxAnnotationPointerData& d : lPointers) {
        StartPointer(d.UserID, d.PointerID, d.UserName);
        {
            TLockGuard p(FPointersLock);
            FMoveablePointers->back().Visible = d.Visible;
        }
        MovePointer(d.UserID, d.Position.X, d.Position.Y, false);
    }
}

void TvxAnnotator::UpdatePointers() {
    if (!OnUpdatePointerPos) return;
    std::vector<TvxAnnotationPointer> pointers = Pointers();
    for (const TvxAnnotationPointer& ptr : pointers) {
        if (ptr.Virtual == TPointF(0, 0)) continue;
        TvxAnnotatorUpdatePointerPosArgs args;
        args.InX = ptr.Virtual.X;
        args.InY = ptr.Virtual.Y;
        args.UserID = ptr.AnnotatorID;
        OnUpdatePointerPos(this, args);
        TLockGuard p(FPointersLock);
        for (TvxAnnotationPointer& q : *FMoveablePointers)
            if (q.AnnotatorID == ptr.AnnotatorID) q.Screen = TPoint{args.OutScreenX, args.OutScreenY};
    }
}

void TvxAnnotator::DeleteUser(int32_t lUserID) {
    TLockGuard p(FPointersLock);
    if (FMoveablePointers)
        std::erase_if(*FMoveablePointers, [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
}

bool TvxAnnotator::IsUserAnnotationPointerVisible(int32_t lUserID) {
    TLockGuard p(FPointersLock);
    return FMoveablePointers &&
           std::any_of(FMoveablePointers->begin(), FMoveablePointers->end(),
                       [&](const TvxAnnotationPointer& ptr) { return ptr.AnnotatorID == lUserID; });
}

std::vector<TvxAnnotationPointer> TvxAnnotator::Pointers() {
    TLockGuard p(FPointersLock);
    return FMoveablePointers ? *FMoveablePointers : std::vector<TvxAnnotationPointer>();
}

// ---------------------------------------------------------------- drawing

void TvxAnnotator::Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY) {
    Draw(lTarget, lScaleX, lScaleY, Rect(0, 0, lTarget.Width(), lTarget.Height()));
}

void TvxAnnotator::Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY, const TRect& lSource) {
    if (lScaleX <= 0 || lScaleY <= 0) return;
    TDocumentGuard g(*FDocument);
    if (!FViewCanvas)
        FViewCanvas = std::make_unique<TvxAnnotationCanvas>(lTarget);
    else if (&FViewCanvas->GetTarget() != &lTarget)
        FViewCanvas->SetTarget(lTarget);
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
    const TRectF area(float(lSource.Left) * FViewInvScaleX, float(lSource.Top) * FViewInvScaleY,
                      float(lSource.Right) * FViewInvScaleX, float(lSource.Bottom) * FViewInvScaleY);
    page->Invalidate(*FViewCanvas, area, false);
    FViewCanvas->EndScene();
}

void TvxAnnotator::Print(int32_t lPage, TvxAnnotationCanvas& lCanvas) {
    TDocumentGuard g(*FDocument);
    if (TvxAnnotationPage* page = FDocument->GetPage(lPage)) page->Print(lCanvas);
}

TPoint TvxAnnotator::VirtualToView(const TPointF& lPoint, int32_t lViewLeft, int32_t lViewTop, int32_t lViewWidth,
                                   int32_t lViewHeight) {
    const float fx = float(lViewWidth) / cAnnotationVirtualSize;
    const float fy = float(lViewHeight) / cAnnotationVirtualSize;
    return TPoint{lViewLeft + int32_t(std::nearbyint(lPoint.X * fx)),
                  lViewTop + int32_t(std::nearbyint(lPoint.Y * fy))};
}

TRect TvxAnnotator::VirtualToView(const TRectF& lRect, int32_t lViewWidth, int32_t lViewHeight) {
    const float fx = float(lViewWidth) / cAnnotationVirtualSize;
    const float fy = float(lViewHeight) / cAnnotationVirtualSize;
    return TRect{int32_t(std::trunc(lRect.Left * fx)), int32_t(std::trunc(lRect.Top * fy)),
                 int32_t(std::ceil(lRect.Right * fx)), int32_t(std::ceil(lRect.Bottom * fy))};
}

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
        std::function<String()> name = lParams.GetUserName;
        auto annotator = std::make_unique<TvxAnnotator>(
            lParams.AnnotatorId,
            [name](TvxAnnotationDocument*, String& lCN) {
                if (name) lCN = name();
            },
            lParams.FreehandSmoothing, lParams.BitmapQuality, lParams.PointerUpdateInterval);
        if (lParams.OnSendAnnotations)
            annotator->OnSendAnnotations = [send = lParams.OnSendAnnotations](TvxAnnotator*, const TBytes& lData,
                                                                              TvxAnnotationCustomCommand* lCommand) {
                send(lData, lCommand ? int32_t(lCommand->Command()) : -1);
            };
        if (lParams.OnActivated)
            annotator->OnActivated = [activated = lParams.OnActivated](TvxAnnotator*) { activated(); };
        return annotator;
    };
}
