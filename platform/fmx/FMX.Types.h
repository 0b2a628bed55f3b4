// The control layer's basic types: float geometry, colours, input enumerations, virtual-key codes and the
// object tree root TFmxObject with its free notifications, weak references and deferred release.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/TSet.h"

// ---------------------------------------------------------------- geometry

struct TPointF {
    float X = 0;
    float Y = 0;
    constexpr TPointF() = default;
    constexpr TPointF(float AX, float AY) : X(AX), Y(AY) {}
    bool operator==(const TPointF&) const = default;
    TPointF operator+(const TPointF& o) const { return {X + o.X, Y + o.Y}; }
    TPointF operator-(const TPointF& o) const { return {X - o.X, Y - o.Y}; }
    TPointF operator*(float f) const { return {X * f, Y * f}; }
    float Distance(const TPointF& o) const { return std::hypot(X - o.X, Y - o.Y); }
    TPoint Round() const { return {int32_t(std::lround(X)), int32_t(std::lround(Y))}; }
};

struct TSizeF {
    float Width = 0;
    float Height = 0;
    bool operator==(const TSizeF&) const = default;
};

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    constexpr TRectF() = default;
    constexpr TRectF(float L, float T, float R, float B) : Left(L), Top(T), Right(R), Bottom(B) {}
    TRectF(const TPointF& TopLeft, float W, float H) : TRectF(TopLeft.X, TopLeft.Y, TopLeft.X + W, TopLeft.Y + H) {}
    bool operator==(const TRectF&) const = default;

    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    TPointF TopLeft() const { return {Left, Top}; }
    TPointF BottomRight() const { return {Right, Bottom}; }
    TPointF CenterPoint() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
    TSizeF Size() const { return {Width(), Height()}; }
    bool IsEmpty() const { return !(Right > Left) || !(Bottom > Top); }
    // Left and top inclusive, right and bottom exclusive.
    bool Contains(const TPointF& p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    bool IntersectsWith(const TRectF& o) const {
        return Left < o.Right && o.Left < Right && Top < o.Bottom && o.Top < Bottom;
    }
    TRectF Offset(float dx, float dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TRectF Inflate(float dx, float dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    TRect Round() const;
    static TRectF Intersect(const TRectF& a, const TRectF& b);
    // The union of two rectangles; an empty one does not count.
    static TRectF Union(const TRectF& a, const TRectF& b);
};

TRectF RectF(float Left, float Top, float Right, float Bottom);
TRectF RectF(const TRect& r);
TPointF PointF(float X, float Y);

// A 2-D affine transform acting on row vectors: [x y 1] * M, as the class library's TMatrix.
struct TMatrix {
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;

    static TMatrix Identity() { return {}; }
    static TMatrix CreateTranslation(float dx, float dy);
    static TMatrix CreateScaling(float sx, float sy);
    static TMatrix CreateRotation(float radians);
    TMatrix operator*(const TMatrix& o) const;
    TMatrix Inverse() const;
    TPointF Transform(const TPointF& p) const;
    // Bounding box of the transformed rectangle.
    TRectF TransformRect(const TRectF& r) const;
    bool IsIdentity() const;
};

// ---------------------------------------------------------------- colours

using TAlphaColor = uint32_t; // 0xAARRGGBB

struct TAlphaColors {
    static constexpr TAlphaColor Null = 0x00000000;
    static constexpr TAlphaColor Alpha = 0xFF000000;
    static constexpr TAlphaColor Black = 0xFF000000;
    static constexpr TAlphaColor White = 0xFFFFFFFF;
    static constexpr TAlphaColor Red = 0xFFFF0000;
    static constexpr TAlphaColor Lime = 0xFF00FF00;
    static constexpr TAlphaColor Green = 0xFF008000;
    static constexpr TAlphaColor Blue = 0xFF0000FF;
    static constexpr TAlphaColor Yellow = 0xFFFFFF00;
    static constexpr TAlphaColor Gray = 0xFF808080;
    static constexpr TAlphaColor Silver = 0xFFC0C0C0;
    static constexpr TAlphaColor Whitesmoke = 0xFFF5F5F5;
};

inline constexpr uint8_t AlphaOf(TAlphaColor c) {
    return uint8_t(c >> 24);
}
inline constexpr uint8_t RedOf(TAlphaColor c) {
    return uint8_t(c >> 16);
}
inline constexpr uint8_t GreenOf(TAlphaColor c) {
    return uint8_t(c >> 8);
}
inline constexpr uint8_t BlueOf(TAlphaColor c) {
    return uint8_t(c);
}
inline constexpr TAlphaColor MakeColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 255) {
    return TAlphaColor(A) << 24 | TAlphaColor(R) << 16 | TAlphaColor(G) << 8 | B;
}

// ---------------------------------------------------------------- layout and input enumerations

enum class TAlignLayout : uint8_t {
    None,
    Top,
    Left,
    Right,
    Bottom,
    MostTop,
    MostBottom,
    MostLeft,
    MostRight,
    Client,
    Contents,
    Center,
    VertCenter,
    HorzCenter,
    Horizontal,
    Vertical,
    Scale,
    Fit,
    FitLeft,
    FitRight
};

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

enum TShiftStateItem : uint8_t {
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble,
    ssTouch,
    ssPen,
    ssCommand
};
using TShiftState = TSet<TShiftStateItem>;

using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSize = -5;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// Key codes inside the tree are the Windows virtual-key values that the window code compares with.
enum : uint16_t {
    vkLButton = 0x01,
    vkRButton = 0x02,
    vkCancel = 0x03,
    vkMButton = 0x04,
    vkBack = 0x08,
    vkTab = 0x09,
    vkClear = 0x0C,
    vkReturn = 0x0D,
    vkShift = 0x10,
    vkControl = 0x11,
    vkMenu = 0x12,
    vkPause = 0x13,
    vkCapital = 0x14,
    vkEscape = 0x1B,
    vkSpace = 0x20,
    vkPrior = 0x21,
    vkNext = 0x22,
    vkEnd = 0x23,
    vkHome = 0x24,
    vkLeft = 0x25,
    vkUp = 0x26,
    vkRight = 0x27,
    vkDown = 0x28,
    vkSelect = 0x29,
    vkPrint = 0x2A,
    vkExecute = 0x2B,
    vkSnapshot = 0x2C,
    vkInsert = 0x2D,
    vkDelete = 0x2E,
    vkHelp = 0x2F,
    vk0 = 0x30,
    vk9 = 0x39,
    vkA = 0x41,
    vkZ = 0x5A,
    vkLWin = 0x5B,
    vkRWin = 0x5C,
    vkApps = 0x5D,
    vkSleep = 0x5F,
    vkNumpad0 = 0x60,
    vkNumpad9 = 0x69,
    vkMultiply = 0x6A,
    vkAdd = 0x6B,
    vkSeparator = 0x6C,
    vkSubtract = 0x6D,
    vkDecimal = 0x6E,
    vkDivide = 0x6F,
    vkF1 = 0x70,
    vkF12 = 0x7B,
    vkF24 = 0x87,
    vkNumLock = 0x90,
    vkScroll = 0x91,
    vkLShift = 0xA0,
    vkRShift = 0xA1,
    vkLControl = 0xA2,
    vkRControl = 0xA3,
    vkLMenu = 0xA4,
    vkRMenu = 0xA5,
    vkVolumeMute = 0xAD,
    vkVolumeDown = 0xAE,
    vkVolumeUp = 0xAF,
    vkMediaNextTrack = 0xB0,
    vkMediaPrevTrack = 0xB1,
    vkMediaStop = 0xB2,
    vkMediaPlayPause = 0xB3,
    vkSemicolon = 0xBA,
    vkEqual = 0xBB,
    vkComma = 0xBC,
    vkMinus = 0xBD,
    vkPeriod = 0xBE,
    vkSlash = 0xBF,
    vkTilde = 0xC0,
    vkLeftBracket = 0xDB,
    vkBackslash = 0xDC,
    vkRightBracket = 0xDD,
    vkQuote = 0xDE,
    vkOem102 = 0xE2,
    vkProcessKey = 0xE5,
};

// ---------------------------------------------------------------- the object tree

class TFmxObject;
class TControl;

// Told when an object it watches is being freed (before its children go).
class IFreeNotification {
  public:
    virtual void FreeNotification(TObject* AObject) = 0;

  protected:
    ~IFreeNotification() = default;
};

// The root of every object of the control tree: a component (its owner frees it) with an ordered list of
// children that it frees with itself, a parent, tags and free notifications. Main thread only.
class TFmxObject : public TComponent {
  public:
    explicit TFmxObject(TComponent* AOwner = nullptr);
    ~TFmxObject() override;

    TFmxObject* GetParent() const { return FParent; }
    // Moves the object to the end of the new parent's children (nullptr: detaches it).
    virtual void SetParent(TFmxObject* Value);
    int GetChildrenCount() const { return int(FChildren.size()); }
    TFmxObject* GetChild(int Index) const { return FChildren.at(size_t(Index)); }
    const std::vector<TFmxObject*>& GetChildren() const { return FChildren; }
    void AddObject(TFmxObject* AObject);
    void InsertObject(int Index, TFmxObject* AObject);
    void RemoveObject(TFmxObject* AObject);
    void RemoveObject(int Index);
    // Frees all children.
    void DeleteChildren();
    bool IsChild(const TFmxObject* AObject) const;
    // Position among the parent's children (the z-order of controls: later ones paint on top).
    int GetIndex() const;
    void SetIndex(int Value);
    void BringToFront();
    void SendToBack();
    // The object as a control (null when it is none): cheaper than a cast in the tree's hot loops.
    virtual TControl* AsControl() { return nullptr; }
    // Case-insensitive search of the subtree (not itself) by StyleName, then by Name.
    TFmxObject* FindStyleResource(const String& AStyleLookup) const;
    // A state of AInstance named AProperty ("IsMouseOver", "IsPressed", ...) changed: the trigger
    // animations of the subtree that name it start. The default visits every child.
    virtual void StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty);
    // The state a trigger reads; false when the object has no state of that name.
    virtual bool GetTriggerState(const String& AProperty, bool& AValue) const { return false; }

    const String& GetStyleName() const { return FStyleName; }
    void SetStyleName(const String& v) { FStyleName = v; }
    const String& GetTagString() const { return FTagString; }
    void SetTagString(const String& v) { FTagString = v; }
    TObject* GetTagObject() const { return FTagObject; }
    void SetTagObject(TObject* v) { FTagObject = v; }
    float GetTagFloat() const { return FTagFloat; }
    void SetTagFloat(float v) { FTagFloat = v; }
    // Whether the object belongs to its form's design (false for parts a control makes for itself, such
    // as a scroll box's content). A change passes to the whole subtree.
    bool GetStored() const { return FStored; }
    void SetStored(bool v);

    void AddFreeNotify(IFreeNotification* AObject);
    void RemoveFreeNotify(IFreeNotification* AObject);
    // Frees the object later from the main loop, after the event being handled returns; freeing it
    // before then cancels the release.
    void Release();
    bool IsReleased() const;

  protected:
    virtual void DoAddObject(TFmxObject* AObject);
    virtual void DoInsertObject(int Index, TFmxObject* AObject);
    virtual void DoRemoveObject(TFmxObject* AObject);
    // After the parent changed (the object is already in its new place).
    virtual void ParentChanged() {}
    // After a child was added, removed or moved.
    virtual void ChangeChildren() {}
    // After this object moved among its siblings.
    virtual void ChangeOrder() {}
    // Called first by the destructor of each class that reacts to its children or parent, so that free
    // notifications go out and the children go while the whole object still exists. Idempotent.
    void BeginDestruction();
    bool IsDestroying() const { return FDestroying; }

  private:
    TFmxObject* FParent = nullptr;
    std::vector<TFmxObject*> FChildren;
    std::vector<IFreeNotification*> FFreeNotifies;
    String FStyleName;
    String FTagString;
    TObject* FTagObject = nullptr;
    float FTagFloat = 0;
    bool FStored = true;
    bool FDestroying = false;
};

// A reference to an object of the tree that becomes null when the object is freed.
class TFmxWeakRef : private IFreeNotification {
  public:
    TFmxWeakRef() = default;
    explicit TFmxWeakRef(TFmxObject* AObject) { Assign(AObject); }
    TFmxWeakRef(const TFmxWeakRef& o) { Assign(o.FObject); }
    TFmxWeakRef& operator=(const TFmxWeakRef& o) {
        Assign(o.FObject);
        return *this;
    }
    ~TFmxWeakRef() { Assign(nullptr); }
    void Assign(TFmxObject* AObject);
    TFmxObject* Get() const { return FObject; }

  private:
    void FreeNotification(TObject* AObject) override;
    TFmxObject* FObject = nullptr;
};

template <class T> class TWeak {
  public:
    TWeak() = default;
    explicit TWeak(T* AObject) : FRef(AObject) {}
    TWeak& operator=(T* AObject) {
        FRef.Assign(AObject);
        return *this;
    }
    T* Get() const { return static_cast<T*>(FRef.Get()); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return FRef.Get() != nullptr; }

  private:
    TFmxWeakRef FRef;
};
