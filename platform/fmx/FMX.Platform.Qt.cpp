// The forms' windows on Qt (one QRasterWindow per form), key and mouse translation, screens, and the one
// bridge between Qt's event loop and the main loop of platform/rtl.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/fmx/FMX.FormFocus.h"
#include "platform/fmx/FMX.LayoutCheck.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/fmx/FMX.SizeLimits.h"
#include "platform/fmx/FMX.TextInput.h"
#include "platform/rtl/Threads.h"

// ---------------------------------------------------------------- the main-loop bridge

namespace {
const QEvent::Type cWakeEvent = QEvent::Type(QEvent::User + 0x5658);
constexpr int cNestedServeMs = 5;

struct TModalLoop {
    QEventLoop* Loop;
    const std::function<bool()>* Done;
};
std::vector<TModalLoop> gLoops; // innermost last; main thread only

void CheckLoops() {
    for (auto& l : gLoops)
        if ((*l.Done)()) l.Loop->quit();
}

// Qt's event loop serves the main thread's queue: a wake from any thread posts one event, and a single-shot
// timer is armed for the next due timer, so posted, synchronised and timer calls run inside every Qt loop,
// nested modal ones included.
class TMainLoopBridge : public QObject {
  public:
    TMainLoopBridge() {
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Serve(); });
    }
    void Wake() {
        if (FPosted.exchange(true)) return;
        auto* e = new QEvent(cWakeEvent);
        // Qt hands the event over under its own lock, which the thread checker does not see: the release here
        // and the acquire where it arrives show it the hand-over.
        FHandedOver.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(this, e);
    }
    void Serve() {
        // A handler may run a nested loop (a dialog shown from a timer): the timer stays armed meanwhile,
        // so that the nested loop serves the next due timers too.
        FTimer.start(cNestedServeMs);
        ::ProcessMessages();
        const uint32_t next = TThreadQueue::Main()->MillisecondsToNextTimer();
        if (next == INFINITE)
            FTimer.stop();
        else
            FTimer.start(int(std::min<uint32_t>(next, 1u << 30)));
        CheckLoops();
    }

  protected:
    bool event(QEvent* e) override {
        FHandedOver.load(std::memory_order_acquire);
        if (e->type() != cWakeEvent) return QObject::event(e);
        FPosted = false; // before serving: a wake during the serve posts again
        Serve();
        return true;
    }

  private:
    std::atomic<bool> FPosted{false};
    std::atomic<uint32_t> FHandedOver{0};
    QTimer FTimer;
};

TMainLoopBridge* gBridge = nullptr; // lives as long as the process: wakes may come from threads at exit

void LeftPressOnWindow(xcb_window_t lWindow, xcb_timestamp_t lTime);

// What the display server tells that Qt passes on as nothing at all: a key binding of another client (the
// window manager's Alt+F4) takes the keyboard by a grab, and the focus window is told so by a focus-out of the
// grab mode; a press on a window that a modal window blocks is dropped.
class TDisplayEventWatcher : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& lType, void* lMessage, qintptr*) override {
        if (lType != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(lMessage);
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_KEY_PRESS) NoteKeyPressRead();
        if (type == XCB_FOCUS_OUT && reinterpret_cast<const xcb_focus_out_event_t*>(e)->mode == XCB_NOTIFY_MODE_GRAB)
            NoteKeyboardGrab();
        if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(e);
            if (press->detail == XCB_BUTTON_INDEX_1) LeftPressOnWindow(press->event, press->time);
        }
        // Qt takes the mouse through the input extension: a press comes as its device event (XI_ButtonPress),
        // whose time, button and window stand in the event's first 32 bytes.
        if (type == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(e);
            constexpr uint16_t cXIButtonPress = 4;
            if (ge->event_type == cXIButtonPress && ge->extension == InputExtensionOpcode()) {
                uint32_t time = 0, button = 0, window = 0;
                std::memcpy(&time, reinterpret_cast<const uint8_t*>(e) + 12, 4);
                std::memcpy(&button, reinterpret_cast<const uint8_t*>(e) + 16, 4);
                std::memcpy(&window, reinterpret_cast<const uint8_t*>(e) + 24, 4);
                if (button == XCB_BUTTON_INDEX_1) LeftPressOnWindow(window, time);
            }
        }
        return false;
    }

  private:
    static int InputExtensionOpcode() {
        static const int opcode = [] {
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_connection_t* c = x11 ? x11->connection() : nullptr;
            if (!c) return -1;
            static const char cName[] = "XInputExtension";
            xcb_query_extension_reply_t* r =
                xcb_query_extension_reply(c, xcb_query_extension(c, sizeof cName - 1, cName), nullptr);
            const int major = r && r->present ? r->major_opcode : -1;
            std::free(r);
            return major;
        }();
        return opcode;
    }
};

