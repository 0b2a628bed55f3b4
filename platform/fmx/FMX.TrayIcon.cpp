#include "platform/fmx/FMX.TrayIcon.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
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
struct TPlatformTrayIcon::TImpl : QObject {
    TPlatformTrayIcon& Owner;
    QSystemTrayIcon Icon;
    explicit TImpl(TPlatformTrayIcon& lOwner) : Owner(lOwner) { qApp->installEventFilter(this); }
    ~TImpl() override { qApp->removeEventFilter(this); }

    bool IsOwnIconWindow(QObject* lObject) const {
        auto* widget = qobject_cast<QWidget*>(lObject);
        if (!widget || !Icon.isVisible() || qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0)
            return false;
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) == Icon.geometry();
    }
    bool eventFilter(QObject* lObject, QEvent* lEvent) override {
        const QEvent::Type type = lEvent->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        if (!Owner.OnMouse || !IsOwnIconWindow(lObject)) return false;
        const auto* mouse = static_cast<QMouseEvent*>(lEvent);
        const QPoint at = mouse->globalPosition().toPoint();
        const TMouseAction action = type == QEvent::MouseButtonPress     ? TMouseAction::Down
                                    : type == QEvent::MouseButtonRelease ? TMouseAction::Up
                                                                         : TMouseAction::DoubleClick;
        // A copy: the handler may free the icon.
        const TMouseHandler handler = Owner.OnMouse;
        handler(action, FromQtButton(mouse->button()), at.x(), at.y());
        return false;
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
