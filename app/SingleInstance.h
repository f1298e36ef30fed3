#pragma once

#include "app/ShellRequest.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QLocalServer;

namespace corla {

/// Where the first Corla of a user listens for the requests of later starts: a socket in
/// $XDG_RUNTIME_DIR (or in a 0700 folder of the user's under the temporary folder), named
/// after the user id, the display and the program's folder, so that another display or
/// another copy of the program is another instance. Empty when no private folder is found.
QString InstanceSocketPath(const QString& exeFolder);

/// The listening side: requests from a peer of the same user are handed to `handler` on the
/// UI thread, after the sender has been told they arrived.
class CInstanceServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const CShellRequest&)>;

    explicit CInstanceServer(Handler handler, QObject* parent = nullptr);
    ~CInstanceServer() override;

    /// Listens at `path` unless a running instance answers there (then false); a socket file
    /// left by an instance that ended is replaced.
    bool Claim(const QString& path);

private:
    void OnNewConnection();

    Handler m_handler;
    QLocalServer* m_server = nullptr;
};

/// True when an instance answers at `path` (owned by this user).
bool InstanceRuns(const QString& path);

/// Hands `requests` to the instance at `path`; true when it took them all. Malformed requests
/// are never sent (the receiver refuses them too).
bool SendToRunningInstance(const QString& path, const std::vector<CShellRequest>& requests);

} // namespace corla
