#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace sw::test {

// A CouchDB-speaking server for the sync tests: the pinned pouchdb-server that
// scripts/install-deps.sh installs into tests/sync-server, run by Node in memory on a free
// loopback port, in a private working folder (it writes its config and log there), with one
// administrator account (Username / Password). Started by start(), stopped by stop() or the
// destructor. Blocks while it starts (up to about 30 s); main thread only.
class SyncTestServer
{
public:
    static inline const QString Username = QStringLiteral("alice");
    static inline const QString Password = QStringLiteral("s3cret-pw");

    SyncTestServer() = default;
    ~SyncTestServer();
    SyncTestServer(const SyncTestServer &) = delete;
    SyncTestServer &operator=(const SyncTestServer &) = delete;

    // Starts the server and waits until it answers with the account in place. False when Node
    // or the installed server is missing or it never answered; error() says why and how to fix
    // it.
    bool start();
    void stop();
    QUrl url() const;
    QString error() const { return m_error; }
    // A GET as the administrator (blocking, 5 s at most): the answer's body, or nothing.
    QByteArray get(const QString &path) const;
    // Deletes a database as the administrator; whether the server said it did.
    bool deleteDatabase(const QString &name) const;
    // Stops the server and starts it again, empty, on the same port.
    bool restartEmpty();
    // A dump of a database as people back one up: its documents with their revisions and
    // attachments, and its marker (a local document); empty when it could not be read.
    QByteArray backupDatabase(const QString &name) const;
    // Puts the database back as the dump has it: deleted, made again, the marker put back
    // and the documents replayed with their revisions (new_edits: false), so it numbers its
    // changes anew from 1. Whether the server took all of it.
    bool restoreDatabase(const QString &name, const QByteArray &backup) const;

private:
    bool startOnce(int port);
    bool waitUntilAnswering(int timeoutMs);
    bool createAdministrator();

    std::unique_ptr<QTemporaryDir> m_workDir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace sw::test
