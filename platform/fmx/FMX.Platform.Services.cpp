// The default platform services on Qt, the registry, and the desktop helpers behind them.
#include "platform/fmx/FMX.Platform.Services.h"

#include <QClipboard>
#include <QCursor>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cmath>

#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/fmx/FMX.SystemClipboard.h"

namespace {

// Backs six desktop services with Qt and keeps them in a registry with one slot per kind, filled
// with the defaults when the registry is built. The accessor functions fetch a slot and cast it
// back to its interface, so callers get a replaced service without any change on their side.
// Cursor requests go through FmxDesktop to a single window, chosen from this pointer, then the
// active form, then the mouse position. That window also carries the cursor in its properties,
// where WindowCursor reads it. Two watcher callbacks are stored at the end and called through the
// Notify functions.
TCommonCustomForm* gCursorTarget = nullptr;

// Finds the Qt window by comparing native ids, since the form's handle shows nothing of Qt. The
// result is null for a null form, a form without a handle, no display, or an id that no top-level
// window has.
QWindow* WindowOf(const TCommonCustomForm* AForm) {
    if (!AForm || !AForm->GetHandle() || !FmxPlatform::HasDisplay()) return nullptr;
    const auto id = WId(AForm->GetHandle()->NativeId());
    // winId() creates the native window when there is none yet, so handle() is tested first to
    // keep the search from creating windows.
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == id) return w;
    return nullptr;
}

// A target form without a window lets the search go on, but an active form ends it: if that form
// has no window, the result is null and the mouse position is not tried.
QWindow* CursorWindow() {
    if (QWindow* w = WindowOf(gCursorTarget)) return w;
    if (Screen && Screen->GetActiveForm()) return WindowOf(Screen->GetActiveForm());
    if (FmxPlatform::HasDisplay()) return QGuiApplication::topLevelAt(QCursor::pos());
    return nullptr;
}

// ---------------------------------------------------------------- shortcut texts

struct TKeyName {
    uint8_t Key;
    const char16_t* Name;
};
// The class library's names; keys not listed are written as their character.
constexpr TKeyName cKeyNames[] = {
    {vkBack, u"BkSp"},  {vkTab, u"Tab"},     {vkReturn, u"Enter"}, {vkEscape, u"Esc"}, {vkSpace, u"Space"},
    {vkPrior, u"PgUp"}, {vkNext, u"PgDn"},   {vkEnd, u"End"},      {vkHome, u"Home"},  {vkLeft, u"Left"},
    {vkUp, u"Up"},      {vkRight, u"Right"}, {vkDown, u"Down"},    {vkInsert, u"Ins"}, {vkDelete, u"Del"},
};
// Punctuation keys as on the US layout.
constexpr struct {
    uint8_t Key;
    char16_t Char;
} cOemKeys[] = {{vkSemicolon, u';'}, {vkEqual, u'='},        {vkComma, u','}, {vkMinus, u'-'},
                {vkPeriod, u'.'},    {vkSlash, u'/'},        {vkTilde, u'`'}, {vkLeftBracket, u'['},
                {0xDC, u'\\'},       {vkRightBracket, u']'}, {0xDE, u'\''}};
// The order here is the order of the prefixes in a written shortcut.
constexpr struct {
    TShortCut Bit;
    const char16_t* Prefix;
} cModifiers[] = {{scShift, u"Shift+"}, {scCtrl, u"Ctrl+"}, {scAlt, u"Alt+"}};

// An empty result means that the key has no text, and ShortCutToText then drops the modifiers too.
String KeyText(uint8_t key) {
    for (const auto& n : cKeyNames)
        if (n.Key == key) return n.Name;
    // vkF5 lies 4 above vkF1, so it gives 4 + 1 and the text "F5".
    if (key >= vkF1 && key <= vkF24) return u"F" + IntToStr(key - vkF1 + 1);
    for (const auto& o : cOemKeys)
        if (o.Key == key) return String(1, o.Char);
    if ((key >= vk0 && key <= vk9) || (key >= vkA && key <= vkZ) || (key >= vkNumpad0 && key <= vkDivide))
        return String(1, char16_t(key)); // the numeric pad comes out as its code's character ("a" for 1)
    return {};
}

