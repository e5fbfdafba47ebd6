// One window per user and desktop session: a launch first offers its files to a window that is
// already open in the same session (through a local socket in the user's private runtime folder,
// so that users never meet, named after the session's displays and login session, so that one
// user's sessions never meet either), and only when there is none opens its own window and
// listens for the launches after it.
#pragma once

#include <functional>

#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // What the window is to do with handed-over files.
    enum class Job : quint8 {
        kAsNamed,  // compress, or decompress a .gz
        kTest,     // check each one
    };
    // `options`: the launch's choice words (--fast, --best, --trash, --background), which hold for
    // its files; empty from a launch of an older Zwingel.
    using Receiver =
        std::function<void(const QStringList& files, Job job, const QStringList& options)>;

    explicit SingleInstance(QObject* parent = nullptr);

    // Hands `files` (paths made absolute here, where they were named; URLs as they are) to the
    // window already open; true once it has taken them. False when no window answers.
    static bool HandOver(const QStringList& files, Job job, const QStringList& options = {});

    // The message a launch sends: the job (one byte), the files, then the choice words. A window
    // of an older Zwingel reads the job and the files and leaves the rest; a message of an older
    // launch ends after the files, and counts as one without choices.
    static QByteArray Message(const QStringList& files, Job job, const QStringList& options);

    // Listens for later launches and gives each one's files to `receiver`. False when the socket
    // cannot be made; the window then works alone.
    bool Listen(Receiver receiver);

  private:
    static QString ServerName();
    void Accept();

    QLocalServer* server_;
    Receiver receiver_;
};
