/*
 * Keeps tiles in wrappers, lays them out and turns drags into changes of their order. FControls
 * maps a DN to its wrapper and FControlBounds holds the order and target rectangles;
 * RebuildViewLocked has the calculators fill these in, collects the gaps and sends each wrapper to
 * its place. The drag manager's events preview a drop with the gap marker or a frame, and the drop
 * edits the list and rebuilds. FLock guards this state, and it must be released before waiting for
 * the main thread.
 */
#include "client/views/HX.DragableContainer.h"

#include <algorithm>

#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.MovingAnimation.h"
#include "controls/uControlWrapper.FrameEffectable.h"

namespace {

// A new tile takes its first place at once: an animation this short ends on its first frame.
constexpr float cJumpDuration = 0.001f;

// Looks among the wrapper's children, since a slide is attached to the wrapper it moves. Null
// means that the wrapper is at rest.
TvxMovingAnimation* RunningAnimation(TFmxObject& lWrapper) {
    for (TFmxObject* c : lWrapper.GetChildren())
        if (auto* a = dynamic_cast<TvxMovingAnimation*>(c)) return a;
    return nullptr;
}

void FreeAnimation(TFmxObject& lWrapper) {
    if (TvxMovingAnimation* a = RunningAnimation(lWrapper)) {
        // The handler set in PlaceWrapper releases the animation. It is taken off first, so that
        // stopping cannot release the object a first time before the Release below.
        a->OnFinish = nullptr;
        a->StopAtCurrent();
        a->SetParent(nullptr);
        a->Release();
    }
}

TAlphaColor WithAlpha(TAlphaColor lColor, float lOpacity) {
    // The opacity replaces the colour's own alpha and is cut to 0..255: 0.5 gives 127, so
    // 0xFF3399FF becomes 0x7F3399FF.
    const int a = std::min(255, int(lOpacity * 255));
    return (lColor & 0x00FFFFFF) | (TAlphaColor(std::max(0, a)) << 24);
}

TRectF RectFOf(const TRect& r) {
    return TRectF(float(r.Left), float(r.Top), float(r.Right), float(r.Bottom));
}

} // namespace

TvxDragableContainer::TvxDragableContainer(TComponent* AOwner) : TRectangle(AOwner) {
    FDDManager = std::make_unique<TvxDragAndDropManager>();
    FDDManager->SetOpacityOnDrag(DraggedOpacityOutContainer);
    FDDManager->SetFrameSizeOnDrag(FDraggedBorderSize);
    FDDManager->SetFrameColorOnDrag(FDraggedBorderColor);
    FDDManager->SetUseOverwrappedFrame(true);
    // The manager reports back through methods bound to this container, so it must not outlive it;
    // the destructor unregisters the wrappers and then destroys it.
    FDDManager->OnDragStart = MakeMethod(this, &TvxDragableContainer::DDManagerDragStart);
    FDDManager->OnDrag = MakeMethod(this, &TvxDragableContainer::DDManagerDrag);
    FDDManager->OnDragEnd = MakeMethod(this, &TvxDragableContainer::DDManagerDragEnd);
    FDDManager->OnMouseEnter = MakeMethod(this, &TvxDragableContainer::DDManagerMouseEnter);
    FDDManager->OnMouseLeave = MakeMethod(this, &TvxDragableContainer::DDManagerMouseLeave);
    FDDManager->OnMouseMove = MakeMethod(this, &TvxDragableContainer::DDManagerMouseMove);
    FControlBounds = std::make_unique<TDNBoundsList>();
    FControlBounds->SetOwnsObjects(true);
    FControlBounds->OnChange = [this](TObject*) { EntriesChanged(); };
    FSplitter = new TBarSplitter(this);
    FSplitter->SetParent(this);
    FSplitter->SetDisplayColor(FSplitterColor);
    FSplitter->SetHitColor(0);
    // The marker lies above the tiles and must not take the mouse from them. The gaps are found by
    // GapAt from coordinates instead.
    FSplitter->SetHitTest(false);
    FSplitter->SetVisible(false);
}