// Ignores case for names, function keys and letters. 0 stands for text that names no key.
uint8_t KeyFromText(const String& t) {
    for (const auto& n : cKeyNames)
        if (SameText(t, n.Name)) return n.Key;
    // At least two characters are needed, so a plain "F" falls through to the letters. "F5" gives
    // vkF1 + 4, while "F30" is out of range and, being longer than one character, ends as 0.
    if (t.size() >= 2 && (t[0] == u'F' || t[0] == u'f')) {
        const int n = StrToIntDef(t.substr(1), 0);
        if (n >= 1 && n <= 24) return uint8_t(vkF1 + n - 1);
    }
    if (t.size() != 1) return 0;
    const char16_t c = t[0];
    if (c >= u'0' && c <= u'9') return uint8_t(c);
    if (c >= u'A' && c <= u'Z') return uint8_t(c);
    // The code of a letter key is that of its capital: 'c' is 2 past 'a' and becomes 'C'.
    if (c >= u'a' && c <= u'z') return uint8_t(c - u'a' + u'A');
    for (const auto& o : cOemKeys)
        if (o.Char == c) return o.Key;
    return 0;
}

class TQtMenuService : public IFMXMenuService {
  public:
    String ShortCutToText(TShortCut s) override {
        // The low byte is the key and the modifier bits lie above it: 0x6041 splits into key 0x41
        // with Shift and Ctrl, and reads "Shift+Ctrl+A".
        const String key = KeyText(uint8_t(s & 0xFF));
        if (key.empty()) return {};
        String out;
        for (const auto& m : cModifiers)
            if (s & m.Bit) out += m.Prefix;
        return out + key;
    }
    TShortCut TextToShortCut(const String& text) override {
        String rest = text;
        TShortCut mods = 0;
        // Prefixes are accepted in any order, so the list is gone through again until a whole pass
        // strips nothing. "Ctrl+Shift+A" loses "Ctrl+" in the first pass and "Shift+" in the
        // second, which leaves "A" and gives 0x6041.
        for (bool found = true; found;) {
            found = false;
            for (const auto& m : cModifiers) {
                const size_t n = std::char_traits<char16_t>::length(m.Prefix);
                // The text must be longer than the prefix, so a lone "Ctrl+" stays whole and then
                // fails as a key.
                if (rest.size() > n && SameText(rest.substr(0, n), m.Prefix)) {
                    mods |= m.Bit;
                    rest.erase(0, n);
                    found = true;
                }
            }
        }
        const uint8_t key = KeyFromText(rest);
        // Modifiers without a known key give scNone, not a shortcut made of bits alone.
        return key ? TShortCut(mods | key) : scNone;
    }
};

// ---------------------------------------------------------------- the other defaults

class TQtCursorService : public IFMXCursorService {
  public:
    // The value is kept as asked, so GetCursor can return crDefault although the window was given
    // the arrow.
    void SetCursor(TCursor c) override {
        FCursor = c;
        FmxDesktop::SetStandardCursor(c == crDefault ? crArrow : c);
    }
    TCursor GetCursor() override { return FCursor; }

  private:
    TCursor FCursor = crDefault;
};

class TQtMouseService : public IFMXMouseService {
  public:
    TPointF GetMousePos() override { return FmxPlatform::CursorPos(); }
};

class TQtMultiDisplayService : public IFMXMultiDisplayService {
  public:
    int GetDisplayCount() override { return Screen->GetDisplayCount(); }
    TDisplay GetDisplay(int Index) override { return Screen->GetDisplay(Index); }
    TDisplay DisplayFromWindow(const TCommonCustomForm& AForm) override { return Screen->DisplayFromForm(&AForm); }
    // P is relative to the form. Qt maps it to the screen while the form has a window; otherwise
    // the form's Left and Top are added, so Left 100 with P.X 20 gives 120.
    TDisplay DisplayFromWindow(const TCommonCustomForm& AForm, const TPointF& P) override {
        if (QWindow* w = WindowOf(&AForm)) {
            const QPoint g = w->mapToGlobal(QPoint(int(std::lround(P.X)), int(std::lround(P.Y))));
            return Screen->DisplayFromPoint(TPointF(float(g.x()), float(g.y())));
        }
        return Screen->DisplayFromPoint(TPointF(float(AForm.GetLeft()) + P.X, float(AForm.GetTop()) + P.Y));
    }
    TRect GetDesktopRect() override { return Screen->GetDesktopRect(); }
    TRect GetWorkAreaRect() override { return Screen->GetWorkAreaRect(); }
};

