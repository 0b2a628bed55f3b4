#include "platform/fmx/FMX.TrayIcon.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.QtInterop.h"

namespace {

TMouseButton FromQtButton(Qt::MouseButton lButton) {
    switch (lButton) {
    case Qt::RightButton:
        return TMouseButton::mbRight;
    case Qt::MiddleButton:
        return TMouseButton::mbMiddle;
    default:
        return TMouseButton::mbLeft;
    }
}

} // namespace

// Qt's tray icon tells only of presses (as "activated"); the icon's own window gets every press and release, so
// they are taken from it on their way, and Qt's own handling of them goes on as before.
// While a modal window is open Qt drops the icon's presses as it does those of every other window; a status
// area icon answers all the same (its menu may end the program under a question), so they are then read from
// the window system's events.
struct TPlatformTrayIcon::TImpl : QObject, QAbstractNativeEventFilter {
    TPlatformTrayIcon& Owner;
    QSystemTrayIcon Icon;
    explicit TImpl(TPlatformTrayIcon& lOwner) : Owner(lOwner) {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
    }
    ~TImpl() override {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }

    bool IsOwnIconWindow(QObject* lObject) const {
        auto* widget = qobject_cast<QWidget*>(lObject);
        if (!widget || !Icon.isVisible() || qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0)
            return false;
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == Icon.geometry();
    }
    QWidget* IconWindow() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (IsOwnIconWindow(w)) return w;
        return nullptr;
    }
    // After the event's delivery: the handler may run the menu's loop and end the program, which frees the
    // icon's window while Qt would still pass the event on to its parents.
    void Post(TMouseAction lAction, TMouseButton lButton, int lX, int lY) {
        QTimer::singleShot(0, this, [this, lAction, lButton, lX, lY] {
            if (!Owner.OnMouse) return;
            // A copy: the handler may free the icon.
            const TMouseHandler handler = Owner.OnMouse;
            handler(lAction, lButton, lX, lY);
        });
    }
    bool eventFilter(QObject* lObject, QEvent* lEvent) override {
        const QEvent::Type type = lEvent->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        // Under a modal window they come from the window system's events instead.
        if (!Owner.OnMouse || QGuiApplication::modalWindow() || !IsOwnIconWindow(lObject)) return false;
        const auto* mouse = static_cast<QMouseEvent*>(lEvent);
        const QPoint at = mouse->globalPosition().toPoint();
        const TMouseAction action = type == QEvent::MouseButtonPress     ? TMouseAction::Down
                                    : type == QEvent::MouseButtonRelease ? TMouseAction::Up
                                                                         : TMouseAction::DoubleClick;
        Post(action, FromQtButton(mouse->button()), at.x(), at.y());
        return false;
    }
    bool nativeEventFilter(const QByteArray& lType, void* lMessage, qintptr*) override {
        if (lType != "xcb_generic_event_t" || !QGuiApplication::modalWindow() || !Owner.OnMouse) return false;
        TXPress press;
        if (!ReadPress(static_cast<const xcb_generic_event_t*>(lMessage), press) || press.Button > 3) return false;
        QWidget* icon = IconWindow();
        if (!icon || xcb_window_t(icon->winId()) != press.Window) return false;
        const TMouseButton button = press.Button == 3   ? TMouseButton::mbRight
                                    : press.Button == 2 ? TMouseButton::mbMiddle
                                                        : TMouseButton::mbLeft;
        const TMouseAction action = press.Down ? TMouseAction::Down : TMouseAction::Up;
        Post(action, button, press.X, press.Y);
        return false;
    }

    struct TXPress {
        bool Down = false;
        uint32_t Button = 0;
        xcb_window_t Window = 0;
        int X = 0, Y = 0;
    };
    // Qt reads the pointer by the X input extension (version 2), whose device events lead with this; the core
    // events come without it.
    struct TXI2DeviceEvent {
        uint8_t ResponseType, Extension;
        uint16_t Sequence;
        uint32_t Length;
        uint16_t EventType, DeviceId;
        uint32_t Time, Detail, Root, Event, Child, FullSequence;
        int32_t RootX, RootY; // 16.16 fixed point
    };
    static constexpr uint8_t cGenericEvent = 35;
    static constexpr uint16_t cXI2ButtonPress = 4, cXI2ButtonRelease = 5;
    bool ReadPress(const xcb_generic_event_t* e, TXPress& lPress) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
            lPress = {type == XCB_BUTTON_PRESS, b->detail, b->event, b->root_x, b->root_y};
            return true;
        }
        if (type != cGenericEvent) return false;
        const auto* g = reinterpret_cast<const TXI2DeviceEvent*>(e);
        if (g->Extension != InputOpcode() || (g->EventType != cXI2ButtonPress && g->EventType != cXI2ButtonRelease))
            return false;
        lPress = {g->EventType == cXI2ButtonPress, g->Detail, g->Event, g->RootX >> 16, g->RootY >> 16};
        return true;
    }
    // The input extension's major opcode, asked once; 0 without it.
    int FInputOpcode = -1;
    uint8_t InputOpcode() {
        if (FInputOpcode >= 0) return uint8_t(FInputOpcode);
        FInputOpcode = 0;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) {
            const char name[] = "XInputExtension";
            xcb_query_extension_reply_t* r =
                xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
            if (r && r->present) FInputOpcode = r->major_opcode;
            std::free(r);
        }
        return uint8_t(FInputOpcode);
    }
};

TPlatformTrayIcon::TPlatformTrayIcon() {
    FmxPlatform::EnsureApplication();
    F = std::make_unique<TImpl>(*this);
}

TPlatformTrayIcon::~TPlatformTrayIcon() = default;

bool TPlatformTrayIcon::Available() {
    return FmxPlatform::HasDisplay() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TPlatformTrayIcon::SetIcon(const TBitmap& lPicture) {
    F->Icon.setIcon(QIcon(QPixmap::fromImage(BitmapImage(lPicture))));
}

void TPlatformTrayIcon::SetToolTip(const String& lText) {
    F->Icon.setToolTip(ToQString(lText));
}

String TPlatformTrayIcon::GetToolTip() const {
    return FromQString(F->Icon.toolTip());
}

bool TPlatformTrayIcon::Show() {
    if (!Available()) return false;
    F->Icon.show();
    return true;
}

void TPlatformTrayIcon::Hide() {
    F->Icon.hide();
}

bool TPlatformTrayIcon::GetVisible() const {
    return F->Icon.isVisible();
}

TRect TPlatformTrayIcon::GetGeometry() const {
    if (!F->Icon.isVisible()) return {};
    const QRect r = F->Icon.geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TPlatformTrayIcon::ShowMessage(const String& lTitle, const String& lText, TMessageIcon lIcon, int lTimeoutMs) {
    static const QSystemTrayIcon::MessageIcon cIcons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                          QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    F->Icon.showMessage(ToQString(lTitle), ToQString(lText), cIcons[size_t(lIcon)], lTimeoutMs);
}
