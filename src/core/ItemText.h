#pragma once

#include "core/WholeText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace sw {

class HistoryFile;
class LongTextFile;
struct TextSpelling;

// The text of a history item. A short text is an ordinary QString. A long one keeps in memory
// at most its head (what search, cards and summaries read) once the store of long texts
// (LongTextFile) holds it, and reads the whole text back from there when asked, checked against
// a digest taken when it was whole. A text loaded from the history file leaves even its head
// there until something reads it. That store is the history store's own, so nothing another
// program does to history.json can cut a text.
//
// A value: copies share one record, so a text leaves memory once for all its copies, and its
// bytes on disk go with the last copy. Safe from any thread; whole() of a long text may read
// the file (about a millisecond for 100 KB from the page cache).
class ItemText
{
public:
    // Texts longer than this (UTF-16 units) may leave memory once stored, and so may shorter ones
    // whose UTF-8 takes more than as many bytes (see docs/architecture.md for the measurement
    // behind it).
    static constexpr qsizetype LongUnits = 20 * 1024;
    // The head holds at least this many characters (grapheme clusters) and the start of the
    // next: search reads exactly so many.
    static constexpr qsizetype HeadCharacters = 20000;

    ItemText() = default;
    ItemText(const QString &text);
    ItemText(QString &&text);
    // The same as ItemText(text) for a text known to hold no lone surrogate (such as one the
    // history reader decoded from no \u escape of a surrogate), which spares checking it.
    static ItemText fromValidUtf16(QString &&text);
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

    // The whole text; for a long text not in memory, read back from the store, where it may
    // fail (then logged, and counted by failedReads()). No conversion to QString: what hands a
    // text on (a paste, a drag, an export, sync) looks at the result, and what only shows or
    // finds a text reads head().
    WholeText whole() const;

    // What search and cards read: the whole text when short, else its first
    // HeadCharacters characters and a little more. The first call may read the file (a few tens
    // of microseconds); the head then stays in memory. Empty only when the disk fails to give it.
    const QString &head() const;
    // Whether head() answers without reading the file.
    bool isHeadInMemory() const;

    // A form of a long text's head that a reader makes once and keeps instead of the head (the
    // search's lower-cased form, at most about half a UTF-16 head): `make` is given the head, read
    // from the file for this call alone when it is not in memory, so that reading every head of a
    // large history keeps only their forms. Kept for the first maker that asks (a later one
    // gets its form made afresh each time). Null for a short text (make(head()) is as quick),
    // and when the head cannot be read (asked again next time). With keep false, a form not
    // kept yet is made for this call alone and not kept: a reader in a hurry takes no new memory.
    using HeadForm = QByteArray (*)(QStringView head);
    QByteArray headForm(HeadForm make, bool keep = true) const;
    // Whether a long text's head, lower-cased, may hold `run`, told from the stored bytes without
    // decoding them. The run's UTF-8 holds only characters that are their own lower case and
    // stand in the stored bytes as themselves: ASCII that no short escape stands for
    // (jsonstring::hasNoShortEscape), and characters outside ASCII. `mates` is the run with each
    // character replaced by the one other character of as many bytes that lower-cases to it (a
    // letter's upper case), or by itself: the bytes are searched for the run with each byte as
    // in either. `others` are the UTF-8 bytes of every other character whose lower case holds
    // some of the run; stored bytes that hold one leave it unsure. False only when sure: true
    // when unsure (a \u escape, a read that fails), when the head, its form or the whole is in
    // memory (reading them costs less), and for a short text. Assumes the stored bytes are the
    // text's: a record changed under us is found by the digest only when the head is next read.
    bool headMayHold(QByteArrayView run, QByteArrayView mates,
                     const QList<QByteArray> &others) const;
    // A long text's stored bytes (as between a JSON string's quotes, from its start, as many as
    // headMayHold() reads: at least the head) handed to `read` without decoding them, with
    // whether they may hold a \u escape; with unicodeEscapes false, only when they hold none.
    // `read` answers Unsure, Answered,
    // or AnsweredIfTheText when its answer holds only if the bytes are the text's (a query found
    // in them), which is then checked as a read of the head checks it, by decoding them, keeping
    // nothing. True when answered; false when unsure, when the check fails, and when no bytes
    // are given: as headMayHold() is unsure (a short text, one whose head, form or whole is in
    // memory, a failed read).
    enum class StoredAnswer : quint8 { Unsure, Answered, AnsweredIfTheText };
    using StoredBytesReader = std::function<StoredAnswer(QByteArrayView bytes, bool unicodeEscape)>;
    bool readStoredHead(bool unicodeEscapes, const StoredBytesReader &read) const;
    // Whether headForm(make) answers without reading the file: true for a short text.
    bool isHeadFormInMemory(HeadForm make) const;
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