// The desktop clipboard of FMX.SystemClipboard, with the application created on first use.
class TQtClipboardService : public IFMXClipboardService {
  public:
    // Qt's clipboard needs the application object, so each method of this class makes sure of it
    // first. mimeData() can be null, which counts as no text.
    bool HasText() override {
        FmxPlatform::EnsureApplication();
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        return m && m->hasText();
    }
    String GetText() override {
        FmxPlatform::EnsureApplication();
        return SysClipboardGetText();
    }
    void SetText(const String& t) override {
        FmxPlatform::EnsureApplication();
        SysClipboardSetText(t);
    }
    bool HasBitmap() override {
        FmxPlatform::EnsureApplication();
        return SysClipboardHasImage();
    }
    std::unique_ptr<TBitmap> GetBitmap() override {
        FmxPlatform::EnsureApplication();
        return SysClipboardGetImage();
    }
    void SetBitmap(const TBitmap& ABitmap) override {
        FmxPlatform::EnsureApplication();
        SysClipboardSetImage(ABitmap);
    }
    bool HasFormat(const String& AMimeType) override {
        FmxPlatform::EnsureApplication();
        return SysClipboardHasFormat(AMimeType);
    }
    TBytes GetData(const String& AMimeType) override {
        FmxPlatform::EnsureApplication();
        return SysClipboardGetData(AMimeType);
    }
    void AddData(const String& AMimeType, const TBytes& AData) override {
        FmxPlatform::EnsureApplication();
        SysClipboardAddData(AMimeType, AData);
    }
    void Clear() override {
        FmxPlatform::EnsureApplication();
        SysClipboardClear();
    }
};

class TQtSystemFontService : public IFMXSystemFontService {
  public:
    String GetDefaultFontFamilyName() override { return TFont::DefaultFamily(); }
    float GetDefaultFontSize() override { return TFont::DefaultSize(); }
};

// Each pointer is made from the concrete class, so AsInterface must be given that same class to
// cast it back.
std::shared_ptr<void> DefaultService(TPlatformServiceKind k) {
    switch (k) {
    case TPlatformServiceKind::Cursor:
        return std::make_shared<TQtCursorService>();
    case TPlatformServiceKind::Mouse:
        return std::make_shared<TQtMouseService>();
    case TPlatformServiceKind::MultiDisplay:
        return std::make_shared<TQtMultiDisplayService>();
    case TPlatformServiceKind::Clipboard:
        return std::make_shared<TQtClipboardService>();
    case TPlatformServiceKind::Menu:
        return std::make_shared<TQtMenuService>();
    case TPlatformServiceKind::SystemFont:
        return std::make_shared<TQtSystemFontService>();
    }
    return nullptr;
}

// The interfaces are stored type-erased; these keep the pointer adjustment of each interface right.
template <class I, class C> std::shared_ptr<void> AsInterface(std::shared_ptr<void> p) {
    // A void pointer may be cast back only to the type it was made from. The pointer therefore
    // returns to the concrete class, goes on to the interface and is erased again from there,
    // which is what Get<I> relies on. Ownership stays shared through all the casts.
    return std::static_pointer_cast<void>(std::shared_ptr<I>(std::static_pointer_cast<C>(p)));
}

} // namespace

// ---------------------------------------------------------------- the registry

TPlatformServices::TPlatformServices() {
    Reset();
}

TPlatformServices& TPlatformServices::Current() {
    static TPlatformServices* services = new TPlatformServices; // touched until the process ends
    return *services;
}

// The kind's number is the index, so FServices must have a slot for every value of
// TPlatformServiceKind. The result is null once a service was removed, and callers have to test
// for that.
std::shared_ptr<void> TPlatformServices::GetService(TPlatformServiceKind k) const {
    return FServices[size_t(k)];
}

