#pragma once

#include "app/ShellRequest.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QSocketNotifier;

namespace corla {

/// Where the first Corla of a user listens for the requests of later starts: a socket in
/// $XDG_RUNTIME_DIR (or in a 0700 folder of the user's under the temporary folder), named
/// after the user id, the display and the program's folder, so that another display or
/// another copy of the program is another instance. Empty when no private folder is found.
QString InstanceSocketPath(const QString& exeFolder);

/// The listening side: requests from a peer of the same user are handed to `handler` on the
/// UI thread, after the sender has been told they arrived. A connection that sends no whole
/// request within `idleTimeoutMs` is closed; when accepting fails (no descriptor left, say)
/// the waiting connections are taken again a moment later.
class CInstanceServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const CShellRequest&)>;

    explicit CInstanceServer(Handler handler, QObject* parent = nullptr, int idleTimeoutMs = 5000);
    ~CInstanceServer() override;

    enum class ClaimResult
    {
        Listening, // this start is the instance now
        HandedOver, // the running instance took the requests
        AnotherRuns, // an instance runs and there were no requests to give it
        Failed, // no private folder, or the socket could not be made: nobody listens
    };
    /// Looks for an instance at `path` and, when none answers, listens there, under a lock
    /// held from the look through listen, so that starts at the same moment settle on one
    /// listener. An instance that answers gets `requests`; a hand-over that fails (the
    /// instance ended meanwhile, or is slow to answer) is tried again, and this start becomes
    /// the instance when nobody answers any more.
    ClaimResult ClaimOrHandOver(const QString& path, const std::vector<CShellRequest>& requests);
    /// ClaimOrHandOver without requests; true when listening.
    bool Claim(const QString& path) { return ClaimOrHandOver(path, {}) == ClaimResult::Listening; }

    /// While held, requests that arrive wait unanswered (their senders wait too) until
    /// Release, which answers and carries them out in the order they came.
    void Hold();
    /// Still held, but the senders are answered now and as their requests come: for the time
    /// the instance is sure to run but is not ready (a question at start that may stay open
    /// longer than a sender waits).
    void Answer();
    void Release();
    /// Requests taken and not yet carried out.
    bool HasHeldRequests() const { return !m_heldRequests.empty(); }

    /// The connections open now, for tests.
    int ConnectionCount() const { return m_connections; }

private:
    bool Listen(const QString& path);
    void WatchListener();
    void AcceptWaiting();
    void Adopt(int fd);
    void Answered(QLocalSocket* socket);
    void Finish(QLocalSocket* socket, std::vector<CShellRequest> requests);

    Handler m_handler;
    int m_idleTimeoutMs;
    int m_fd = -1;
    QString m_path;
    unsigned long m_inode = 0; // of the socket file this server made
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_acceptRetry;
    bool m_acceptErrorReported = false;
    int m_connections = 0;
    bool m_held = false;
    bool m_answering = false;
    struct CHeld
    {
        QPointer<QLocalSocket> socket; // gone when the sender gave up
        std::vector<CShellRequest> requests;
    };
    std::vector<CHeld> m_heldRequests;
};

/// True when an instance answers at `path` (owned by this user).
bool InstanceRuns(const QString& path);

/// Hands `requests` to the instance at `path`; true when it took them all. Malformed requests
/// are never sent (the receiver refuses them too).
bool SendToRunningInstance(const QString& path, const std::vector<CShellRequest>& requests);

} // namespace corla