    // How many characters (grapheme clusters) the whole text has, counted once: a long text
    // counts them before it leaves memory, or, when loaded from a file, reads itself back the
    // first time it is asked (of the head alone while the whole cannot be read).
    qsizetype characterCount() const;
    // The same for any text: exactly what QTextBoundaryFinder counts, faster for mostly Latin
    // text.
    static qsizetype characterCount(QStringView text);
    // The length in units of the first `count` characters of text (the whole when it has fewer),
    // by the same boundaries.
    static qsizetype characterPrefixLength(QStringView text, qsizetype count);

    // A key equal for equal texts: the text itself when short, a length and digest otherwise.
    QString identity() const;

    // The history store's: a long text still whole in memory moves into file, and drops its
    // whole once file holds it: the record file already has of this text (by its length and
    // digests), else a new one of escaped, when given the text's bytes as between a JSON
    // string's quotes (read from the history file), else of the text encoded. `at`, when given,
    // is where escaped lies in `in`, the history file it was read from: while the history
    // writer holds that file, a record that does not give the text back is read from there
    // (checked alike) and stored anew. No effect on short texts or texts already on disk; a
    // text file cannot take stays whole in memory.
    // writersSpelling: escaped is exactly what JsonWriter writes for the text, so file notes it
    // (LongTextFile::noteSpelling) and a later load finds the text by it (fromKnownSpelling());
    // a text encoded here is always so. A text already on disk in file gets where it was read.
    void keepIn(const std::shared_ptr<LongTextFile> &file, QByteArrayView escaped = {},
                const std::shared_ptr<const HistoryFile> &in = {}, qint64 at = -1,
                bool writersSpelling = false) const;
    // The long text file holds and knows by these bytes (as between a JSON string's quotes,
    // spelt as JsonWriter writes it), on disk, without decoding them: the load of a history
    // whose texts the store holds decodes none of them. Nothing when file knows no text by them.
    static std::optional<ItemText> fromKnownSpelling(const std::shared_ptr<LongTextFile> &file,
                                                     QByteArrayView escaped);
    // The spelling of those bytes, by which file knows a text.
    static TextSpelling spellingOf(QByteArrayView escaped);

    // The key of every digest in this process. The store of long texts keeps one, so that a
    // text it holds is found by its digest at the next start: useDigestKey() takes it up when
    // no text was digested yet with another (answers whether the digests are now under key);
    // digestKey() is the key in use; digestCheck() a value by which a store tells whether this
    // build's hash gives the digests it stored under that key.
    static bool useDigestKey(quint64 key);
    static quint64 digestKey();
    static quint64 digestCheck(quint64 key);

    // The history store's: the item holding this long text, as its element with the text left
    // out (asked for only when needed, see LongTextFile::noteItem), is kept beside the text in
    // the store, whose index then names it as in the history being saved.
    void noteItem(const std::function<QByteArray()> &element, bool changed) const;
    // The text of a record of file, when its bytes give it whole (length and digest), on disk
    // there and using that record; nothing otherwise.
    static std::optional<ItemText> fromRecord(const std::shared_ptr<LongTextFile> &file,
                                              qint64 record);
    // Whether a long text on disk still reads back whole from its record, told without
    // decoding it when the record's spelling is known. A record that does not is no longer
    // found, and the text is stored anew from the history file it was loaded from while the
    // history writer holds that file; false when it could not be.
    bool checkStored() const;

    // How many long texts this thread could not read back whole from the store (a
    // failing disk, the store cut by someone): whole() then fails. The history
    // writer compares it around each item, so that it never writes a text shorter than it is.
    static quint64 failedReads();
    // Gives a long text its whole back (from the history file) when it is exactly this text
    // (length and digest); the next write moves it into the store again.
    bool restoreWhole(const QString &text) const;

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

    ItemText(QString &&text, bool validUtf16);

    QString m_text; // the whole text, when short
    std::shared_ptr<Long> m_long;
};

size_t qHash(const ItemText &text, size_t seed = 0);

} // namespace sw
