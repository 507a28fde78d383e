/*
 * Turns a snippet list into JSON and back. Both directions must agree on key names and value
 * types, since the decoder is strict: it checks the document, then each element's shape, then its
 * UUID, and gives up at the first mismatch, dropping the elements already read.
 */
#include "snippets/Snippet.h"

#include "core/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace sw {

QByteArray encodeSnippets(const QList<Snippet> &snippets)
{
    QJsonArray array;
    for (const Snippet &snippet : snippets) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), uuidString(snippet.id));
        object.insert(QStringLiteral("name"), snippet.name);
        object.insert(QStringLiteral("trigger"), snippet.trigger);
        object.insert(QStringLiteral("content"), snippet.content);
        object.insert(QStringLiteral("isEnabled"), snippet.isEnabled);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Snippet>> decodeSnippets(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty bytes are a parse error and give none, while "[]" passes and gives an empty list, so
    // callers can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Snippet> snippets;
    const QJsonArray array = document.array();
    snippets.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue trigger = object.value(QStringLiteral("trigger"));
        const QJsonValue content = object.value(QStringLiteral("content"));
        const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
        // A missing key reads as an undefined value, which fails these type checks too. Without
        // them toString() would quietly turn a wrong type into an empty string.
        if (!id.isString() || !name.isString() || !trigger.isString() || !content.isString() ||
            !enabled.isBool())
            return std::nullopt;
        const std::optional<QUuid> uuid = parseUuid(id.toString());
        if (!uuid)
            return std::nullopt;
        // Values follow the member order of Snippet; swapping two of the strings would still
        // compile.
        snippets.append(Snippet{*uuid, name.toString(), trigger.toString(), content.toString(),
                                enabled.toBool()});
    }
    return snippets;
}

} // namespace sw
