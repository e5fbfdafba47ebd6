#include "ui/SingleInstance.hpp"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

constexpr int kConnectMs = 1000;
// The window answers once the files are in its queue; it may be busy between two blocks.
constexpr int kAnswerMs = 10000;
constexpr char kTaken = '1';
// Of the session key's hash in the socket's name: short enough for the socket path's limit, long
// enough that two sessions never meet.
constexpr int kKeyDigits = 16;

// A word is a URL when it starts with a scheme and ":/"; anything else is a path, made absolute
// against this launch's folder, which the window does not know.
QString Absolute(const QString& word) {
    static const QRegularExpression kUrl(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/"));
    return kUrl.match(word).hasMatch() ? word : QFileInfo(word).absoluteFilePath();
}

// The desktop session a launch belongs to: the displays it shows its window on (Wayland's and
// X's, as the environment names them) and the login session. Launches of one user on two
// displays, or in two sessions, get two windows.
QByteArray SessionKey() {
    QByteArray key;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_ID"})
        key += QByteArray(name) + '=' + qgetenv(name) + '\n';
    return key;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {}

QString SingleInstance::ServerName() {
    // The runtime folder is the user's own (mode 0700), so is the socket in it. Without
    // XDG_RUNTIME_DIR, Qt makes one of the user's in the temporary folder and checks that it is
    // private; the session's part of the name keeps its sessions apart there too. No folder (one
    // that is not private): no name, and every launch works alone rather than through a socket
    // that others could reach.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    const QByteArray session =
        QCryptographicHash::hash(SessionKey(), QCryptographicHash::Sha256).toHex().left(kKeyDigits);
    return QDir(folder).filePath(QStringLiteral("zwingel-%1.socket").arg(QLatin1String(session)));
}

bool SingleInstance::HandOver(const QStringList& files, Job job, const QStringList& options) {
    const QString name = ServerName();
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectMs)) return false;
    QStringList absolute;
    for (const QString& word : files) absolute << Absolute(word);
    socket.write(Message(absolute, job, options));
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerMs)) return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

QByteArray SingleInstance::Message(const QStringList& files, Job job, const QStringList& options) {
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << static_cast<quint8>(job) << files << options;
    return message;
}

bool SingleInstance::Listen(Receiver receiver) {
    receiver_ = std::move(receiver);
    const QString name = ServerName();
    if (name.isEmpty()) return false;
    // Only the user can reach the socket; a stale one left by a crashed window goes first (no
    // window answered on it, or we would not be here).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    return true;
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* stream = new QDataStream(socket);
        connect(socket, &QObject::destroyed, [stream] { delete stream; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, stream] {
            stream->startTransaction();
            quint8 job = 0;
            QStringList files;
            QStringList options;
            *stream >> job >> files;
            // An older launch's message ends here. The launch writes its message at once, so
            // nothing more waiting means there is no more; should the choices still be on their
            // way, the files go with the window's own choices, which loses nothing.
            if (stream->status() == QDataStream::Ok && !stream->atEnd()) *stream >> options;
            if (!stream->commitTransaction()) return;  // the rest is still on its way
            receiver_(files, job == static_cast<quint8>(Job::kTest) ? Job::kTest : Job::kAsNamed,
                      options);
            socket->putChar(kTaken);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