TvxDragableContainer::~TvxDragableContainer() {
    // Silenced first, so that emptying the list does not call OnChangeControlPosition on a
    // container being destroyed.
    FControlBounds->OnChange = nullptr;
    FControlBounds.reset();
    // The wrappers are unregistered while the manager still exists, and each lets go of its tile
    // before the base class tears down the children.
    for (const auto& [dn, w] : FControls.ToArray()) {
        FDDManager->RemoveControl(w);
        w->UnAssignControl();
    }
    FDDManager.reset();
    FControls.Clear();
}

// Runs from the list's OnChange, so a handler can be called while FLock is held, as in
// MoveControl.
void TvxDragableContainer::EntriesChanged() {
    if (OnChangeControlPosition) OnChangeControlPosition(this);
}

TFrameEffectableControlWrapper* TvxDragableContainer::GetWrapper(const String& lDN) const {
    TLockGuard g(FLock);
    TFrameEffectableControlWrapper* w = nullptr;
    FControls.TryGetValue(lDN, w);
    return w;
}

// Accepts the wrapper itself or the tile inside it, since callers may hold either. The caller
// holds FLock.
TFrameEffectableControlWrapper* TvxDragableContainer::WrapperOf(const TControl* lControl) const {
    for (const auto& [dn, w] : FControls)
        if (w == lControl || w->GetControl() == lControl) return w;
    return nullptr;
}

// ---------------------------------------------------------------- entries

bool TvxDragableContainer::InsertControl(TControl* lControl, const String& lDN, int lIndex) {
    TLockGuard g(FLock);
    if (!lControl || FControls.ContainsKey(lDN)) return false;
    lControl->SetParent(this);
    auto* w = new TFrameEffectableControlWrapper(this);
    w->SetKeepOriginalControlSize(true);
    w->SetFrameWidth(float(MouseOverEffectBorderSize));
    w->SetFrameEffectDuration(EffectFadeInDuration);
    w->AssignControl(lControl);
    // A dragged tile keeps the mouse when it leaves the tile and the window.
    w->SetAutoCapture(true);
    // Marks the wrapper until PlaceWrapper gives it a first place. The tag string carries the DN,
    // by which the drag handlers find the entry again.
    w->SetTag(cNewlyAddedTag);
    w->SetTagString(lDN);
    const int32_t width = int32_t(w->GetWidth()), height = int32_t(w->GetHeight());
    // An index outside the list appends. With three entries, 1 inserts before the second, while -1
    // and 3 both go to the end.
    if (lIndex < 0 || lIndex >= FControlBounds->GetCount())
        FControlBounds->AddOrReplace(lDN, width, height);
    else
        FControlBounds->InsertTo(lIndex, lDN, width, height);
    FSplitter->BringToFront();
    FDDManager->AddControl(w);
    FControls.Add(lDN, w);
    return true;
}

void TvxDragableContainer::AddControl(TControl* lControl, const String& lDN) {
    if (InsertControl(lControl, lDN, -1)) RebuildView();
}

void TvxDragableContainer::RemoveControl(TControl* lControl) {
    // The lock is taken inside the synchronised call. A thread that held it while waiting for the
    // main thread would block for good if the main thread wanted it too.
    TThread::Synchronize(nullptr, [&] {
        TLockGuard g(FLock);
        if (TFrameEffectableControlWrapper* w = WrapperOf(lControl)) RemoveControl(w->GetTagString());
    });
}

void TvxDragableContainer::RemoveControl(const String& lDN) {
    TThread::Synchronize(nullptr, [&] {
        TLockGuard g(FLock);
        TFrameEffectableControlWrapper* w = nullptr;
        if (!FControls.TryGetValue(lDN, w)) return;
        // Unregistering comes first, since it ends a drag of this wrapper without OnDragEnd; no
        // handler then meets a half-removed entry.
        FDDManager->RemoveControl(w);
        // The rebuild below ends both frames through these references, so they must not lead to
        // the wrapper being removed.
        if (FDragOveredObj.Get() == w) FDragOveredObj = nullptr;
        if (FMouseEnteredObj.Get() == w) FMouseEnteredObj = nullptr;
        FControlBounds->DeleteByDN(lDN);
        // A slide still running would go on moving a wrapper that has left the layout.
        FreeAnimation(*w);
        w->SetTag(0);
        FControls.Remove(lDN);
        // The tile is detached before the wrapper is released at the end, and the rebuild in
        // between already works on lists without it.
        w->UnAssignControl();
        w->SetParent(nullptr);
        RebuildViewLocked(nullptr);
        w->Release();
    });
}

