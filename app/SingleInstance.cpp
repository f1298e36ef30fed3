#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corla {

namespace {

constexpr int kConnectTimeoutMs = 5000;
// A starting instance answers once its window is up, which a loaded machine may take a while.
constexpr int kAnswerTimeoutMs = 30000;
constexpr auto kHandOverDeadline = std::chrono::seconds(60);
constexpr int kAcceptRetryMs = 100;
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
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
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

enum class Reach
{
    Answers, // connected to an instance of this user
    Nobody, // no socket file, or nobody listens on it
    Unsure, // someone may listen but did not take the connection in time
};

Reach ConnectToInstance(QLocalSocket& socket, const QString& path)
{
    if (path.isEmpty()) {
        return Reach::Nobody;
    }
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return Reach::Nobody;
    }
    if (!IsOwnSocketFile(path)) {
        return Reach::Unsure; // never replaced, never used
    }
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        return PeerIsThisUser(socket) ? Reach::Answers : Reach::Unsure;
    }
    const QLocalSocket::LocalSocketError error = socket.error();
    return error == QLocalSocket::ConnectionRefusedError
            || error == QLocalSocket::ServerNotFoundError
        ? Reach::Nobody
        : Reach::Unsure;
}

bool Send(QLocalSocket& socket, const std::vector<CShellRequest>& requests)
{
    QByteArray message;
    for (const CShellRequest& request : requests) {
        message += FormatShellRequest(request).toUtf8() + '\0';
    }
    message += '\0';
    socket.write(message);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerTimeoutMs)) {
        answer += socket.readAll();
    }
    return answer.startsWith("ok\n");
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

CInstanceServer::CInstanceServer(Handler handler, QObject* parent, int idleTimeoutMs)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_idleTimeoutMs(idleTimeoutMs)
{
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        WatchListener();
        AcceptWaiting();
    });
}

CInstanceServer::~CInstanceServer()
{
    if (m_fd < 0) {
        return;
    }
    delete m_notifier;
    ::close(m_fd);
    // Only the file this server made: a later instance may have put its own there.
    struct stat st;
    const QByteArray name = QFile::encodeName(m_path);
    if (::lstat(name.constData(), &st) == 0 && st.st_ino == m_inode) {
        ::unlink(name.constData());
    }
}

CInstanceServer::ClaimResult CInstanceServer::ClaimOrHandOver(
    const QString& path, const std::vector<CShellRequest>& requests)
{
    if (path.isEmpty()) {
        return ClaimResult::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kHandOverDeadline;
    for (;;) {
        QLocalSocket socket;
        {
            const CClaimLock lock(path);
            const Reach reach = ConnectToInstance(socket, path);
            if (reach == Reach::Nobody) {
                return Listen(path) ? ClaimResult::Listening : ClaimResult::Failed;
            }
            if (reach == Reach::Answers && requests.empty()) {
                return ClaimResult::AnotherRuns;
            }
        }
        // Sent outside the lock: the instance may itself be starting and need it no more,
        // but other starts should not wait behind this one's answer.
        if (socket.state() == QLocalSocket::ConnectedState && Send(socket, requests)) {
            return ClaimResult::HandedOver;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr,
                "Corla: the running instance does not take files; this start opens its own "
                "window\n");
            return ClaimResult::Failed;
        }
        QThread::msleep(50);
    }
}

bool CInstanceServer::Listen(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        std::fprintf(stderr, "Corla: the socket path %s is too long\n", name.constData());
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Nobody answers: a socket file still there was left by an instance that ended.
    ::unlink(name.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat st;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::lstat(name.constData(), &st) != 0) {
        std::fprintf(
            stderr, "Corla: cannot listen at %s: %s\n", name.constData(), std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_inode = st.st_ino;
    WatchListener();
    return true;
}

void CInstanceServer::WatchListener()
{
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CInstanceServer::AcceptWaiting);
}

// Without the sanitizer's type check of calls: in the sanitizer build that check may need a
// descriptor of its own, and running out of them is the case this handles.
__attribute__((no_sanitize("vptr"))) void CInstanceServer::AcceptWaiting()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_acceptErrorReported = false;
            Adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        // Out of descriptors or memory: the connections wait in the queue; idle ones close
        // meanwhile, so the next try can take them.
        if (!m_acceptErrorReported) {
            std::fprintf(stderr, "Corla: cannot take a hand-over now (%s); trying again\n",
                std::strerror(errno));
            m_acceptErrorReported = true;
        }
        // The listener stays readable while connections wait: no watching until the retry.
        delete m_notifier;
        m_notifier = nullptr;
        m_acceptRetry.start(kAcceptRetryMs);
        return;
    }
}

void CInstanceServer::Adopt(int fd)
{
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    ++m_connections;
    connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(*socket)) {
        std::fprintf(stderr, "Corla: refused a request from another user\n");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A connection that says nothing would hold its descriptor for good.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    idle->start(m_idleTimeoutMs);
    // Requests end with a zero byte each (a path may hold any other character); an empty
    // one ends the message.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, idle] {
        *buffer += socket->readAll();
        if (buffer->size() > kMaxMessageBytes) {
            std::fprintf(stderr, "Corla: refused an oversized request\n");
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (!buffer->endsWith(QByteArray("\0\0", 2)) && *buffer != QByteArray(1, '\0')) {
            return;
        }
        idle->stop();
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
        if (m_held) {
            QLocalSocket* unanswered = socket;
            if (m_answering) {
                Answered(socket);
                unanswered = nullptr;
            }
            m_heldRequests.push_back({unanswered, std::move(requests)});
            return;
        }
        Finish(socket, std::move(requests));
    });
    // Bytes may have come with the connection already.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(socket, &QLocalSocket::readyRead, Qt::QueuedConnection);
    }
}

void CInstanceServer::Answered(QLocalSocket* socket)
{
    if (socket != nullptr) {
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
    }
}

void CInstanceServer::Finish(QLocalSocket* socket, std::vector<CShellRequest> requests)
{
    Answered(socket);
    // Carried out after the answer: an open may wait for another file's load.
    QTimer::singleShot(0, this, [this, requests = std::move(requests)] {
        for (const CShellRequest& request : requests) {
            m_handler(request);
        }
    });
}

void CInstanceServer::Hold()
{
    m_held = true;
}

void CInstanceServer::Answer()
{
    m_answering = true;
    for (CHeld& entry : m_heldRequests) {
        Answered(entry.socket.data());
        entry.socket = nullptr;
    }
}

void CInstanceServer::Release()
{
    m_held = false;
    m_answering = false;
    std::vector<CHeld> held = std::move(m_heldRequests);
    m_heldRequests.clear();
    for (CHeld& entry : held) {
        Finish(entry.socket.data(), std::move(entry.requests));
    }
}

bool InstanceRuns(const QString& path)
{
    QLocalSocket socket;
    return ConnectToInstance(socket, path) == Reach::Answers;
}

bool SendToRunningInstance(const QString& path, const std::vector<CShellRequest>& requests)
{
    QLocalSocket socket;
    return ConnectToInstance(socket, path) == Reach::Answers && Send(socket, requests);
}

} // namespace corla