void PumpFor(uint32_t waitMs) {
    QTimer t;
    t.setSingleShot(true);
    t.start(int(waitMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
} // namespace

namespace FmxPlatform {

bool HasDisplay() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

bool WindowsOnXDisplay() {
    return HasDisplay() && QGuiApplication::platformName() == u"xcb";
}

void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "vx";
        static char* argv[] = {arg0, nullptr};
        // Never freed: windows and the bridge may be touched until the process ends.
        new QApplication(argc, argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::instance()->installNativeEventFilter(new TDisplayEventWatcher);
    }
    if (!gBridge) {
        gBridge = new TMainLoopBridge;
        TMainLoopBridge* bridge = gBridge;
        TThreadQueue::Main()->SetWakeHandler([bridge] { bridge->Wake(); });
        SetMainLoopPump(PumpFor);
        bridge->Wake();
    }
}

void RunModalLoop(const std::function<bool()>& done) {
    if (!HasDisplay()) {
        auto q = TThreadQueue::Current();
        while (!done())
            q->WaitAndProcess(10);
        return;
    }
    while (!done()) {
        QEventLoop loop;
        gLoops.push_back({&loop, &done});
        loop.exec();
        gLoops.pop_back();
    }
}

void WakeModalLoops() {
    if (HasDisplay()) CheckLoops();
}

void RunEventLoop(const std::function<bool()>& done) {
    RunModalLoop(done);
}

void ProcessEvents() {
    if (HasDisplay()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::vector<TDisplay> Displays() {
    std::vector<TDisplay> out;
    if (!HasDisplay()) return out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    int i = 0;
    for (const QScreen* s : QGuiApplication::screens()) {
        TDisplay d;
        d.Index = i++;
        d.Primary = s == primary;
        const QRect g = s->geometry(), w = s->availableGeometry();
        d.BoundsRect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        d.WorkareaRect = {w.left(), w.top(), w.left() + w.width(), w.top() + w.height()};
        d.Scale = float(s->devicePixelRatio());
        d.Name = FromQString(s->name());
        out.push_back(d);
    }
    return out;
}

TPointF CursorPos() {
    if (!HasDisplay()) return {};
    const QPoint p = QCursor::pos();
    return {float(p.x()), float(p.y())};
}

} // namespace FmxPlatform

// ---------------------------------------------------------------- keys

Word VirtualKeyFromQtKey(int AQtKey, bool AKeypad) {
    if (AKeypad) {
        if (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9) return Word(vkNumpad0 + (AQtKey - Qt::Key_0));
        switch (AQtKey) {
        case Qt::Key_Asterisk:
            return vkMultiply;
        case Qt::Key_Plus:
            return vkAdd;
        case Qt::Key_Minus:
            return vkSubtract;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return vkDecimal;
        case Qt::Key_Slash:
            return vkDivide;
        default:
            break; // arrows, Home, Enter and the rest of the pad: as on the main block
        }
    }
    if ((AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z) || (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9))
        return Word(AQtKey); // the same codes
    if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F24) return Word(vkF1 + (AQtKey - Qt::Key_F1));
    struct TPair {
        int Qt;
        Word Vk;
    };
    static constexpr TPair cMap[] = {
        {Qt::Key_Escape, vkEscape},
        {Qt::Key_Tab, vkTab},
        {Qt::Key_Backtab, vkTab},
        {Qt::Key_Backspace, vkBack},
        {Qt::Key_Return, vkReturn},
        {Qt::Key_Enter, vkReturn},
        {Qt::Key_Insert, vkInsert},
        {Qt::Key_Delete, vkDelete},
        {Qt::Key_Pause, vkPause},
        {Qt::Key_Print, vkSnapshot},
        {Qt::Key_SysReq, vkSnapshot},
        {Qt::Key_Clear, vkClear},
        {Qt::Key_Home, vkHome},
        {Qt::Key_End, vkEnd},
        {Qt::Key_Left, vkLeft},
        {Qt::Key_Up, vkUp},
        {Qt::Key_Right, vkRight},
        {Qt::Key_Down, vkDown},
        {Qt::Key_PageUp, vkPrior},
        {Qt::Key_PageDown, vkNext},
        {Qt::Key_Shift, vkShift},
        {Qt::Key_Control, vkControl},
        {Qt::Key_Meta, vkLWin},
        {Qt::Key_Super_L, vkLWin},
        {Qt::Key_Super_R, vkRWin},
        {Qt::Key_Alt, vkMenu},
        {Qt::Key_AltGr, vkMenu},
        {Qt::Key_CapsLock, vkCapital},
        {Qt::Key_NumLock, vkNumLock},
        {Qt::Key_ScrollLock, vkScroll},
        {Qt::Key_Menu, vkApps},
        {Qt::Key_Help, vkHelp},
        {Qt::Key_Space, vkSpace},
        {Qt::Key_Select, vkSelect},
        {Qt::Key_Execute, vkExecute},
        {Qt::Key_Sleep, vkSleep},
        {Qt::Key_VolumeMute, vkVolumeMute},
        {Qt::Key_VolumeDown, vkVolumeDown},
        {Qt::Key_VolumeUp, vkVolumeUp},
        {Qt::Key_MediaNext, vkMediaNextTrack},
        {Qt::Key_MediaPrevious, vkMediaPrevTrack},
        {Qt::Key_MediaStop, vkMediaStop},
        {Qt::Key_MediaPlay, vkMediaPlayPause},
        {Qt::Key_MediaTogglePlayPause, vkMediaPlayPause},
        // The main block's punctuation, shifted or not, by the US layout's key caps.
        {Qt::Key_Semicolon, vkSemicolon},
        {Qt::Key_Colon, vkSemicolon},
        {Qt::Key_Equal, vkEqual},
        {Qt::Key_Plus, vkEqual},
        {Qt::Key_Comma, vkComma},
        {Qt::Key_Less, vkComma},
        {Qt::Key_Minus, vkMinus},
        {Qt::Key_Underscore, vkMinus},
        {Qt::Key_Period, vkPeriod},
        {Qt::Key_Greater, vkPeriod},
        {Qt::Key_Slash, vkSlash},
        {Qt::Key_Question, vkSlash},
        {Qt::Key_QuoteLeft, vkTilde},
        {Qt::Key_AsciiTilde, vkTilde},
        {Qt::Key_BracketLeft, vkLeftBracket},
        {Qt::Key_BraceLeft, vkLeftBracket},
        {Qt::Key_Backslash, vkBackslash},
        {Qt::Key_Bar, vkBackslash},
        {Qt::Key_BracketRight, vkRightBracket},
        {Qt::Key_BraceRight, vkRightBracket},
        {Qt::Key_Apostrophe, vkQuote},
        {Qt::Key_QuoteDbl, vkQuote},
        {Qt::Key_Exclam, Word(vk0 + 1)},
        {Qt::Key_At, Word(vk0 + 2)},
        {Qt::Key_NumberSign, Word(vk0 + 3)},
        {Qt::Key_Dollar, Word(vk0 + 4)},
        {Qt::Key_Percent, Word(vk0 + 5)},
        {Qt::Key_AsciiCircum, Word(vk0 + 6)},
        {Qt::Key_Ampersand, Word(vk0 + 7)},
        {Qt::Key_Asterisk, Word(vk0 + 8)},
        {Qt::Key_ParenLeft, Word(vk0 + 9)},
        {Qt::Key_ParenRight, vk0},
    };
    for (const auto& p : cMap)
        if (p.Qt == AQtKey) return p.Vk;
    return 0;
}

// ---------------------------------------------------------------- windows

namespace {
TShiftState ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    if (m & Qt::MetaModifier) s.Include(ssCommand);
    if (b & Qt::LeftButton) s.Include(ssLeft);
    if (b & Qt::RightButton) s.Include(ssRight);
    if (b & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

bool ButtonFromQt(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

} // namespace

Qt::CursorShape QtCursorShape(TCursor c) {
    switch (c) {
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSize:
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crNone:
        return Qt::BlankCursor;
    default:
        return Qt::ArrowCursor;
    }
}

namespace {

class TQtFormWindow : public QRasterWindow {
  public:
    explicit TQtFormWindow(TCommonCustomForm& AForm) : FForm(&AForm) {
        if (AForm.GetTransparency()) {
            QSurfaceFormat f = format();
            f.setAlphaBufferSize(8);
            setFormat(f);
        }
    }
    bool FSyncingBounds = false;
    // A modal window blocks this one's input.
    bool FBlocked = false;
    // The form is gone or going: events still queued for the window must not reach it.
    void Detach() { FForm = nullptr; }

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (!FForm) return;
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // The backing store already scales by the device pixel ratio.
        TCanvas canvas(&p, 1);
        const QRect r = e->rect();
        FForm->PaintRects(
            canvas, TRectF(float(r.left()), float(r.top()), float(r.left() + r.width()), float(r.top() + r.height())));
        FForm->WindowPainted();
        ReportLayoutOfPaintedForm(*FForm);
    }
    void resizeEvent(QResizeEvent*) override {
        if (FForm && !FSyncingBounds) FForm->WindowResized(width(), height());
    }
    void moveEvent(QMoveEvent*) override {
        if (FForm && !FSyncingBounds) FForm->WindowMoved(x(), y());
    }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!ButtonFromQt(e->button(), b)) return;
        const QPointF p = e->position();
        Guard([&] { FForm->MouseUp(b, ShiftFromQt(e->modifiers(), e->buttons()), float(p.x()), float(p.y())); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPointF p = e->position();
        Guard([&] { FForm->MouseMove(ShiftFromQt(e->modifiers(), e->buttons()), float(p.x()), float(p.y())); });
    }
    void wheelEvent(QWheelEvent* e) override {
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        bool handled = false;
        Guard([&] { FForm->MouseWheel(ShiftFromQt(e->modifiers(), e->buttons()), delta, handled); });
    }
    void keyPressEvent(QKeyEvent* e) override { KeyEvent(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { KeyEvent(e, false); }
    void focusInEvent(QFocusEvent*) override {
        Guard([&] { FForm->WindowActivated(true); });
    }
    void focusOutEvent(QFocusEvent*) override {
        Guard([&] { FForm->WindowActivated(false); });
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked)
            FBlocked = e->type() == QEvent::WindowBlocked;
        if (e->type() == QEvent::Leave) Guard([&] { FForm->MouseLeave(); });
        if (e->type() == QEvent::InputMethodQuery) {
            InputMethodQuery(static_cast<QInputMethodQueryEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::InputMethod) {
            Guard([&] { InputMethod(static_cast<QInputMethodEvent*>(e)); });
            e->accept();
            return true;
        }
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            DragMove(static_cast<QDragMoveEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::Drop) {
            Drop(static_cast<QDropEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::WindowStateChange)
            Guard([&] {
                const Qt::WindowStates states = windowStates();
                FForm->WindowFullScreenReported(states.testFlag(Qt::WindowFullScreen));
                if (!states.testFlag(Qt::WindowFullScreen))
                    FForm->WindowStateReported(states.testFlag(Qt::WindowMinimized)   ? wsMinimized
                                               : states.testFlag(Qt::WindowMaximized) ? wsMaximized
                                                                                      : wsNormal);
            });
        if (e->type() == QEvent::Close && FForm) {
            // The form decides: CloseQuery and OnClose, then it hides itself.
            e->ignore();
            Guard([&] { FForm->WindowCloseRequest(); });
            return true;
        }
        return QRasterWindow::event(e);
    }

  private:
    // Only local files travel into the tree; other dragged data is refused.
    static TDragObject DragData(const QDropEvent* e) {
        TDragObject data;
        if (const QMimeData* m = e->mimeData())
            for (const QUrl& url : m->urls())
                if (url.isLocalFile()) data.Files.push_back(FromQString(url.toLocalFile()));
        return data;
    }
    static Qt::DropAction QtDropAction(TDragOperation op) {
        switch (op) {
        case TDragOperation::Move:
            return Qt::MoveAction;
        case TDragOperation::Link:
            return Qt::LinkAction;
        default:
            return Qt::CopyAction;
        }
    }
    void DragMove(QDragMoveEvent* e) {
        const TDragObject data = DragData(e);
        TDragOperation op = TDragOperation::None;
        const QPointF p = e->position();
        if (FForm && !data.Files.empty()) Guard([&] { op = FForm->DragOver(data, float(p.x()), float(p.y())); });
        if (op == TDragOperation::None) {
            e->ignore();
            return;
        }
        e->setDropAction(QtDropAction(op));
        e->accept();
    }
    void Drop(QDropEvent* e) {
        const TDragObject data = DragData(e);
        bool taken = false;
        const QPointF p = e->position();
        if (FForm && !data.Files.empty()) Guard([&] { taken = FForm->DragDrop(data, float(p.x()), float(p.y())); });
        if (!taken) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
    // The input method talks to the window; the form's focused control answers when it takes text.
    ITextInput* TextInput() const { return FForm ? dynamic_cast<ITextInput*>(FForm->GetFocused()) : nullptr; }
    void InputMethodQuery(QInputMethodQueryEvent* e) {
        ITextInput* t = TextInput();
        const bool on = t && t->InputMethodEnabled();
        const Qt::InputMethodQueries q = e->queries();
        if (q & Qt::ImEnabled) e->setValue(Qt::ImEnabled, on);
        if (on) {
            if (q & Qt::ImHints) {
                Qt::InputMethodHints h = Qt::ImhNone;
                if (t->InputMethodHidesText())
                    h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
                if (t->InputMethodMultiLine()) h |= Qt::ImhMultiLine;
                e->setValue(Qt::ImHints, int(h));
            }
            if (q & Qt::ImCursorRectangle) e->setValue(Qt::ImCursorRectangle, ToQRectF(t->InputMethodCaretRect()));
            if (q & Qt::ImSurroundingText)
                e->setValue(Qt::ImSurroundingText, ToQString(t->InputMethodSurroundingText()));
            if (q & Qt::ImCursorPosition) e->setValue(Qt::ImCursorPosition, t->InputMethodCursor());
            if (q & Qt::ImAnchorPosition) e->setValue(Qt::ImAnchorPosition, t->InputMethodAnchor());
            if (q & Qt::ImCurrentSelection) e->setValue(Qt::ImCurrentSelection, ToQString(t->InputMethodSelection()));
        }
        e->accept();
    }
    void InputMethod(QInputMethodEvent* e) {
        ITextInput* t = TextInput();
        if (!t) return;
        for (const QChar c : e->commitString())
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
                NotifyKeyMessage(uintptr_t(winId()), true, cInputMethodProcessKey, c.unicode(), {});
                NotifyKeyMessage(uintptr_t(winId()), false, cInputMethodProcessKey, 0, {});
            }
        const QString preedit = e->preeditString();
        int cursor = int(preedit.size());
        for (const QInputMethodEvent::Attribute& a : e->attributes())
            if (a.type == QInputMethodEvent::Cursor) cursor = a.start;
        t->InputMethodEvent(FromQString(e->commitString()), e->replacementStart(), e->replacementLength(),
                            FromQString(preedit), cursor);
    }
    void Mouse(QMouseEvent* e, bool dbl) {
        TMouseButton b;
        if (!ButtonFromQt(e->button(), b)) return;
        TShiftState s = ShiftFromQt(e->modifiers(), e->buttons());
        if (dbl) s.Include(ssDouble);
        const QPointF p = e->position();
        Guard([&] { FForm->MouseDown(b, s, float(p.x()), float(p.y())); });
    }
    void KeyEvent(QKeyEvent* e, bool down) {
        Word key = VirtualKeyFromQtKey(e->key(), e->modifiers() & Qt::KeypadModifier);
        const QString text = e->text();
        // Only printable characters travel as KeyChar; control characters come as their key codes. A
        // character beyond the 16-bit range travels as its two surrogates, one key message each, as the
        // controls' key handling expects.
        Char chars[2] = {0, 0};
        if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F)
            chars[0] = text[0].unicode();
        else if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
            chars[0] = text[0].unicode(), chars[1] = text[1].unicode();
        if (key == 0 && chars[0] == 0) return;
        const TShiftState s = ShiftFromQt(e->modifiers(), Qt::NoButton);
        for (Char ch : chars) {
            Guard([&] {
                NotifyKeyMessage(uintptr_t(winId()), down, key, ch, s);
                if (down)
                    FForm->KeyDown(key, ch, s);
                else
                    FForm->KeyUp(key, ch, s);
            });
            if (chars[1] == 0) break;
            key = 0; // the second half is a character alone
        }
    }
    // An exception of a handler must not unwind through Qt.
    template <class F> void Guard(F&& f) {
        if (!FForm) return;
        try {
            f();
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    }
    TCommonCustomForm* FForm; // null once the form let go of its window
};

// _NET_WM_STATE_SKIP_TASKBAR and _PAGER under X11. Before the window is mapped the atoms are merged into
// its _NET_WM_STATE (Qt keeps states it does not set itself when it maps); a mapped window asks the
// window manager, as the EWMH requires.
void SetSkipTaskbarState(QWindow& AWindow, bool ASkip) {
    if (QGuiApplication::platformName() != u"xcb") return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skip[2] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    const auto window = xcb_window_t(AWindow.winId());
    if (AWindow.isVisible()) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = state;
        e.data.data32[0] = ASkip ? 1 : 0; // _NET_WM_STATE_ADD : _REMOVE
        e.data.data32[1] = skip[0];
        e.data.data32[2] = skip[1];
        e.data.data32[3] = 1; // from a normal application
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
    } else {
        std::vector<xcb_atom_t> atoms;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            atoms.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        std::erase_if(atoms, [&](xcb_atom_t a) { return a == skip[0] || a == skip[1]; });
        if (ASkip) atoms.insert(atoms.end(), std::begin(skip), std::end(skip));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                            atoms.data());
    }
    xcb_flush(c);
}

void LeftPressOnWindow(xcb_window_t lWindow, xcb_timestamp_t lTime) {
    // A press the window manager let through after its own click-to-focus grab reaches the program twice, a
    // millisecond apart (as the input extension's event and as the core one); a user's clicks lie further apart.
    constexpr xcb_timestamp_t cSamePressMs = 10;
    static xcb_window_t lastWindow = 0;
    static xcb_timestamp_t lastTime = 0;
    const bool again = lWindow == lastWindow && lTime - lastTime <= cSamePressMs;
    lastWindow = lWindow;
    lastTime = lTime;
    if (again) return;
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal) return;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // Only windows that exist on the display: asking another one for its id would create it.
        auto* form = dynamic_cast<TQtFormWindow*>(w);
        if (!form || !form->FBlocked || !form->handle() || xcb_window_t(form->winId()) != lWindow) continue;
        NotifyBlockedWindowClick(uintptr_t(lWindow), uintptr_t(modal->winId()));
        return;
    }
}

// Freeing a window that still has the keyboard (hidden, before the display said the focus left it) hands the
// keyboard to the modal window, and Qt asks the freed window for its native id on the way: that makes a new
// native window, which outlives the freed one and takes the display's events into freed memory. Such a window
// goes once the focus left it, or after a while if that never comes.
void FreeOnceUnfocused(QWindow* AWindow) {
    constexpr int cLongestWaitMs = 5000;
    if (QGuiApplication::focusWindow() != AWindow) {
        AWindow->deleteLater();
        return;
    }
    // Asked for from a queued call: a deletion asked for straight from the focus change (which Qt reports
    // outside any event's delivery) would wait for the end of the modal loop that runs.
    const auto freeLater = [AWindow] {
        QMetaObject::invokeMethod(AWindow, &QObject::deleteLater, Qt::QueuedConnection);
    };
    auto* waiting = new QObject(AWindow); // ends the connections with the window
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, waiting, [AWindow, freeLater](QWindow* ANow) {
        if (ANow != AWindow) freeLater();
    });
    QTimer::singleShot(cLongestWaitMs, waiting, freeLater);
}

class TQtWindowHandle : public TWindowHandle {
  public:
    explicit TQtWindowHandle(TCommonCustomForm& AForm) : FForm(AForm), FWindow(new TQtFormWindow(AForm)) {}
    // The form may be freed from one of its window's own event handlers: the window goes later.
    ~TQtWindowHandle() override {
        FWindow->Detach();
        FWindow->hide();
        FreeOnceUnfocused(FWindow);
    }

    void UpdateFlags() override {
        Qt::WindowFlags f = Qt::Window;
        const TFormBorderStyle b = FForm.GetBorderStyle();
        if (b == TFormBorderStyle::ToolWindow || b == TFormBorderStyle::SizeToolWin) f = Qt::Tool;
        if (b == TFormBorderStyle::None) f |= Qt::FramelessWindowHint;
        switch (FForm.GetFormStyle()) {
        case TFormStyle::StayOnTop:
            f |= Qt::WindowStaysOnTopHint;
            break;
        case TFormStyle::Popup:
            // Pop-ups never show in the task bar and stay above their form.
            f = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
            break;
        case TFormStyle::Normal:
            break;
        }
        if (!(f & Qt::FramelessWindowHint)) {
            const TBorderIcons icons = FForm.GetBorderIcons();
            f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (icons.Contains(biSystemMenu)) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (icons.Contains(biMinimize)) f |= Qt::WindowMinimizeButtonHint;
            if (icons.Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
        }
        FWindow->setFlags(f);
        ApplySizeLimits();
        if (FForm.GetSkipTaskbar() != FSkipTaskbar) {
            FSkipTaskbar = FForm.GetSkipTaskbar();
            SetSkipTaskbarState(*FWindow, FSkipTaskbar);
        }
    }
    void Show(bool AActivate) override {
        FWindow->setProperty("_q_showWithoutActivating", !AActivate);
        if (!AActivate) FWindow->setFlag(Qt::WindowDoesNotAcceptFocus, FForm.GetFormStyle() == TFormStyle::Popup);
        // A pop-up opened while a modal window is up (the tray icon's menu under a question) would get no input:
        // Qt lets through only the modal window and what stands on it.
        if (FForm.GetFormStyle() == TFormStyle::Popup) {
            QWindow* modal = QGuiApplication::modalWindow();
            FWindow->setTransientParent(modal != FWindow ? modal : nullptr);
        }
        SetWindowState(FForm.GetWindowState(), FForm.GetFullScreen());
        if (AActivate) FWindow->requestActivate();
    }
    void Hide() override { FWindow->hide(); }
    void SetBounds(const TRect& r) override {
        FWindow->FSyncingBounds = true;
        FWindow->setGeometry(r.Left, r.Top, r.Width(), r.Height());
        FWindow->FSyncingBounds = false;
        ApplySizeLimits();
    }
    void SetCaption(const String& c) override { FWindow->setTitle(ToQString(c)); }
    void SetShape(const TPathData& p) override {
        if (p.IsEmpty())
            FWindow->setMask(QRegion());
        else {
            // One region per figure: a single polygon would join figures that lie apart (a frame's border and
            // a tool bar beside it) by lines that may take pixels between them.
            QRegion shape;
            for (const QPolygonF& figure : ToQPainterPath(p).toFillPolygons())
                shape += QRegion(figure.toPolygon(), Qt::WindingFill);
            FWindow->setMask(shape);
        }
    }
    void Invalidate(const TRect& r) override { FWindow->update(QRect(r.Left, r.Top, r.Width(), r.Height())); }
    void Activate() override { FWindow->requestActivate(); }
    void Raise() override { FWindow->raise(); }
    void SetWindowState(TWindowState s, bool full) override {
        if (!FForm.GetVisible()) return;
        if (full)
            FWindow->showFullScreen();
        else if (s == wsMaximized)
            FWindow->showMaximized();
        else if (s == wsMinimized)
            FWindow->showMinimized();
        else
            FWindow->showNormal();
    }
    void SetModal(bool m) override { FWindow->setModality(m ? Qt::ApplicationModal : Qt::NonModal); }
    void SetCursor(TCursor c) override {
        if (c == crDefault || c == crArrow)
            FWindow->unsetCursor();
        else
            FWindow->setCursor(QCursor(QtCursorShape(c)));
    }
    float Scale() const override { return float(FWindow->devicePixelRatio()); }
    uintptr_t NativeId() const override {
        const WId id = FWindow->winId();
        if (id != FIdOnServer) {
            // Callers hand the id to their own connections (shapes, capture, the window manager's hints): the
            // window must exist on the server before their requests name it, and Qt may still hold its
            // creation in its output buffer. One round trip makes the server process everything before it.
            if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
                if (xcb_connection_t* c = x11->connection())
                    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            FIdOnServer = id;
        }
        return uintptr_t(id);
    }
    bool StartSystemMove() override { return FWindow->startSystemMove(); }
    void SetTrackMoves(bool ATrack) override {
        if (!ATrack) {
            FMoveTracker.reset();
            return;
        }
        if (FMoveTracker) return;
        FMoveTracker = std::make_unique<QTimer>();
        FMoveTracker->setInterval(cMoveTrackMs);
        QObject::connect(FMoveTracker.get(), &QTimer::timeout, [this] { TrackPosition(); });
        FMoveTracker->start();
    }

  private:
  public:
    void ApplySizeLimits() {
        const TFormBorderStyle b = FForm.GetBorderStyle();
        const bool fixed = b == TFormBorderStyle::Single || b == TFormBorderStyle::ToolWindow;
        if (fixed) {
            FWindow->setMinimumSize(QSize(FForm.GetWidth(), FForm.GetHeight()));
            FWindow->setMaximumSize(QSize(FForm.GetWidth(), FForm.GetHeight()));
        } else {
            const TFormSizeLimits l = GetFormSizeLimits(FForm);
            FWindow->setMinimumSize(QSize(std::max(l.MinWidth, 0), std::max(l.MinHeight, 0)));
            FWindow->setMaximumSize(
                QSize(l.MaxWidth > 0 ? l.MaxWidth : QWIDGETSIZE_MAX, l.MaxHeight > 0 ? l.MaxHeight : QWIDGETSIZE_MAX));
        }
    }

  private:
    // How often a tracked window's position is asked of the server: smooth enough for a dragged frame.
    static constexpr int cMoveTrackMs = 25;
    void TrackPosition() {
        if (!FWindow->isVisible()) return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, xcb_window_t(FWindow->winId()), screen->root, 0, 0), nullptr);
        if (r) FForm.WindowMoved(r->dst_x, r->dst_y);
        std::free(r);
    }
    TCommonCustomForm& FForm;
    TQtFormWindow* FWindow;
    bool FSkipTaskbar = false;
    std::unique_ptr<QTimer> FMoveTracker;
    mutable WId FIdOnServer = 0;
};
} // namespace

