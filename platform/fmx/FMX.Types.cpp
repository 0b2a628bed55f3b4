// Geometry helpers and the object tree.
#include "platform/fmx/FMX.Types.h"

#include <algorithm>
#include <unordered_set>

#include "platform/rtl/Threads.h"

// ---------------------------------------------------------------- geometry

TRect TRectF::Round() const {
    // Each edge is rounded by itself, so two rectangles sharing an edge still share it afterwards,
    // but the width may change: edges 0.4 and 1.6 become 0 and 2. Halves go away from zero (2.5 to
    // 3, -2.5 to -3).
    return TRect{int32_t(std::lround(Left)), int32_t(std::lround(Top)), int32_t(std::lround(Right)),
                 int32_t(std::lround(Bottom))};
}

TRectF TRectF::Intersect(const TRectF& a, const TRectF& b) {
    // The inner edges may cross when the rectangles lie apart; that and mere touching both yield
    // the all-zero rectangle. {0,0,10,10} with {10,0,20,10} gives Left = Right = 10, hence
    // {0,0,0,0}.
    TRectF r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
             std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) return {};
    return r;
}

TRectF TRectF::Union(const TRectF& a, const TRectF& b) {
    // Without these two tests an empty rectangle at the origin would stretch the result to (0, 0).
    // If both are empty, b comes back as it is.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TRectF RectF(float Left, float Top, float Right, float Bottom) {
    return {Left, Top, Right, Bottom};
}
TRectF RectF(const TRect& r) {
    return {float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}
TPointF PointF(float X, float Y) {
    return {X, Y};
}

TMatrix TMatrix::CreateTranslation(float dx, float dy) {
    TMatrix m;
    m.m31 = dx;
    m.m32 = dy;
    return m;
}

TMatrix TMatrix::CreateScaling(float sx, float sy) {
    TMatrix m;
    m.m11 = sx;
    m.m22 = sy;
    return m;
}

// The angle is in radians; a positive one turns the x axis towards the y axis: a quarter turn
// takes (1, 0) to (0, 1).
TMatrix TMatrix::CreateRotation(float radians) {
    TMatrix m;
    const float c = std::cos(radians), s = std::sin(radians);
    m.m11 = c;
    m.m12 = s;
    m.m21 = -s;
    m.m22 = c;
    return m;
}

// With row vectors the left operand acts first. Scaling by 2 times a translation by 10 takes x = 3
// to 16; the other order gives 26.
TMatrix TMatrix::operator*(const TMatrix& o) const {
    TMatrix r;
    r.m11 = m11 * o.m11 + m12 * o.m21 + m13 * o.m31;
    r.m12 = m11 * o.m12 + m12 * o.m22 + m13 * o.m32;
    r.m13 = m11 * o.m13 + m12 * o.m23 + m13 * o.m33;
    r.m21 = m21 * o.m11 + m22 * o.m21 + m23 * o.m31;
    r.m22 = m21 * o.m12 + m22 * o.m22 + m23 * o.m32;
    r.m23 = m21 * o.m13 + m22 * o.m23 + m23 * o.m33;
    r.m31 = m31 * o.m11 + m32 * o.m21 + m33 * o.m31;
    r.m32 = m31 * o.m12 + m32 * o.m22 + m33 * o.m32;
    r.m33 = m31 * o.m13 + m32 * o.m23 + m33 * o.m33;
    return r;
}

TMatrix TMatrix::Inverse() const {
    // Affine only: the third column stays (0, 0, 1).
    const float det = m11 * m22 - m12 * m21;
    // A matrix that flattens the plane, such as a scaling by 0, has no inverse; the identity
    // stands in for it, so callers get no error.
    if (det == 0) return Identity();
    TMatrix r;
    r.m11 = m22 / det;
    r.m12 = -m12 / det;
    r.m21 = -m21 / det;
    r.m22 = m11 / det;
    // The translation is undone in the source's own units: for scale 2 and m31 = 10, det is 4 and
    // this gives -20 / 4 = -5, so 16 maps back to 16 * 0.5 - 5 = 3.
    r.m31 = (m21 * m32 - m22 * m31) / det;
    r.m32 = (m12 * m31 - m11 * m32) / det;
    return r;
}

TPointF TMatrix::Transform(const TPointF& p) const {
    return {p.X * m11 + p.Y * m21 + m31, p.X * m12 + p.Y * m22 + m32};
}

TRectF TMatrix::TransformRect(const TRectF& r) const {
    // All four corners are needed, as a rotation can make any of them the extreme one. A quarter
    // turn of {0,0,10,20} gives {-20,0,0,10}.
    const TPointF pts[4] = {Transform({r.Left, r.Top}), Transform({r.Right, r.Top}), Transform({r.Right, r.Bottom}),
                            Transform({r.Left, r.Bottom})};
    TRectF b{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
    for (const auto& p : pts) {
        b.Left = std::min(b.Left, p.X);
        b.Top = std::min(b.Top, p.Y);
        b.Right = std::max(b.Right, p.X);
        b.Bottom = std::max(b.Bottom, p.Y);
    }
    return b;
}

bool TMatrix::IsIdentity() const {
    // Exact comparison: a product that should cancel out may miss by a rounding error. The third
    // column is not looked at.
    return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && m31 == 0 && m32 == 0;
}

// ---------------------------------------------------------------- the object tree

namespace {
// Objects waiting for their deferred release; one freed earlier leaves the set, so the release skips it.
std::unordered_set<const TFmxObject*>& PendingReleases() {
    // Allocated once and never freed, so that objects destroyed during program exit can still take
    // themselves out.
    static auto* set = new std::unordered_set<const TFmxObject*>;
    return *set;
}
} // namespace

TFmxObject::TFmxObject(TComponent* AOwner) : TComponent(AOwner) {}

TFmxObject::~TFmxObject() {
    // Does nothing if a derived destructor has already called it. Here the derived parts are gone,
    // so virtual calls on this object reach only the versions of this class.
    BeginDestruction();
    PendingReleases().erase(this);
}

void TFmxObject::BeginDestruction() {
    if (FDestroying) return;
    FDestroying = true;
    // A listener may remove itself or others while being told.
    while (!FFreeNotifies.empty()) {
        IFreeNotification* n = FFreeNotifies.back();
        // Taken off before the call, so a listener that frees or unregisters itself inside it is
        // not met again.
        FFreeNotifies.pop_back();
        n->FreeNotification(this);
    }
    // The children go while this object is still attached to its parent; it leaves the parent
    // last.
    DeleteChildren();
    if (FParent) FParent->RemoveObject(this);
}

void TFmxObject::SetParent(TFmxObject* Value) {
    // Setting the same parent again keeps the position, whereas AddObject moves the child to the
    // end.
    if (Value == FParent) return;
    if (Value)
        Value->AddObject(this);
    else if (FParent)
        FParent->RemoveObject(this);
}

void TFmxObject::AddObject(TFmxObject* AObject) {
    if (!AObject || AObject == this || AObject->FParent == this) {
        InsertObject(GetChildrenCount(), AObject);
        return;
    }
    for (const TFmxObject* p = this; p; p = p->FParent)
        if (p == AObject) throw EInvalidOperation(u"An object cannot become a child of its own child");
    // Detached only after the ancestor check, so a refused move leaves both trees as they were.
    if (AObject->FParent) AObject->FParent->RemoveObject(AObject);
    // Through DoAddObject, so that a container can pass what is added on to a part of its own.
    DoAddObject(AObject);
    AObject->ParentChanged();
    ChangeChildren();
}

void TFmxObject::InsertObject(int Index, TFmxObject* AObject) {
    if (!AObject || AObject == this) return;
    for (const TFmxObject* p = this; p; p = p->FParent)
        if (p == AObject) throw EInvalidOperation(u"An object cannot become a child of its own child");
    if (AObject->FParent == this) {
        // An existing child is only moved, without ParentChanged. With three children, index 3 is
        // clamped to 2, the last place.
        AObject->SetIndex(std::clamp(Index, 0, GetChildrenCount() - 1));
        return;
    }
    if (AObject->FParent) AObject->FParent->RemoveObject(AObject);
    DoInsertObject(std::clamp(Index, 0, GetChildrenCount()), AObject);
    AObject->ParentChanged();
    ChangeChildren();
}

void TFmxObject::DoAddObject(TFmxObject* AObject) {
    DoInsertObject(GetChildrenCount(), AObject);
}

void TFmxObject::DoInsertObject(int Index, TFmxObject* AObject) {
    FChildren.insert(FChildren.begin() + Index, AObject);
    AObject->FParent = this;
}

void TFmxObject::RemoveObject(TFmxObject* AObject) {
    if (!AObject || AObject->FParent != this) return;
    DoRemoveObject(AObject);
    // A dying child is not told, and a dying parent does not react to losing its children.
    if (!AObject->FDestroying) AObject->ParentChanged();
    if (!FDestroying) ChangeChildren();
}

void TFmxObject::RemoveObject(int Index) {
    // GetChild is bounds-checked: a bad index throws std::out_of_range.
    RemoveObject(GetChild(Index));
}

void TFmxObject::DoRemoveObject(TFmxObject* AObject) {
    auto it = std::find(FChildren.begin(), FChildren.end(), AObject);
    if (it != FChildren.end()) FChildren.erase(it);
    AObject->FParent = nullptr;
}

void TFmxObject::DeleteChildren() {
    while (!FChildren.empty())
        delete FChildren.back(); // its destructor removes it from this list
}

bool TFmxObject::IsChild(const TFmxObject* AObject) const {
    for (const TFmxObject* p = AObject ? AObject->FParent : nullptr; p; p = p->FParent)
        if (p == this) return true;
    return false;
}

int TFmxObject::GetIndex() const {
    if (!FParent) return -1;
    auto& c = FParent->FChildren;
    return int(std::find(c.begin(), c.end(), this) - c.begin());
}

void TFmxObject::SetIndex(int Value) {
    if (!FParent) return;
    auto& c = FParent->FChildren;
    const int cur = GetIndex();
    Value = std::clamp(Value, 0, int(c.size()) - 1);
    if (cur == Value) return;
    c.erase(c.begin() + cur);
    // Value is the final position, counted after the erase: moving a to 2 in a, b, c, d gives b,
    // c, a, d.
    c.insert(c.begin() + Value, this);
    ChangeOrder();
    FParent->ChangeChildren();
}

void TFmxObject::BringToFront() {
    if (FParent) SetIndex(FParent->GetChildrenCount() - 1);
}

void TFmxObject::SendToBack() {
    SetIndex(0);
}

void TFmxObject::StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) {
    // Index loop: an animation's handler may add objects.
    for (size_t i = 0; i < FChildren.size(); ++i)
        FChildren[i]->StartTriggerAnimation(AInstance, AProperty);
}

TFmxObject* TFmxObject::FindStyleResource(const String& AStyleLookup) const {
    for (TFmxObject* c : FChildren) {
        if (SameText(c->FStyleName, AStyleLookup)) return c;
        // Depth first: an earlier child's whole subtree, names included, is searched before the
        // next sibling's StyleName. Names at this level come last.
        if (TFmxObject* r = c->FindStyleResource(AStyleLookup)) return r;
    }
    for (TFmxObject* c : FChildren)
        if (SameText(c->GetName(), AStyleLookup)) return c;
    return nullptr;
}

void TFmxObject::SetStored(bool v) {
    // An unchanged value stops here, so descendants that differ keep theirs.
    if (v == FStored) return;
    FStored = v;
    for (TFmxObject* c : FChildren)
        c->SetStored(v);
}

void TFmxObject::AddFreeNotify(IFreeNotification* AObject) {
    if (AObject && std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AObject) == FFreeNotifies.end())
        FFreeNotifies.push_back(AObject);
}

void TFmxObject::RemoveFreeNotify(IFreeNotification* AObject) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AObject);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TFmxObject::Release() {
    // A second call while one is pending posts nothing.
    if (!PendingReleases().insert(this).second) return;
    const TFmxObject* self = this;
    TThreadQueue::Main()->Post([self] {
        // The pointer serves only as a key until the set confirms that the object still exists.
        if (PendingReleases().erase(self)) delete self;
    });
}

bool TFmxObject::IsReleased() const {
    return PendingReleases().count(this) != 0;
}

void TFmxWeakRef::Assign(TFmxObject* AObject) {
    if (AObject == FObject) return;
    if (FObject) FObject->RemoveFreeNotify(this);
    FObject = AObject;
    if (FObject) FObject->AddFreeNotify(this);
}

void TFmxWeakRef::FreeNotification(TObject* AObject) {
    // No RemoveFreeNotify is needed, as the dying object has already dropped this entry from its
    // list.
    if (AObject == FObject) FObject = nullptr;
}
