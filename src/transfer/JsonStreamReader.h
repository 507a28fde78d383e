#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace sw {

class ImportBudget;

// A pull reader of one JSON document (RFC 8259) from a file or from memory, holding only a
// small window of it: a document of any size is walked value by value, a long string is
// handed out in pieces as it is read, and a value can be taken as its exact bytes (to hand to
// another reader) with a cap on its size. Every byte it moves past is checked; the first fault
// (bad syntax, nesting over the cap, a value over its cap, a read error, a cancelled budget)
// stops the reader for good and every call after it fails. Strings are checked for JSON
// escapes, not for UTF-8: readers of the captured bytes check that. Not thread-safe; one
// reader per thread.
class JsonStreamReader
{
public:
    // Reads the open file descriptor from its current position; it is not closed here.
    explicit JsonStreamReader(int fd, const ImportBudget *cancel = nullptr);
    explicit JsonStreamReader(QByteArrayView bytes, const ImportBudget *cancel = nullptr);

    // The first byte of the next value ('{', '[', '"', 't', 'f', 'n', '-' or a digit) after
    // white space, or 0 at the end or after a fault.
    char peekValue();

    bool beginObject();
    // The next key of the open object (its text unescaped, at most maxKeyBytes): true and the
    // reader stands before the value; false at the closing brace (consumed) or on a fault.
    bool nextKey(QByteArray &key, qsizetype maxKeyBytes = 256);
    bool beginArray();
    // True when another element follows; false at the closing bracket (consumed) or a fault.
    bool nextElement();

    // A string value, unescaped, handed to `piece` in parts as it is read; `piece` may refuse
    // (return false) to stop with a fault.
    using Piece = std::function<bool(QByteArrayView)>;
    bool readString(const Piece &piece);
    bool readString(QByteArray &out, qsizetype maxBytes);
    // A number's text, as written.
    bool readNumber(QByteArray &out);
    // Any value, checked and dropped; nesting beyond maxDepth more levels is a fault.
    bool skipValue(int maxDepth);
    // Any value, checked, with its exact bytes appended to out (at most maxBytes of them).
    bool captureValue(QByteArray &out, qsizetype maxBytes, int maxDepth);
    // True when only white space is left (the document is complete).
    bool atEnd();
    // Steps over a UTF-8 byte order mark at the very start, if there is one.
    void skipByteOrderMark();
    // True when the fault was a captured value over its cap (rather than bad data).
    bool overCap() const { return m_overCap; }

    bool failed() const { return m_failed; }
    // Bytes moved past so far.
    qint64 position() const { return m_consumed + m_pos; }

private:
    int peek();
    int get();
    bool fill();
    void skipSpace();
    bool expect(char c);
    bool fail();
    bool separatorOrEnd(char close);
    bool literal(const char *word);
    bool number(QByteArray *out);
    bool string(const Piece *piece);
    bool stringInto(QByteArray &out, qsizetype maxBytes);
    bool value(int depth, int maxDepth);
    // Appends the bytes consumed since the capture mark to the capture (before a refill or at
    // the end of the capture).
    bool flushCapture();

    int m_fd = -1;
    QByteArray m_buffer;
    const char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    qint64 m_consumed = 0;
    bool m_failed = false;
    bool m_overCap = false;
    bool m_eof = false;
    const ImportBudget *m_cancel = nullptr;
    // Nesting of the containers opened with beginObject()/beginArray(), and whether each one
    // has seen its first member yet.
    QByteArray m_open;
    QByteArray m_seen;
    QByteArray *m_capture = nullptr;
    qsizetype m_captureMark = 0;
    qsizetype m_captureMax = 0;
};

} // namespace sw
