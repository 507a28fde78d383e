#pragma once

#include "core/HistoryReader.h"
#include "core/JsonStringDecoding.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sw {

// The history file's parser: reads the array of stored items from a file descriptor (from its
// position, or a part of it with pread) or from bytes in memory, element by element, and hands
// each on with its exact bytes. HistoryReader is its public face. One parser per thread.
class HistoryParser
{
public:
    HistoryParser(int fd, const CodableClipboardItem::RtfExists &rtfExists,
                  const HistoryReader::ElementHandler &onElement,
                  const HistoryReader::KnownText &known = NoKnownText)
        : m_fd(fd)
        , m_rtfExists(rtfExists)
        , m_onElement(onElement)
        , m_known(known)
    {
    }

    HistoryParser(QByteArrayView bytes, const CodableClipboardItem::RtfExists &rtfExists,
                  const HistoryReader::ElementHandler &onElement)
        : m_data(bytes.data())
        , m_end(bytes.size())
        , m_eof(true)
        , m_rtfExists(rtfExists)
        , m_onElement(onElement)
        , m_known(NoKnownText)
    {
    }

    bool run();
    const QString &error() const { return m_error; }
    // Reads the elements from file offset `from` (with pread, leaving the file position alone)
    // up to the first element that starts at or after stopAt, whose offset goes to *stoppedAt;
    // the first part also reads the array's start, the last one its end and stops only there.
    bool runPart(qint64 from, bool first, bool last, qint64 stopAt, qint64 *stoppedAt);

private:
    enum class Key : quint8;
    struct ElementState;

    // Input. Bytes from m_mark on stay in the buffer; more() may move them to its start and
    // returns by how much indices moved back, or -1 when nothing more can be read.
    qsizetype more();
    int peek();
    bool literal(const char *word);

    bool fail(const QString &what);
    bool syntaxError(const char *what);
    bool elementError(qsizetype index, const QString &what);

    bool scanString(qsizetype *start, qsizetype *stop);
    // decoded, when given, tells what decoding learnt of the text.
    bool readString(QString &out, jsondecode::Decoded *decoded = nullptr);
    // The same in one pass over the bytes, for texts that may be long: decoded into buffer,
    // which a long text shares and a shorter one is copied from.
    bool readText(QString &out, jsondecode::Decoded *decoded, QString &buffer);
    bool readScratch(QStringView *view);
    bool readKey(bool inSource, Key *key);
    template <typename ReadValue> bool readMembers(bool inSource, ReadValue &&readValue);
    // A string's bytes when it has no escapes, else its decoded text in the scratch buffer.
    bool readRaw(QByteArrayView *raw, QStringView *decoded);
    // Texts that repeat from item to item (source applications) share one QString.
    bool readInterned(std::optional<QString> &out, const char *&fault);

    bool skipValue(int depth);
    bool skipNumber();
    bool skipContainer(int depth, char close);

    // The array's start (after a byte order mark) and its end (nothing after it).
    bool readArrayStart();
    bool readArrayEnd();
    // The elements from the position, up to the array's end, or (stopAt >= 0) up to the first
    // element that starts at or after file offset stopAt, whose offset goes to *stoppedAt.
    bool readElements(qint64 stopAt, qint64 *stoppedAt);
    bool readElement(qsizetype index);
    bool readField(Key key, ElementState &state);
    bool readOptionalString(std::optional<QString> &out, const char *&fault);
    bool readOptionalBool(std::optional<bool> &out, const char *&fault);
    template <typename Container, typename Element>
    bool readStrings(std::optional<Container> &out, const char *&fault, Element element);
    bool readStringList(std::optional<QStringList> &out, const char *&fault);
    bool readTags(std::optional<ContentTags> &out, const char *&fault);
    bool readSourceApp(std::optional<CodableSourceApp> &out, const char *&fault);

    int m_fd = -1;
    QByteArray m_buffer;
    const char *m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qsizetype m_mark = 0;
    qint64 m_base = 0;    // file offset of m_data[0]
    qint64 m_readAt = -1; // where the next pread reads; -1 while reading from the file position
    bool m_eof = false;
    QString m_readError;

    const CodableClipboardItem::RtfExists &m_rtfExists;
    const HistoryReader::ElementHandler &m_onElement;
    static inline const HistoryReader::KnownText NoKnownText;
    const HistoryReader::KnownText &m_known;
    QString m_scratch;
    // Long texts are decoded here: the buffer comes back once the text has left memory, so
    // the next one needs neither an allocation nor pages the kernel must clear.
    QString m_longText;
    QString m_error;

    struct Interned
    {
        QByteArray raw;
        QString text;
    };
    static constexpr std::size_t MaxInterned = 64;
    std::vector<Interned> m_interned;
};

} // namespace sw