// Only the order in the list changes here. The tiles go to their new places at the next rebuild,
// as with both exchange methods below.
void TvxDragableContainer::MoveControl(const String& lDN, int lInsertPos) {
    TLockGuard g(FLock);
    FControlBounds->MoveByDN(lDN, lInsertPos);
}

void TvxDragableContainer::ExchangeControl(const String& lDN1, const String& lDN2) {
    TLockGuard g(FLock);
    FControlBounds->ExchangeByDN(lDN1, lDN2);
}

void TvxDragableContainer::ExchangeForFirstControl(const String& lDN) {
    TLockGuard g(FLock);
    FControlBounds->ExchangeForFirstByDn(lDN);
}

void TvxDragableContainer::UpdateControlSourceSize(const String& lDN, int32_t lWidth, int32_t lHeight) {
    bool found = false;
    {
        // The block ends the lock before RebuildView, which may have to wait for the main thread.
        // An unknown DN causes no rebuild.
        TLockGuard g(FLock);
        TLayoutBounds* b = nullptr;
        found = FControlBounds->TryGetBounds(lDN, b);
        if (found) b->SetSourceSize(lWidth, lHeight);
    }
    if (found) RebuildView();
}

// The calculators and the option are kept as plain pointers and not freed here, so the caller must
// keep them alive while they are set. Without a layout calculator a rebuild applies the target
// rectangles already in the list.
void TvxDragableContainer::ChangeLayout(TFittedLayoutCalculator* lLayoutCalculator,
                                        TSplitterCalculator* lSplitterCalculator, double lAspectRatio,
                                        int32_t lBorderSize, TLayoutOption* lLayoutOption) {
    {
        TLockGuard g(FLock);
        FLayoutCalculator = lLayoutCalculator;
        FSplitterCalculator = lSplitterCalculator;
        FLayoutAspectRatio = lAspectRatio;
        FLayoutBorderSize = lBorderSize;
        FLayoutOption = lLayoutOption;
    }
    RebuildView();
}

void TvxDragableContainer::UpdateLayoutOption(TLayoutOption* lLayoutOption) {
    {
        TLockGuard g(FLock);
        FLayoutOption = lLayoutOption;
    }
    RebuildView();
}

// ---------------------------------------------------------------- appearance

void TvxDragableContainer::SetSplitterHitAreaSize(int32_t v) {
    if (v == FSplitterHitAreaSize) return;
    FSplitterHitAreaSize = v;
    // The hit rectangles of the gaps are computed during a rebuild, so a new size has no effect
    // until then.
    RebuildView();
}

void TvxDragableContainer::SetSplitterColor(TAlphaColor v) {
    if (v == FSplitterColor) return;
    FSplitterColor = v;
    FSplitter->SetDisplayColor(v);
    RebuildView();
}

void TvxDragableContainer::SetDraggedBorderSize(int32_t v) {
    if (v == FDraggedBorderSize) return;
    FDraggedBorderSize = v;
    FDDManager->SetFrameSizeOnDrag(v);
}

void TvxDragableContainer::SetDraggedBorderColor(TAlphaColor v) {
    if (v == FDraggedBorderColor) return;
    FDraggedBorderColor = v;
    // Handed on with its own alpha; the next drag move replaces that alpha through SetDragLook.
    FDDManager->SetFrameColorOnDrag(v);
}

// ---------------------------------------------------------------- layout

void TvxDragableContainer::RebuildView(const TUmpireFuncForLocating& lUmpire) {
    // The call blocks until the rebuild has run, which keeps the captured reference to lUmpire
    // valid.
    TThread::Synchronize(nullptr, [&] {
        TLockGuard g(FLock);
        RebuildViewLocked(lUmpire);
    });
}