std::unique_ptr<TWindowHandle> FmxPlatform::CreateWindowHandle(TCommonCustomForm& AForm) {
    return std::make_unique<TQtWindowHandle>(AForm);
}

// ---------------------------------------------------------------- size limits

namespace {
std::map<const TCommonCustomForm*, TFormSizeLimits>& SizeLimits() {
    static auto* limits = new std::map<const TCommonCustomForm*, TFormSizeLimits>; // main thread only
    return *limits;
}

void ApplyToWindow(const TCommonCustomForm& AForm) {
    if (auto* h = dynamic_cast<TQtWindowHandle*>(AForm.GetHandle())) h->ApplySizeLimits();
}
} // namespace

void SetFormSizeLimits(const TCommonCustomForm& AForm, const TFormSizeLimits& ALimits) {
    SizeLimits()[&AForm] = ALimits;
    ApplyToWindow(AForm);
}

TFormSizeLimits GetFormSizeLimits(const TCommonCustomForm& AForm) {
    const auto at = SizeLimits().find(&AForm);
    return at == SizeLimits().end() ? TFormSizeLimits() : at->second;
}

void ClearFormSizeLimits(const TCommonCustomForm& AForm) {
    if (SizeLimits().erase(&AForm) > 0) ApplyToWindow(AForm);
}
