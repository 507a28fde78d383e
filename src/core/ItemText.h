#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace sw {

class HistoryFile;

// The text of a history item. A short text is an ordinary QString. A long one keeps in memory
// only its head (what search, cards and summaries read) once the history file holds it, and
// reads the whole text back from that file when asked: the same text, checked against a digest
// taken when it was whole, so bytes changed behind our back are never handed out as the text.
//
// A value: copies share one record, so when a save moves a long text into the new file, every
// copy follows. Safe from any thread; toString() of a long text may read the file (about a
// millisecond for 100 KB from the page cache).
class ItemText
{
public:
    // Texts longer than this (UTF-16 units) may leave memory once stored (see docs/architecture.md
    // for the measurement behind it).
    static constexpr qsizetype LongUnits = 32 * 1024;
    // The head holds at least this many characters (grapheme clusters) and the start of the
    // next: search reads exactly so many.
    static constexpr qsizetype HeadCharacters = 20000;

    ItemText() = default;
    ItemText(const QString &text);
    ItemText(QString &&text);
    ItemText(const char16_t *text)
        : ItemText(QString::fromUtf16(text))
    {
    }
#ifndef QT_NO_CAST_FROM_ASCII
    ItemText(const char *text)
        : ItemText(QString::fromUtf8(text))
    {
    }
#endif

    // The whole text; for a long text not in memory, read from the history file.
    QString toString() const;
    operator QString() const
    {
        return toString();
    }

    // What search and cards read: the whole text when short, else its first
    // HeadCharacters characters and a little more. Never reads the file.
    const QString &head() const;
    // The whole text's length in UTF-16 units.
    qsizetype size() const;
    bool isEmpty() const
    {
        return size() == 0;
    }
    // Whether the whole text can leave memory.
    bool isLong() const
    {
        return bool(m_long);
    }
    // Whether the whole text is in memory now.
    bool isHeld() const;

    // A key equal for equal texts: the text itself when short, a length and digest otherwise.
    QString identity() const;

    // The history store's: the text's escaped bytes (between the quotes) lie at offset in file.
    // A long text then drops its whole from memory. No effect on short texts.
    void storedAt(const std::shared_ptr<const HistoryFile> &file, qint64 offset,
                  qint64 length) const;

    friend bool operator==(const ItemText &a, const ItemText &b);
    friend bool operator==(const ItemText &a, const QString &b)
    {
        return a == ItemText(b);
    }
    friend bool operator==(const QString &a, const ItemText &b)
    {
        return ItemText(a) == b;
    }
    friend bool operator==(const ItemText &a, const char16_t *b)
    {
        return a == ItemText(b);
    }
    friend size_t qHash(const ItemText &text, size_t seed);

private:
    struct Long;

    QString m_text; // the whole text, when short
    std::shared_ptr<Long> m_long;
};

size_t qHash(const ItemText &text, size_t seed = 0);

} // namespace sw