void TvxDragableContainer::RebuildViewLocked(const TUmpireFuncForLocating& lUmpire) {
    // The marker and both frames belong to the old arrangement, so they go at once, without fading
    // over the new one.
    FSplitter->SetVisible(false);
    EndDragOverFrame(true);
    EndMouseOverFrame(true);
    if (FControlBounds->GetCount() == 0) {
        // With no tiles there are no gaps either; old ones would still be found by GapAt.
        FSplitters.clear();
        return;
    }
    if (FLayoutCalculator) {
        // The margin is taken off every side: at 3, a container of 400 by 300 leaves 3,3 to
        // 397,297.
        const TRect area{FLayoutMargin, FLayoutMargin, int32_t(GetWidth()) - FLayoutMargin,
                         int32_t(GetHeight()) - FLayoutMargin};
        FLayoutCalculator->CalculateLayout(area, FControlBounds.get(), FLayoutAspectRatio, FLayoutBorderSize,
                                           FLayoutOption);
        // Comes after the layout, whose target rectangles, rows and columns it uses. A border of 3
        // is passed on as 6 and as 2, the half rounded up.
        if (FSplitterCalculator)
            FSplitterCalculator->CalculateSplitterBounds(
                FSplitters, *FControlBounds, 2 * FLayoutBorderSize, FSplitterHitAreaSize, (FLayoutBorderSize + 1) / 2,
                FLayoutCalculator->GetRows(), FLayoutCalculator->GetColumns(), area);
        else
            FSplitters.clear();
    }
    for (int i = 0; i < FControlBounds->GetCount(); ++i) {
        const TLayoutBounds* b = FControlBounds->GetBounds(i);
        TFrameEffectableControlWrapper* w = nullptr;
        if (!b || !FControls.TryGetValue(b->GetDN(), w)) continue;
        // Such a tile is put beneath the others on every rebuild, which also undoes an earlier
        // BringToFront, for example from an exchange.
        if (b->GetTargetZOrder() > cBackZOrder) {
            w->SendToBack();
        }
        // Without an umpire every wrapper is placed with an animation.
        bool apply = true, animate = true;
        if (lUmpire) lUmpire(*w, apply, animate);
        if (apply) PlaceWrapper(*w, b->GetTargetBounds(), animate);
    }
    // The gap marker stays above every tile.
    FSplitter->BringToFront();
}

void TvxDragableContainer::PlaceWrapper(TFrameEffectableControlWrapper& lWrapper, const TRect& lTarget, bool lAnimate) {
    const TRectF target = RectFOf(lTarget);
    if (!lAnimate) {
        lWrapper.SetBoundsRect(target);
        return;
    }
    FreeAnimation(lWrapper);
    TvxMovingAnimation* a = TvxMovingAnimation::CreateAnimation(&lWrapper);
    // A new tile has no old place to slide from, so it is set on the target directly. Clearing the
    // tag makes its later moves slide.
    if (lWrapper.GetTag() == cNewlyAddedTag) {
        a->SetStartValue(target);
        a->Duration = cJumpDuration;
        lWrapper.SetTag(0);
        lWrapper.SetBoundsRect(target);
    } else {
        // Starts from where the wrapper is now. A slide interrupted by a new layout therefore goes
        // on from that spot without a jump back.
        a->SetStartValue(lWrapper.GetBoundsRect());
        a->Duration = EffectMovingDuration;
    }
    a->SetStopValue(target);
    // A finished animation releases itself; one that is replaced earlier goes through
    // FreeAnimation, which removes this handler.
    a->OnFinish = [a](TObject*) { a->Release(); };
    a->Start();
}

void TvxDragableContainer::Resize() {
    TRectangle::Resize();
    if (!FLayoutCalculator) return;
    // Read before the rebuild. The function below runs after the new layout is calculated, so it
    // compares old and new columns: 2 to 2 follows the resize directly, 2 to 3 slides.
    const int32_t columnsBefore = FLayoutCalculator->GetColumns();
    RebuildView([this, columnsBefore](TFrameEffectableControlWrapper&, bool& lApply, bool& lAnimate) {
        lApply = true;
        lAnimate = FLayoutCalculator->GetColumns() != columnsBefore;
    });
}

// ---------------------------------------------------------------- frames and gaps