// Get<I> casts the stored pointer straight to the interface, so the argument must come from a
// shared pointer to the interface, not to the class behind it. The slot lets go of its old
// service, which lives on while someone else holds it.
void TPlatformServices::AddPlatformService(TPlatformServiceKind k, std::shared_ptr<void> s) {
    FServices[size_t(k)] = std::move(s);
}

void TPlatformServices::RemovePlatformService(TPlatformServiceKind k) {
    FServices[size_t(k)].reset();
}

// Overwrites all six slots, so services that the program registered are dropped and removed ones
// come back. A new kind needs its line here, a case in DefaultService and room in FServices.
void TPlatformServices::Reset() {
    using K = TPlatformServiceKind;
    FServices[size_t(K::Cursor)] = AsInterface<IFMXCursorService, TQtCursorService>(DefaultService(K::Cursor));
    FServices[size_t(K::Mouse)] = AsInterface<IFMXMouseService, TQtMouseService>(DefaultService(K::Mouse));
    FServices[size_t(K::MultiDisplay)] =
        AsInterface<IFMXMultiDisplayService, TQtMultiDisplayService>(DefaultService(K::MultiDisplay));
    FServices[size_t(K::Clipboard)] =
        AsInterface<IFMXClipboardService, TQtClipboardService>(DefaultService(K::Clipboard));
    FServices[size_t(K::Menu)] = AsInterface<IFMXMenuService, TQtMenuService>(DefaultService(K::Menu));
    FServices[size_t(K::SystemFont)] =
        AsInterface<IFMXSystemFontService, TQtSystemFontService>(DefaultService(K::SystemFont));
}

std::shared_ptr<IFMXCursorService> CursorService() {
    return TPlatformServices::Current().Get<IFMXCursorService>(TPlatformServiceKind::Cursor);
}
std::shared_ptr<IFMXMouseService> MouseService() {
    return TPlatformServices::Current().Get<IFMXMouseService>(TPlatformServiceKind::Mouse);
}
std::shared_ptr<IFMXMultiDisplayService> MultiDisplayService() {
    return TPlatformServices::Current().Get<IFMXMultiDisplayService>(TPlatformServiceKind::MultiDisplay);
}
std::shared_ptr<IFMXClipboardService> ClipboardService() {
    return TPlatformServices::Current().Get<IFMXClipboardService>(TPlatformServiceKind::Clipboard);
}
std::shared_ptr<IFMXMenuService> MenuService() {
    return TPlatformServices::Current().Get<IFMXMenuService>(TPlatformServiceKind::Menu);
}
std::shared_ptr<IFMXSystemFontService> SystemFontService() {
    return TPlatformServices::Current().Get<IFMXSystemFontService>(TPlatformServiceKind::SystemFont);
}

// The previous target is put back at the end, so scopes can be nested as long as they end in
// reverse order. The form is held as a plain pointer and must live until the scope ends.
TCursorTargetScope::TCursorTargetScope(TCommonCustomForm* AForm) : FOld(gCursorTarget) {
    gCursorTarget = AForm;
}
TCursorTargetScope::~TCursorTargetScope() {
    gCursorTarget = FOld;
}

// ---------------------------------------------------------------- desktop helpers

