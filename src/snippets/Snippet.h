#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// A text that replaces a typed trigger in any application.
struct Snippet
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString trigger;
    QString content;
    bool isEnabled = true;

    friend bool operator==(const Snippet &, const Snippet &) = default;
};

// The stored form: a compact UTF-8 JSON array of objects with the keys "id" (upper-case UUID),
// "name", "trigger", "content" and "isEnabled". Other keys are ignored when reading.
QByteArray encodeSnippets(const QList<Snippet> &snippets);
// None when the bytes are not such an array or any element lacks a key, has a key of the wrong
// type or a malformed UUID: one bad element fails the whole list.
std::optional<QList<Snippet>> decodeSnippets(const QByteArray &bytes);

} // namespace sw