void TvxDragableContainer::EndDragOverFrame(bool lAtOnce) {
    // The reference is weak, so a wrapper that has been destroyed gives null here. The duration is
    // set before switching off, because it governs the fade that this starts.
    if (TFrameEffectableControlWrapper* w = FDragOveredObj.Get()) {
        w->SetFrameEffectDuration(lAtOnce ? 0 : EffectFadeOutDuration);
        w->SetEnableFrameEffect(false);
    }
    FDragOveredObj = nullptr;
}

void TvxDragableContainer::EndMouseOverFrame(bool lAtOnce) {
    if (TFrameEffectableControlWrapper* w = FMouseEnteredObj.Get()) {
        w->SetFrameEffectDuration(lAtOnce ? 0 : EffectFadeOutDuration);
        w->SetEnableFrameEffect(false);
    }
    FMouseEnteredObj = nullptr;
}

bool TvxDragableContainer::ScreenPointInside(const TPointF& lScreenPoint) const {
    // Without a scene the screen point cannot be converted, so it counts as outside.
    if (!GetScene()) return false;
    return GetLocalRect().Contains(ScreenToLocal(lScreenPoint));
}

// Where hit areas overlap, the first gap in the list wins. The pointer leads into FSplitters and
// holds only until the next rebuild.
const TSplitterInfo* TvxDragableContainer::GapAt(const TPointF& lLocalPoint) const {
    for (const TSplitterInfo& s : FSplitters)
        if (RectFOf(s.HitBounds).Contains(lLocalPoint)) return &s;
    return nullptr;
}

int TvxDragableContainer::InsertIndexOf(const TSplitterInfo& lGap, const IReadOnlyBoundsList& lList) {
    // A gap is named by the tile after it. In A, B, C the gap before B gives 1; a gap with no next
    // tile, or one whose tile is gone, gives 3, the end.
    if (lGap.NextDN.empty()) return lList.GetCount();
    const int i = lList.IndexOf(lGap.NextDN);
    return i < 0 ? lList.GetCount() : i;
}

void TvxDragableContainer::ShowSplitter(const TSplitterInfo& lGap) {
    FSplitter->SetHitRect(lGap.HitBounds);
    FSplitter->SetDisplayRect(lGap.DisplayBounds);
    FSplitter->SetVisible(true);
    FSplitter->BringToFront();
}

TFrameEffectableControlWrapper* TvxDragableContainer::WrapperAt(const TPointF& lScreenPoint,
                                                                const String& lExceptDN) const {
    const TPointF p = ScreenToLocal(lScreenPoint);
    // Compares with target rectangles, not current ones, so a tile still sliding is hit where it
    // will come to rest. Going backwards lets the later entry win where two overlap, and the
    // dragged tile's own DN is passed over.
    for (int i = FControlBounds->GetCount() - 1; i >= 0; --i) {
        const TLayoutBounds* b = FControlBounds->GetBounds(i);
        if (!b || b->GetDN() == lExceptDN || !RectFOf(b->GetTargetBounds()).Contains(p)) continue;
        TFrameEffectableControlWrapper* w = nullptr;
        FControls.TryGetValue(b->GetDN(), w);
        return w;
    }
    return nullptr;
}

// The result can go straight to InsertControl, which appends when it equals the entry count.
int TvxDragableContainer::FindInsertPosForOuter(const TPointF& lScreenPoint) {
    TLockGuard g(FLock);
    if (!ScreenPointInside(lScreenPoint)) return -1;
    if (const TSplitterInfo* gap = GapAt(ScreenToLocal(lScreenPoint))) return InsertIndexOf(*gap, *FControlBounds);
    return FControlBounds->GetCount();
}

// ---------------------------------------------------------------- dragging

void TvxDragableContainer::SetDragLook(bool lInside) {
    FDDManager->SetOpacityOnDrag(lInside ? DraggedOpacityInContainer : DraggedOpacityOutContainer);
    FDDManager->SetFrameColorOnDrag(
        WithAlpha(FDraggedBorderColor, lInside ? DraggedBorderOpacityInContainer : DraggedBorderOpacityOutContainer));
}

