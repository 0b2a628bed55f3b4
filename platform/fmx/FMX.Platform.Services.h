// The layer's platform services: what the controls ask of the desktop (cursor, mouse, displays,
// clipboard, shortcut texts, the default font), each registered under its kind so that a program can put
// its own object in front of the one found. Defaults are backed by Qt; nothing of Qt shows here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Graphics.h"

// Key byte in the low 8 bits, modifiers above, as the class library's shortcuts.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

class IFMXCursorService {
  public:
    virtual ~IFMXCursorService() = default;
    virtual void SetCursor(TCursor ACursor) = 0;
    virtual TCursor GetCursor() = 0;
};

class IFMXMouseService {
  public:
    virtual ~IFMXMouseService() = default;
    virtual TPointF GetMousePos() = 0;
};

class IFMXMultiDisplayService {
  public:
    virtual ~IFMXMultiDisplayService() = default;
    virtual int GetDisplayCount() = 0;
    virtual TDisplay GetDisplay(int Index) = 0;
    // The display that holds the form's window (most of it), or the point of it when given.
    virtual TDisplay DisplayFromWindow(const TCommonCustomForm& AForm) = 0;
    virtual TDisplay DisplayFromWindow(const TCommonCustomForm& AForm, const TPointF& APoint) = 0;
    virtual TRect GetDesktopRect() = 0;
    virtual TRect GetWorkAreaRect() = 0;
};

class IFMXClipboardService {
  public:
    virtual ~IFMXClipboardService() = default;
    virtual bool HasText() = 0;
    virtual String GetText() = 0;
    virtual void SetText(const String& AText) = 0;
    virtual bool HasBitmap() = 0;
    // Null when the clipboard holds no image.
    virtual std::unique_ptr<TBitmap> GetBitmap() = 0;
    // Replaces the content with the picture, offered in the desktop's image types.
    virtual void SetBitmap(const TBitmap& ABitmap) {}
    // Formats are MIME types. Data of a format is added beside what the clipboard already holds.
    virtual bool HasFormat(const String& AMimeType) { return false; }
    virtual TBytes GetData(const String& AMimeType) { return {}; }
    virtual void AddData(const String& AMimeType, const TBytes& AData) {}
    virtual void Clear() {}
};

class IMenuView; // FMX.Menus.h

class IFMXMenuService {
  public:
    virtual ~IFMXMenuService() = default;
    virtual String ShortCutToText(TShortCut AShortCut) = 0;
    virtual TShortCut TextToShortCut(const String& AText) = 0;
    // Runs the loop of an open menu or menu bar until it ends (by default the layer's RunMenuLoop).
    virtual void StartMenuLoop(IMenuView* AView);
};

class IFMXSystemFontService {
  public:
    virtual ~IFMXSystemFontService() = default;
    virtual String GetDefaultFontFamilyName() = 0;
    virtual float GetDefaultFontSize() = 0;
};

enum class TPlatformServiceKind : uint8_t { Cursor, Mouse, MultiDisplay, Clipboard, Menu, SystemFont };

// The registry: one service per kind, shared; the defaults are registered on first use. Main thread.
class TPlatformServices {
  public:
    static TPlatformServices& Current();
    std::shared_ptr<void> GetService(TPlatformServiceKind AKind) const;
    bool SupportsService(TPlatformServiceKind AKind) const { return GetService(AKind) != nullptr; }
    void AddPlatformService(TPlatformServiceKind AKind, std::shared_ptr<void> AService);
    void RemovePlatformService(TPlatformServiceKind AKind);
    // Puts the defaults back (tests).
    void Reset();

    template <class I> std::shared_ptr<I> Get(TPlatformServiceKind AKind) const {
        return std::static_pointer_cast<I>(GetService(AKind));
    }

  private:
    TPlatformServices();
    std::shared_ptr<void> FServices[6];
};

std::shared_ptr<IFMXCursorService> CursorService();
std::shared_ptr<IFMXMouseService> MouseService();
std::shared_ptr<IFMXMultiDisplayService> MultiDisplayService();
std::shared_ptr<IFMXClipboardService> ClipboardService();
std::shared_ptr<IFMXMenuService> MenuService();
std::shared_ptr<IFMXSystemFontService> SystemFontService();

// The window whose cursor a cursor service sets: the form that asked while it asks, else the active
// form, else the form under the mouse.
class TCursorTargetScope {
  public:
    explicit TCursorTargetScope(TCommonCustomForm* AForm);
    ~TCursorTargetScope();
    TCursorTargetScope(const TCursorTargetScope&) = delete;
    TCursorTargetScope& operator=(const TCursorTargetScope&) = delete;

  private:
    TCommonCustomForm* FOld;
};

// What a form's window shows as its cursor.
struct TNativeCursor {
    bool Custom = false;
    TCursor Standard = crArrow; // when not custom
    int Width = 0, Height = 0;  // when custom
};

namespace FmxDesktop {
void SetStandardCursor(TCursor ACursor);
void SetImageCursor(const TBitmap& AImage, const TPointF& AHotSpot);
TNativeCursor WindowCursor(const TCommonCustomForm& AForm);
// The native window of a form; false without one.
bool IsWindowMinimized(const TCommonCustomForm& AForm);
void MinimizeWindow(TCommonCustomForm& AForm);
// Shows a minimised window again and raises it over the others without moving it.
void RestoreWindow(TCommonCustomForm& AForm);
void SetCursorPos(int AX, int AY);
// Logical dots per inch of the primary screen (0 without a display).
int ScreenPixelsPerInch();
// The face that the font system gives for a family name (fontconfig's match).
String ResolvedFontFamily(const String& AFamily);
} // namespace FmxDesktop

// Whether a stroke of the width along the path covers the point (the path's figures as drawn: a figure
// without a close stays open).
bool PathStrokeContains(const TPathData& APath, const TPointF& APoint, float AStrokeWidth);

// Watching the key messages that reach the forms' windows, before the tree handles them: the key as a
// virtual key, the character typed with it (0 for none). One watcher; null stops watching.
using TKeyMessageWatcher =
    std::function<void(uintptr_t lWindow, bool lDown, Word lKey, char16_t lKeyChar, TShiftState lShift)>;
void SetKeyMessageWatcher(TKeyMessageWatcher lWatcher);
void NotifyKeyMessage(uintptr_t lWindow, bool lDown, Word lKey, char16_t lKeyChar, TShiftState lShift);
// A left press on a form's window that a modal window blocks, which the window system hands to nobody: the
// window pressed and the modal one (native ids). One watcher; null stops watching.
using TBlockedWindowClickWatcher = std::function<void(uintptr_t lWindow, uintptr_t lModalWindow)>;
void SetBlockedWindowClickWatcher(TBlockedWindowClickWatcher lWatcher);
void NotifyBlockedWindowClick(uintptr_t lWindow, uintptr_t lModalWindow);
// Text an input method committed to a window reaches the watcher as this key going down with each character
// and up again: X11 tells no key of its own for it (the input method took the keys it composed from).
constexpr Word cInputMethodProcessKey = 229;
