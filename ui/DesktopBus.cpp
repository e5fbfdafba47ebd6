/*
 * Sends launcher updates and notifications over the session bus and opens a folder when the user
 * asks for it from a notification. Progress and urgency are kept as state, and a change to either
 * sends both together. A notification with a folder first asks the server for its capabilities;
 * the reply to the notification itself then yields the id that a later action signal is matched
 * against. The connection is checked once, in the constructor, and without it the sending methods
 * return early.
 */
#include "ui/DesktopBus.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace {

// The desktop entry the launcher shows Zwingel by (ui/zwingel.desktop).
const QString kAppUri = QStringLiteral("application://zwingel.desktop");
// Any object path of ours will do: listeners match the signal by its interface and the app URI.
const QString kLauncherPath = QStringLiteral("/org/zwingel/LauncherEntry");
const QString kLauncherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kOpenFolder = QStringLiteral("open-folder");
// The server's own default: it decides how long a notification stays.
constexpr int kServerTimeout = -1;

}  // namespace

DesktopBus::DesktopBus(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected();
    if (!connected_) return;
    // The empty service name accepts the signal from any sender. The slot is found by its text, so
    // its signature here must stay in step with the declaration.
    bus.connect(QString(), kNotificationsPath, kNotifications, QStringLiteral("ActionInvoked"),
                this, SLOT(ActionInvoked(uint, QString)));
}

void DesktopBus::SetProgress(const commands::TaskbarProgress& progress) {
    // Until something has been sent, even a value equal to the initial one goes out; after that,
    // repeating the same state and percent sends nothing.
    if (sentOnce_ && progress.state == progress_.state && progress.percent == progress_.percent)
        return;
    progress_ = progress;
    SendLauncherEntry();
}

void DesktopBus::SetUrgent(bool urgent) {
    if (urgent == urgent_) return;
    urgent_ = urgent;
    SendLauncherEntry();
}

void DesktopBus::SendLauncherEntry() {
    if (!connected_) return;
    sentOnce_ = true;
    QDBusMessage signal =
        QDBusMessage::createSignal(kLauncherPath, kLauncherInterface, QStringLiteral("Update"));
    QVariantMap properties;
    const bool visible = progress_.state != commands::TaskbarState::kNone;
    properties.insert(QStringLiteral("progress-visible"), visible);
    // The launcher takes a fraction, so 45 percent goes out as 0.45; a hidden bar is reset to 0.
    properties.insert(QStringLiteral("progress"), visible ? progress_.percent / 100.0 : 0.0);
    properties.insert(QStringLiteral("urgent"), urgent_);
    signal << kAppUri << properties;
    QDBusConnection::sessionBus().send(signal);
}

void DesktopBus::Notify(const commands::DesktopNotice& notice) {
    if (!connected_ || !notice.send) return;
    // Without a folder there is nothing to open, so the capabilities need not be asked for.
    if (notice.folder.empty()) {
        SendNotification(notice, false);
        return;
    }
    // Only a server that lists "actions" shows them; others would show the action's text as a
    // dead button or not at all.
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        kNotifications, kNotificationsPath, kNotifications, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    // The reply arrives after Notify has returned, so the lambda holds its own copy of the notice.
    // A failed query only costs the action: the notification is still sent.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QStringList> reply = *call;
                const bool actions =
                    !reply.isError() && reply.value().contains(QLatin1String("actions"));
                SendNotification(notice, actions);
                call->deleteLater();
            });
}

void DesktopBus::SendNotification(const commands::DesktopNotice& notice, bool actions) {
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath,
                                                       kNotifications, QStringLiteral("Notify"));
    QStringList actionList;
    // The list alternates key and label: the key comes back in ActionInvoked, the label is what
    // the user sees.
    if (actions) actionList << kOpenFolder << tr("Ordner öffnen");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zwingel"));
    // The server expects these arguments in exactly this order and with these types; the id must
    // be unsigned, and 0 asks for a new notification instead of replacing one.
    call << QStringLiteral("Zwingel") << uint{0}
         << (notice.warning ? QStringLiteral("dialog-warning") : QStringLiteral("zwingel"))
         << QString::fromUtf8(notice.title) << QString::fromUtf8(notice.body) << actionList << hints
         << kServerTimeout;
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(notice.folder));
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* reply) {
                const QDBusPendingReply<uint> id = *reply;
                if (!id.isError()) {
                    // Id and folder are set together, so an action opens the folder of the
                    // notification it belongs to. After an error the earlier pair stays in force.
                    notification_ = id.value();
                    folder_ = folder;
                }
                reply->deleteLater();
            });
}

void DesktopBus::ActionInvoked(uint id, const QString& action) {
    // Every program's notifications share the signal; only our own latest one is ours to answer.
    if (id == 0 || id != notification_ || action != kOpenFolder || folder_.isEmpty()) return;
    // fromLocalFile keeps characters such as '#' or '%' in a folder's name from being read as URL
    // syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
}