void TvxDragableContainer::DDManagerDragStart(TObject*, TControl* lControl, const TRectF&, const TPointF&) {
    EndDragOverFrame(false);
    FSplitter->SetVisible(false);
    EndMouseOverFrame(true);
    // The original stays in place but dimmed while its snapshot moves; DDManagerDragEnd sets the
    // opacity back to 1.
    if (auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl))
        if (TControl* tile = w->GetControl()) tile->SetOpacity(DraggedOpacityOriginalObject);
    if (OnDragContainerStart) OnDragContainerStart(this);
}

void TvxDragableContainer::DDManagerDrag(TObject*, TControl* lControl, const TRectF&, const TPointF& lPoint) {
    DragMove(lControl, lPoint, false);
}

// Previews what a drop at this point would do. A docked tile comes with its wrapper; a floating
// window comes with null, which leaves own null and dn empty.
void TvxDragableContainer::DragMove(TControl* lControl, const TPointF& lScreenPoint, bool lOuter) {
    TLockGuard g(FLock);
    const auto* own = dynamic_cast<TFrameEffectableControlWrapper*>(lControl);
    const String dn = own ? own->GetTagString() : String();
    if (ScreenPointInside(lScreenPoint)) {
        if (own) SetDragLook(true);
        const TPointF p = ScreenToLocal(lScreenPoint);
        // While the mouse stays on the visible marker nothing is looked up again, so the marker
        // does not hop between overlapping gaps.
        if (FSplitter->GetVisible() && FSplitter->GetBoundsRect().Contains(p)) return;
        if (const TSplitterInfo* gap = GapAt(p)) {
            EndDragOverFrame(true);
            // A gap beside the tile itself would leave the order as it is, so no marker is shown.
            // Floating windows are excepted because their empty dn would match an end gap, which
            // has no neighbour on one side.
            if (!lOuter && (gap->PrevDN == dn || gap->NextDN == dn)) {
                FSplitter->SetVisible(false);
                return;
            }
            ShowSplitter(*gap);
            return;
        }
        if (own) {
            if (TFrameEffectableControlWrapper* under = WrapperAt(lScreenPoint, dn)) {
                FSplitter->SetVisible(false);
                // The frame is set up only when the tile under the mouse changes; otherwise its
                // fade-in would restart on every move.
                if (FDragOveredObj.Get() != under) {
                    EndDragOverFrame(true);
                    TLayoutBounds* b = nullptr;
                    // A back tile is framed where it lies, since raising it would cover the
                    // smaller tiles above it.
                    if (FControlBounds->TryGetBounds(under->GetTagString(), b) && b->GetTargetZOrder() <= cBackZOrder)
                        under->BringToFront();
                    under->SetFrameWidth(float(DraggedOverEffectBorderSize));
                    under->SetFrameColor(DraggedOverEffectColor);
                    under->SetFrameEffectDuration(EffectFadeInDuration);
                    under->SetEnableFrameEffect(true);
                    FDragOveredObj = under;
                }
                return;
            }
        } else if (lOuter && !FSplitters.empty()) {
            // A window dropped over a tile is appended, as FindInsertPosForOuter returns the entry
            // count there, so the last gap is marked.
            ShowSplitter(FSplitters.back());
            return;
        }
    } else if (own) {
        SetDragLook(false);
    }
    // Reached outside the container, and inside it where there is neither a gap nor another tile:
    // nothing may stay marked.
    EndDragOverFrame(true);
    FSplitter->SetVisible(false);
}

