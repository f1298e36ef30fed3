/*
 * Lets one instance per user, display and program folder listen on a local socket, and lets later
 * starts pass it their requests. Both sides take the path from InstanceSocketPath(). A listener
 * calls Claim(), which probes for a live instance under a file lock before it listens; a sender
 * calls SendToRunningInstance(), which writes zero-terminated requests and waits for "ok". Both
 * ends compare the peer's user id with their own before data is exchanged.
 */
#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

constexpr int kTimeoutMs = 5000;
constexpr qint64 kMaxMessageBytes = 1 << 20;

// Twelve hex digits give a name part of fixed length without slashes, whatever the text; socket
// paths have a tight length limit.
QString ShortHash(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

/// A folder only this user may enter: owned by us, no rights for group and others.
bool IsPrivateFolder(const QByteArray& path)
{
    struct stat st;
    // lstat() does not follow links, so a symbolic link to a folder fails the test. Mode 0700
    // passes; 0750 fails, since 0750 & 077 is 050.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0;
}

/// The peer on the other end of `socket` runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // The descriptor is -1 when the socket is not connected, which counts as a stranger.
    const int fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == ::getuid();
}

/// The socket file is one this user made (a file of another user's is never used).
bool IsOwnSocketFile(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
        && st.st_uid == ::getuid();
}

/// Serialises "is one running? then listen" between starts at the same moment.
class CClaimLock
{
public:
    explicit CClaimLock(const QString& socketPath)
        : m_fd(::open(QFile::encodeName(socketPath + QStringLiteral(".lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // Waits until another start releases the lock. Closing the descriptor releases it, also
        // when the process dies. The lock file itself stays: were it deleted, two starts could
        // hold locks on different files of the same name.
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_EX);
        }
    }
    ~CClaimLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CClaimLock(const CClaimLock&) = delete;
    CClaimLock& operator=(const CClaimLock&) = delete;

private:
    int m_fd;
};

bool ConnectToInstance(QLocalSocket& socket, const QString& path)
{
    // The file's owner is checked before connecting and the peer's user after it, because the file
    // alone does not tell which process listens.
    if (path.isEmpty() || !IsOwnSocketFile(path)) {
        return false;
    }
    socket.connectToServer(path);
    return socket.waitForConnected(kTimeoutMs) && PeerIsThisUser(socket);
}

} // namespace

QString InstanceSocketPath(const QString& exeFolder)
{
    const QString uid = QString::number(::getuid());
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !IsPrivateFolder(folder)) {
        folder = QFile::encodeName(QDir::tempPath()) + "/corla-" + uid.toLatin1();
        ::mkdir(folder.constData(), 0700);
        // The result of mkdir() does not matter: it fails when an earlier start made the folder,
        // and this test decides in either case.
        if (!IsPrivateFolder(folder)) {
            std::fprintf(stderr,
                "Corla: %s is not a private folder; files are not handed to a "
                "running instance\n",
                folder.constData());
            return {};
        }
    }
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    // cleanPath() makes "/opt/corla/" and "/opt/corla" name the same instance.
    return QFile::decodeName(folder) + QStringLiteral("/corla-") + uid + QStringLiteral("-")
        + ShortHash(display) + QStringLiteral("-") + ShortHash(QDir::cleanPath(exeFolder));
}

CInstanceServer::CInstanceServer(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{ }

CInstanceServer::~CInstanceServer() = default;

bool CInstanceServer::Claim(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    // Held until the function returns, so the probe, the removal of an old socket file and
    // listen() form one step for other starts using this lock.
    const CClaimLock lock(path);
    if (InstanceRuns(path)) {
        return false;
    }
    // Nobody answers: a socket file still there was left by an instance that ended.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket file with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        std::fprintf(stderr, "Corla: cannot listen at %s: %s\n", qPrintable(path),
            qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceServer::OnNewConnection);
    return true;
}

void CInstanceServer::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            std::fprintf(stderr, "Corla: refused a request from another user\n");
            socket->abort();
            continue;
        }
        // Requests end with a zero byte each (a path may hold any other character); an empty
        // one ends the message.
        auto buffer = std::make_shared<QByteArray>();
        // A message may arrive in pieces. The buffer is shared with the lambda and lives as long
        // as the connection does.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > kMaxMessageBytes) {
                std::fprintf(stderr, "Corla: refused an oversized request\n");
                socket->abort();
                return;
            }
            // Two requests arrive as A 0 B 0 0, so two zero bytes mark the end; a lone zero byte
            // is a message without requests. Anything else waits for more data.
            if (!buffer->endsWith(QByteArray("\0\0", 2)) && *buffer != QByteArray(1, '\0')) {
                return;
            }
            std::vector<CShellRequest> requests;
            for (const QByteArray& part : buffer->split('\0')) {
                if (part.isEmpty()) {
                    continue;
                }
                const QString text = QString::fromUtf8(part);
                if (const std::optional<CShellRequest> request = ParseShellRequest(text)) {
                    requests.push_back(*request);
                } else {
                    std::fprintf(stderr, "Corla: refused the request %s\n", qPrintable(text));
                }
            }
            buffer->clear();
            socket->write("ok\n");
            socket->flush();
            // Closes only after the pending answer is written; the disconnected signal then
            // deletes the socket.
            socket->disconnectFromServer();
            // Carried out after the answer: an open may wait for another file's load.
            QTimer::singleShot(0, this, [this, requests] {
                for (const CShellRequest& request : requests) {
                    m_handler(request);
                }
            });
        });
    }
}

// Connects and leaves without sending anything; the server side just drops such a connection.
bool InstanceRuns(const QString& path)
{
    QLocalSocket socket;
    return ConnectToInstance(socket, path);
}

bool SendToRunningInstance(const QString& path, const std::vector<CShellRequest>& requests)
{
    QLocalSocket socket;
    if (!ConnectToInstance(socket, path)) {
        return false;
    }
    QByteArray message;
    for (const CShellRequest& request : requests) {
        message += FormatShellRequest(request).toUtf8() + '\0';
    }
    // The extra zero byte tells the receiver that no more requests follow.
    message += '\0';
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs)) {
        return false;
    }
    QByteArray answer;
    // Blocking waits work without an event loop. Each one lasts up to 5 seconds, and the loop ends
    // early if the peer closes the connection.
    while (!answer.contains('\n') && socket.waitForReadyRead(kTimeoutMs)) {
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
}

} // namespace corla