namespace FmxDesktop {

void SetStandardCursor(TCursor c) {
    QWindow* w = CursorWindow();
    if (!w) return;
    w->setProperty("vxCursor", int(c));
    // An invalid QVariant removes the property. If it stayed, WindowCursor would go on reporting
    // the earlier picture, because it looks at this property first.
    w->setProperty("vxCursorCustom", QVariant());
    if (c == crArrow || c == crDefault)
        w->unsetCursor();
    else
        w->setCursor(QCursor(QtCursorShape(c)));
}

void SetImageCursor(const TBitmap& image, const TPointF& hot) {
    QWindow* w = CursorWindow();
    if (!w) return;
    const QImage& img = BitmapImage(image);
    // Only the picture's size is noted, for WindowCursor to report. vxCursor keeps its old value,
    // which is not looked at while this property is set.
    w->setProperty("vxCursorCustom", QSize(img.width(), img.height()));
    // The hot spot is rounded to whole pixels, so 7.5 becomes 8.
    w->setCursor(QCursor(QPixmap::fromImage(img), int(std::lround(hot.X)), int(std::lround(hot.Y))));
}

TNativeCursor WindowCursor(const TCommonCustomForm& AForm) {
    TNativeCursor out;
    QWindow* w = WindowOf(&AForm);
    if (!w) return out;
    const QVariant custom = w->property("vxCursorCustom");
    if (custom.isValid()) {
        out.Custom = true;
        out.Width = custom.toSize().width();
        out.Height = custom.toSize().height();
        return out;
    }
    const QVariant standard = w->property("vxCursor");
    // A window without a noted cursor counts as showing the arrow. crDefault is reported as the
    // arrow too, in line with SetStandardCursor.
    out.Standard = standard.isValid() ? TCursor(standard.toInt()) : crArrow;
    if (out.Standard == crDefault) out.Standard = crArrow;
    return out;
}

bool IsWindowMinimized(const TCommonCustomForm& AForm) {
    QWindow* w = WindowOf(&AForm);
    return w && (w->windowStates() & Qt::WindowMinimized);
}

void MinimizeWindow(TCommonCustomForm& AForm) {
    if (QWindow* w = WindowOf(&AForm)) w->showMinimized();
}

void RestoreWindow(TCommonCustomForm& AForm) {
    QWindow* w = WindowOf(&AForm);
    if (!w) return;
    w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->showNormal();
    w->raise();
}

void SetCursorPos(int AX, int AY) {
    if (FmxPlatform::HasDisplay()) QCursor::setPos(AX, AY);
}

int ScreenPixelsPerInch() {
    if (!FmxPlatform::HasDisplay() || !QGuiApplication::primaryScreen()) return 0;
    // Qt gives a fraction here; 95.6 becomes 96.
    return int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
}

String ResolvedFontFamily(const String& AFamily) {
    FmxPlatform::EnsureApplication();
    // QFontInfo describes the font that was really picked, whereas QFont would only repeat the
    // name asked for.
    return FromQString(QFontInfo(QFont(ToQString(AFamily))).family());
}

} // namespace FmxDesktop

// Turns the stroke into an area of its own and tests the point against that, with half the width
// on each side of the path. A line from (0, 0) to (10, 0) with width 4 covers (5, 1.5), but not
// (5, 3), nor (11, 0) beyond its flat end.
bool PathStrokeContains(const TPathData& APath, const TPointF& APoint, float AStrokeWidth) {
    QPainterPathStroker stroker;
    stroker.setWidth(AStrokeWidth);
    // A plain stroke: flat ends and mitred corners.
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(ToQPainterPath(APath)).contains(QPointF(APoint.X, APoint.Y));
}

namespace {
// Never destroyed: the watcher is set and cleared by statics of the program, at its exit too.
TKeyMessageWatcher& KeyWatcher() {
    static auto* watcher = new TKeyMessageWatcher;
    return *watcher;
}
TBlockedWindowClickWatcher& BlockedClickWatcher() {
    static auto* watcher = new TBlockedWindowClickWatcher;
    return *watcher;
}
} // namespace

void SetBlockedWindowClickWatcher(TBlockedWindowClickWatcher lWatcher) {
    BlockedClickWatcher() = std::move(lWatcher);
}

void NotifyBlockedWindowClick(uintptr_t lWindow, uintptr_t lModalWindow) {
    // An empty std::function tests as false, so nothing happens while no watcher is set.
    if (const auto& w = BlockedClickWatcher()) w(lWindow, lModalWindow);
}

void SetKeyMessageWatcher(TKeyMessageWatcher lWatcher) {
    KeyWatcher() = std::move(lWatcher);
}

// The watcher runs inside this call and gets the values as copies, so it can look at the key but
// not change it.
void NotifyKeyMessage(uintptr_t lWindow, bool lDown, Word lKey, char16_t lKeyChar, TShiftState lShift) {
    if (const auto& w = KeyWatcher()) w(lWindow, lDown, lKey, lKeyChar, lShift);
}
