/*
 * Turns the JSON bodies of CouchDB's answers into typed results. Each reader first checks the
 * outer shape through the shared parse helpers and gives nothing when it is wrong, so callers can
 * tell a bad answer from an empty one. Inside a good answer the strictness differs: a changes page
 * counts and skips single bad entries, while a bad row makes a document lookup or a bulk answer
 * fail as a whole. The readers keep no state between calls.
 */
#include "platform/cloud/CouchReplies.h"

#include "platform/cloud/CouchDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace sw::couch {

namespace {

std::optional<QJsonDocument> parse(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    const auto document = parse(body);
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

// A sequence may be a string or a number. Numbers go through qint64 because formatting the double
// directly would turn 1234567 into "1.23457e+06", which is no longer the same token. Other kinds
// give an empty text, which readChanges refuses.
QString tokenText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

} // namespace

// The limit has to be at least 1: with 0, a page that has results keeps no last change to take a
// token from, and the whole answer is refused.
std::optional<ChangesPage> readChanges(const QByteArray &body, int limit)
{
    const auto answer = parseObject(body);
    if (!answer || !answer->value(QStringLiteral("results")).isArray())
        return std::nullopt;
    const QJsonArray results = answer->value(QStringLiteral("results")).toArray();
    ChangesPage page;
    // With a limit of 2 and 5 results, 2 are kept and cutOff is 3.
    const qsizetype kept = std::min<qsizetype>(results.size(), limit);
    page.cutOff = results.size() - kept;
    for (qsizetype i = 0; i < kept; ++i) {
        const QJsonObject result = results.at(i).toObject();
        const QString id = result.value(QStringLiteral("id")).toString();
        // An entry that is not an object ends up here too, since toObject() then gives an empty
        // one without an id.
        if (id.isEmpty()) {
            ++page.unreadable;
            continue;
        }
        // Names with a leading underscore, such as "_design/..." documents, are the database's own
        // and not records, so they are passed over without counting as unreadable.
        if (id.startsWith(QLatin1Char('_')))
            continue;
        // Tested before the document is looked at, so a deletion needs nothing but its id; the
        // other way round, one that came without a document would count as unreadable.
        if (result.value(QStringLiteral("deleted")).toBool()) {
            page.deletedNames.append(id);
            continue;
        }
        const QJsonObject document = result.value(QStringLiteral("doc")).toObject();
        // A missing document reads as an empty object whose "_id" is "", so this one test catches
        // both a missing document and one that belongs to another name.
        if (document.value(QStringLiteral("_id")).toString() != id) {
            ++page.unreadable;
            continue;
        }
        page.records.append(CouchDatabase::recordFromDocument(document));
    }
    // Cut short, the page ends at the last change kept; a change without its own token
    // cannot end a page.
    page.token = page.cutOff > 0
                     ? tokenText(results.at(kept - 1).toObject().value(QStringLiteral("seq")))
                     : tokenText(answer->value(QStringLiteral("last_seq")));
    // Without a token the next fetch would not know where to go on, so the page is refused even if
    // its records were read.
    if (page.token.isEmpty())
        return std::nullopt;
    // Servers that do not count what is left ("pending") have more when the page is full.
    const QJsonValue pending = answer->value(QStringLiteral("pending"));
    // For a limit of 100 and exactly 100 results, "pending": 0 means done, while no "pending" at
    // all means one more fetch, which may come back empty.
    page.moreComing =
        page.cutOff > 0 || (pending.isDouble() ? pending.toDouble() > 0 : results.size() >= limit);
    return page;
}

std::optional<Documents> readDocuments(const QByteArray &body)
{
    const auto answer = parseObject(body);
    if (!answer || !answer->value(QStringLiteral("rows")).isArray())
        return std::nullopt;
    Documents found;
    for (const QJsonValue &row : answer->value(QStringLiteral("rows")).toArray()) {
        if (!row.isObject())
            return std::nullopt;
        // Missing and deleted documents come as errors or without a document.
        const QJsonObject doc = row.toObject().value(QStringLiteral("doc")).toObject();
        const QString id = doc.value(QStringLiteral("_id")).toString();
        // Stored under the document's own "_id", not the row's key. A name that was asked for and
        // is absent from the result therefore has no live document.
        if (!id.isEmpty() && !doc.value(QStringLiteral("_deleted")).toBool())
            found.insert(id, doc);
    }
    return found;
}

std::optional<QHash<QString, BulkRow>> readBulkRows(const QByteArray &body)
{
    const auto answer = parse(body);
    if (!answer || !answer->isArray())
        return std::nullopt;
    QHash<QString, BulkRow> rows;
    for (const QJsonValue &entry : answer->array()) {
        const QJsonObject object = entry.toObject();
        const QString id = object.value(QStringLiteral("id")).toString();
        BulkRow row;
        // A missing "ok" reads as false, so error rows need no flag of their own. A row with "ok":
        // true but no "rev" makes the whole answer unreadable.
        row.ok = object.value(QStringLiteral("ok")).toBool();
        row.rev = object.value(QStringLiteral("rev")).toString();
        row.error = object.value(QStringLiteral("error")).toString();
        row.reason = object.value(QStringLiteral("reason")).toString();
        // A row that is neither a success with its revision nor an error says nothing.
        if (id.isEmpty() || (row.ok ? row.rev.isEmpty() : row.error.isEmpty()))
            return std::nullopt;
        // Should a name come twice, the later row replaces the earlier one.
        rows.insert(id, row);
    }
    return rows;
}

std::optional<bool> readSession(const QByteArray &body)
{
    const auto answer = parseObject(body);
    if (!answer || !answer->value(QStringLiteral("userCtx")).isObject())
        return std::nullopt;
    const QJsonValue name =
        answer->value(QStringLiteral("userCtx")).toObject().value(QStringLiteral("name"));
    if (name.isString() && !name.toString().isEmpty())
        return true;
    // CouchDB gives a null name to an anonymous session. An empty string or a value of another
    // type is neither answer and falls through to nothing.
    if (name.isNull() || name.isUndefined())
        return false;
    return std::nullopt;
}

std::optional<bool> readWokenPoll(const QByteArray &body)
{
    const auto answer = parseObject(body);
    if (!answer || !answer->value(QStringLiteral("results")).isArray())
        return std::nullopt;
    // Only the presence of entries counts, so a deletion or a design document wakes the caller as
    // well.
    return !answer->value(QStringLiteral("results")).toArray().isEmpty();
}

} // namespace sw::couch