void TvxDragableContainer::DDManagerDragEnd(TObject*, TControl* lControl, const TRectF& lScreenRect,
                                            const TPointF& lPoint, bool& lReturnAnimation) {
    auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl);
    if (!w) return;
    TControl* tile = w->GetControl();
    if (tile) tile->SetOpacity(1);
    const String dn = w->GetTagString();
    bool dropout = false;
    {
        TLockGuard g(FLock);
        // The entry may be gone by the time the button is released; then nothing is moved or
        // exchanged.
        if (FControls.ContainsKey(dn)) {
            if (ScreenPointInside(lPoint)) {
                const TPointF p = ScreenToLocal(lPoint);
                if (const TSplitterInfo* gap = GapAt(p)) {
                    if (gap->PrevDN != dn && gap->NextDN != dn) {
                        int to = InsertIndexOf(*gap, *FControlBounds);
                        // Taking the tile out shifts the entries behind it. In A, B, C, D,
                        // dropping A before D finds 3 and uses 2, giving B, C, A, D; dropping D
                        // before B keeps 1.
                        if (FControlBounds->IndexOf(dn) < to) --to;
                        FControlBounds->MoveByDN(dn, to);
                    }
                } else if (TFrameEffectableControlWrapper* under = WrapperAt(lPoint, dn)) {
                    // Both are raised so that they pass over the other tiles while they change
                    // places.
                    w->BringToFront();
                    under->BringToFront();
                    const String other = under->GetTagString();
                    // Raised before the list changes, so the handler still sees the old order.
                    // FLock is held during the call.
                    if (OnControlExchange) OnControlExchange(this, dn, other);
                    FControlBounds->ExchangeByDN(dn, other);
                } else {
                    // Inside, but on no gap or other tile: nothing changes, so the snapshot slides
                    // back to the tile.
                    lReturnAnimation = true;
                }
            } else {
                dropout = true;
            }
        }
    }
    // Outside any lock: the handler takes the tile out and floats it.
    if (dropout && OnDropout) OnDropout(this, tile, lScreenRect, lPoint);
    FSplitter->SetVisible(false);
    EndDragOverFrame(true);
    RebuildView();
}

void TvxDragableContainer::MouseOverFrameOn(TFrameEffectableControlWrapper& lWrapper, float lFade) {
    // A wrapper with a tag object set gets no frame.
    if (lWrapper.GetTagObject()) return;
    if (FMouseEnteredObj.Get() != &lWrapper) EndMouseOverFrame(lFade == 0);
    TLayoutBounds* b = nullptr;
    if (!FControlBounds->TryGetBounds(lWrapper.GetTagString(), b) || b->GetTargetZOrder() <= cBackZOrder)
        lWrapper.BringToFront();
    // Width and colour are set each time, because the drag-over frame uses the same wrapper with
    // its own values.
    lWrapper.SetFrameWidth(float(MouseOverEffectBorderSize));
    lWrapper.SetFrameColor(MouseOverEffectColor);
    lWrapper.SetFrameEffectDuration(lFade);
    lWrapper.SetEnableFrameEffect(true);
    FMouseEnteredObj = &lWrapper;
    // The wrapper may just have been raised above the marker.
    FSplitter->BringToFront();
}

void TvxDragableContainer::DDManagerMouseEnter(TObject*, TControl* lControl) {
    if (auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl)) MouseOverFrameOn(*w, EffectFadeInDuration);
}

void TvxDragableContainer::DDManagerMouseMove(TObject*, TControl* lControl, TShiftState, float, float) {
    auto* w = dynamic_cast<TFrameEffectableControlWrapper*>(lControl);
    // A rebuild drops the frame while the mouse may stay over the same tile, with no new enter
    // event. The next move then puts it back without a fade.
    if (w && FMouseEnteredObj.Get() != w) MouseOverFrameOn(*w, 0);
}

void TvxDragableContainer::DDManagerMouseLeave(TObject*, TControl*) {
    EndMouseOverFrame(false);
}

// ---------------------------------------------------------------- floating windows

void TvxDragableContainer::OuterControlMove(const TPointF& lPosition, const TDropProc& lDropProc,
                                            TObject* lDropProcUserData) {
    if (lDropProc) {
        // The place is found before the callback is asked. No correction as in DDManagerDragEnd is
        // needed, since the dropped control is not yet in the list.
        const int at = FindInsertPosForOuter(lPosition);
        if (at >= 0) {
            bool drop = false;
            TControl* control = nullptr;
            String dn;
            lDropProc(true, lDropProcUserData, drop, control, dn);
            // The callback must both agree and name a control. If it does not, or the point is
            // outside, the call ends as an ordinary move below.
            if (drop && control) {
                FSplitter->SetVisible(false);
                EndDragOverFrame(true);
                // A DN already in the list is refused by InsertControl, and then there is nothing
                // to lay out.
                if (InsertControl(control, dn, at)) RebuildView();
                return;
            }
        }
    }
    DragMove(nullptr, lPosition, true);
}
