// What the window tells the desktop over the session bus: the launcher entry's progress and
// attention flag (the com.canonical.Unity.LauncherEntry signal, which KDE Plasma's task manager
// and the common docks read for the desktop entry zwingel.desktop), and the notification at the
// end of a long batch (org.freedesktop.Notifications). Without a session bus nothing is sent and
// nothing fails. Every call is asynchronous: a slow or missing notification server never holds
// the window.
#pragma once

#include <QObject>
#include <QString>

#include "commands/desktop_notice.hpp"

class DesktopBus : public QObject {
    Q_OBJECT

  public:
    explicit DesktopBus(QObject* parent = nullptr);

    // The launcher entry's progress; sent only when it changes, so a caller may pass the same
    // value as often as it likes.
    void SetProgress(const commands::TaskbarProgress& progress);
    // The launcher entry asks for attention until the user looks at the window again.
    void SetUrgent(bool urgent);

    // Shows `notice` as a desktop notification, with an action that opens notice.folder when the
    // server lists "actions" among its capabilities and the folder is known. Does nothing unless
    // notice.send.
    void Notify(const commands::DesktopNotice& notice);

  private slots:
    void ActionInvoked(uint id, const QString& action);

  private:
    void SendLauncherEntry();
    void SendNotification(const commands::DesktopNotice& notice, bool actions);

    bool connected_ = false;
    bool sentOnce_ = false;
    commands::TaskbarProgress progress_;
    bool urgent_ = false;
    uint notification_ = 0;  // the id of our latest notification; 0 before the server answers
    QString folder_;         // what its "open folder" action opens
};
