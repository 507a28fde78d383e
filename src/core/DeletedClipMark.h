#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace sw {

// The clip the user deleted while it was still on the clipboard, kept on disk so that no start
// takes it in again from there: a crash gives the program no last turn, and the clipboard
// outlives it. Only a salted SHA-256 of the clip's identity key (ClipboardItem::identityKey) is
// kept, never the clip: it may have been deleted for what it held. One clip at most, as the
// clipboard holds one. The file ("deleted-clip" in the data folder, 0600) is written atomically
// and synced before set() returns. Main thread only.
class DeletedClipMark
{
public:
    static const QString FileName;

    // The mark of the data folder that holds historyFilePath; none for an empty path.
    explicit DeletedClipMark(const QString &historyFilePath);

    // The clip of this key, the item of this id, was deleted while on the clipboard. False,
    // logged, when the mark could not be written.
    bool set(const QString &identityKey, const QUuid &id);
    // Whether the marked clip has this key (the file is read once, at the first question).
    bool matches(const QString &identityKey);
    // The clipboard holds something else now: the mark goes.
    void clear();
    bool isSet();
    // The id of the item deleted; a crash before the history without it was saved leaves it in
    // the history, where the load must drop it. Null for a mark without one.
    QUuid deletedId();

private:
    void read();
    static QByteArray digest(const QByteArray &salt, const QString &identityKey);

    QString m_path;
    bool m_read = false;
    // Salt and digest, hex, as in the file.
    std::optional<std::pair<QByteArray, QByteArray>> m_mark;
    QUuid m_id;
};

} // namespace sw
