#pragma once

#include "platform/cloud/CloudRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw::couch {

// What came back for one request: the status, the network error, and the body as received,
// cut off (and the transfer aborted) when it grew over the request's cap.
struct Reply
{
    int status = 0;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QByteArray body;
    // The Retry-After header in seconds, when the server sent one.
    std::optional<int> retryAfterSeconds;
    // Non-zero when the body grew over this many bytes and the transfer was aborted.
    qint64 overCap = 0;
    // The size of the request's body, for a refusal that names it.
    qint64 sentBytes = 0;
    // Why a secure connection was not made, in a few words ("not trusted", "wrong name",
    // "expired", or HandshakeBrokeOff); empty when it was, or when none was asked for.
    QString tlsProblem;
};

// The handshake ended without a certificate refused: the server closed the connection (a
// front end restarting, a proxy overloaded) or spoke no TLS. Nothing is known of its
// certificate.
inline const QString HandshakeBrokeOff = QStringLiteral("closed during the handshake");
// Whether the handshake refused the server's certificate.
inline bool isCertificateProblem(const Reply &reply)
{
    return !reply.tlsProblem.isEmpty() && reply.tlsProblem != HandshakeBrokeOff;
}

// Live documents by name (stubs for their attachments).
using Documents = QHash<QString, QJsonObject>;

// One page of the _changes feed, cut at the number of changes asked for: a server that sends
// more is read only up to there, and the token is that of the last change kept, so the next
// page starts right after it and nothing is skipped.
struct ChangesPage
{
    QList<CloudRecord> records;
    QStringList deletedNames;
    QString token;
    bool moreComing = false;
    // Changes past the limit that were left for the next pages.
    qsizetype cutOff = 0;
    // Entries without a usable name or document, skipped.
    qsizetype unreadable = 0;
    // The size of the answer it was read from.
    qint64 bytes = 0;
};

// One row of a _bulk_docs answer.
struct BulkRow
{
    bool ok = false;
    QString rev;
    QString error;
    QString reason;
};

// The readers take a body the server promised to be JSON of a known shape, and answer nothing
// when it is not (not JSON, or another shape): never a half-read success. Safe from any
// thread; they run on workers.
std::optional<ChangesPage> readChanges(const QByteArray &body, int limit);
// The _all_docs answer to a lookup by keys: the documents that exist and are not deleted.
std::optional<Documents> readDocuments(const QByteArray &body);
// The _bulk_docs answer: rows by document name.
std::optional<QHash<QString, BulkRow>> readBulkRows(const QByteArray &body);
// The _session answer: whether a user is signed in.
std::optional<bool> readSession(const QByteArray &body);
// The long-poll answer: whether anything changed.
std::optional<bool> readWokenPoll(const QByteArray &body);

} // namespace sw::couch
