#pragma once

#include "platform/cloud/CloudError.h"
#include "platform/cloud/CouchReplies.h"

namespace sw::couch {

// How the server's answers become the record store's errors. The rule: only a definite answer
// about one document decides that document's fate (a conflict, a document the server does not
// have, one it refuses for good); everything about a whole request (no connection, a time-out,
// 408, 429, 5xx, an answer that is not the JSON CouchDB sends, one cut off at its size cap) is
// transient and keeps every record of the request pending. Safe from any thread.

// The status text while the handshake refuses the server's certificate; the log names why.
QString untrustedCertificate();
// The error of a request whose handshake broke off without a certificate refused: an outage
// as far as anyone can tell, not a certificate to check.
QString handshakeBrokeOff();

// A request that failed as a whole: no connection, or a status that is not the request's
// success. Only CouchDB's own "Database does not exist" 404 becomes ZoneNotFound.
CloudError requestError(const Reply &reply);
// An answer of the right status whose body is not what the protocol promises.
CloudError unreadableAnswer(const Reply &reply);
// A document the server answered for in a bulk request, by the row's "error".
CloudError documentError(const QString &error, const QString &reason);
// The server gave no row for a document of a bulk request that it did answer.
CloudError unanswered();
// A document that alone is larger than the server takes in one request (refused at `bytes`).
CloudError tooLarge(qint64 bytes);

} // namespace sw::couch
