#include "core/ItemText.h"

#include "core/HistoryFile.h"
#include "core/HistoryReader.h"
#include "core/Log.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

#include <fcntl.h>

#include <utility>

namespace sw {

namespace {

// Random per process, so nobody can make two texts share a digest on purpose.
struct DigestSeeds
{
    size_t first = size_t(QRandomGenerator::system()->generate64()) | 1;
    size_t second = size_t(QRandomGenerator::system()->generate64()) | 1;
};

const DigestSeeds &seeds()
{
    static const DigestSeeds instance;
    return instance;
}

// Two seeded hashes of a text; a standard pair, as ItemText::Long (known to other files) holds it.
using Digest = std::pair<size_t, size_t>;

Digest digestOf(QStringView text)
{
    return {qHash(text, seeds().first), qHash(text, seeds().second)};
}

// Whether no character boundary can lie just before c, given the code point before it:
// conservative, so that counting the other code points never counts more characters than the
// text has. Below U+0300 only a line feed after a carriage return joins; above, marks, format
// characters, conjoining jamo and syllables, regional indicators, the few letters that attach
// to a neighbour, whatever follows a joiner or a mark, and unassigned code points.
bool mayJoin(char32_t c, char32_t before)
{
    if (c < 0x300)
        return c == u'\n' && before == u'\r';
    if (before == 0x200d)
        return true;
    if ((c >= 0x1100 && c <= 0x11ff) || (c >= 0xa960 && c <= 0xa97f) ||
        (c >= 0xac00 && c <= 0xd7ff) || (c >= 0x1f1e6 && c <= 0x1f1ff))
        return true;
    switch (c) {
    case 0x0e33:
    case 0x0eb3:
    case 0x0d4e:
    case 0xff9e:
    case 0xff9f:
    case 0x111c2:
    case 0x111c3:
    case 0x1193f:
    case 0x11941:
    case 0x11a3a:
    case 0x11d46:
        return true;
    default:
        break;
    }
    if (c >= 0x11a84 && c <= 0x11a89)
        return true;
    const auto marks = [](char32_t p) {
        const QChar::Category k = QChar::category(p);
        return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining ||
               k == QChar::Mark_Enclosing;
    };
    if (before >= 0x300 && marks(before))
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Symbol_Modifier:
    case QChar::Letter_Modifier:
        return true;
    default:
        return false;
    }
}

// The length of a prefix that holds at least `characters` whole characters and the first code
// point of the next one, or text.size() when the text is not that long.
qsizetype headLength(QStringView text, qsizetype characters)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    qsizetype starts = 0;
    char32_t before = 0;
    for (qsizetype i = 0; i < n;) {
        char32_t c = s[i];
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            width = 2;
        }
        // Stops before the next sure start past the one after the last character wanted.
        if (!mayJoin(c, before) && ++starts > characters + 1)
            return i;
        before = c;
        i += width;
    }
    return n;
}

} // namespace

struct ItemText::Long
{
    QString head;
    qsizetype size = 0;
    Digest digest;

    mutable QMutex lock; // guards whole and the place
    QString whole;
    std::shared_ptr<const HistoryFile> file;
    qint64 offset = 0;
    qint64 length = 0;

    QString readBack() const;
    bool holds(const QString &text) const
    {
        return text.size() == size && digestOf(text) == digest;
    }
    void place(std::shared_ptr<const HistoryFile> to, qint64 at, qint64 bytes)
    {
        QMutexLocker locker(&lock);
        file = std::move(to);
        offset = at;
        length = bytes;
        whole = QString();
    }
    std::optional<QString> findIn(const QString &path);
};

ItemText::ItemText(const QString &text)
    : ItemText(QString(text))
{
}

ItemText::ItemText(QString &&text)
{
    if (text.size() <= LongUnits) {
        m_text = std::move(text);
        return;
    }
    const qsizetype head = headLength(text, HeadCharacters);
    // Not worth it when the head would be nearly the whole; and a lone surrogate is stored as
    // '?', so such a text stays whole in memory, as it was copied.
    if (head > text.size() / 2 || !QStringView(text).isValidUtf16()) {
        m_text = std::move(text);
        return;
    }
    m_long = std::make_shared<Long>();
    m_long->head = text.first(head);
    m_long->size = text.size();
    m_long->digest = digestOf(text);
    m_long->whole = std::move(text);
}

const QString &ItemText::head() const
{
    return m_long ? m_long->head : m_text;
}

qsizetype ItemText::size() const
{
    return m_long ? m_long->size : m_text.size();
}

bool ItemText::isHeld() const
{
    if (!m_long)
        return true;
    QMutexLocker locker(&m_long->lock);
    return !m_long->whole.isNull();
}

QString ItemText::toString() const
{
    if (!m_long)
        return m_text;
    {
        QMutexLocker locker(&m_long->lock);
        if (!m_long->whole.isNull())
            return m_long->whole;
    }
    return m_long->readBack();
}

QString ItemText::Long::readBack() const
{
    std::shared_ptr<const HistoryFile> from;
    qint64 at, bytes;
    {
        QMutexLocker locker(&lock);
        from = file;
        at = offset;
        bytes = length;
    }
    QByteArray raw;
    if (from && from->read(at, bytes, &raw)) {
        std::optional<QString> text = HistoryReader::decodeText(raw);
        if (text && holds(*text))
            return std::move(*text);
    }
    // Changed behind our back: the file at the path may hold the text elsewhere.
    const QString path = from ? from->path() : QString();
    logLine(QStringLiteral("[HistoryStore] The history file changed behind our back; reading it "
                           "again: ") +
            path);
    if (std::optional<QString> found = const_cast<Long *>(this)->findIn(path))
        return std::move(*found);
    logLine(QStringLiteral("[HistoryStore] A text of %1 characters is no longer in the history "
                           "file; only its first part is left")
                .arg(size));
    return head;
}

std::optional<QString> ItemText::Long::findIn(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    auto again = std::make_shared<const HistoryFile>(fd, path);
    std::optional<QString> found;
    const auto noRtf = [](const QUuid &) { return false; };
    const auto look = [&](HistoryReader::Element &element) {
        const ItemText &text = element.item.content;
        if (found || !text.m_long || text.m_long->size != size || text.m_long->digest != digest ||
            element.contentStart < 0)
            return;
        found = text.toString();
        place(again, element.offset + element.contentStart,
              element.contentEnd - element.contentStart);
    };
    ::lseek(fd, 0, SEEK_SET);
    HistoryReader::read(fd, noRtf, look, nullptr);
    return found;
}

QString ItemText::identity() const
{
    if (!m_long)
        return m_text;
    // Starts with a lone low surrogate and carries a random-seeded digest, so no short text
    // is ever mistaken for it.
    return QStringLiteral(u"\xdc00long:%1:%2:%3")
        .arg(m_long->size)
        .arg(m_long->digest.first, 16, 16, QLatin1Char('0'))
        .arg(m_long->digest.second, 16, 16, QLatin1Char('0'));
}

void ItemText::storedAt(const std::shared_ptr<const HistoryFile> &file, qint64 offset,
                        qint64 length) const
{
    if (m_long && file)
        m_long->place(file, offset, length);
}

bool operator==(const ItemText &a, const ItemText &b)
{
    if (a.m_long && b.m_long) {
        return a.m_long == b.m_long ||
               (a.m_long->size == b.m_long->size && a.m_long->digest == b.m_long->digest &&
                a.m_long->head == b.m_long->head);
    }
    if (a.m_long || b.m_long)
        return false; // a long text never equals a short one: being long is the text's own
    const QString &x = a.m_text;
    const QString &y = b.m_text;
    return (x.constData() == y.constData() && x.size() == y.size()) || x == y;
}

size_t qHash(const ItemText &text, size_t seed)
{
    if (!text.m_long)
        return qHash(text.m_text, seed);
    return qHashMulti(seed, text.m_long->size, text.m_long->digest.first,
                      text.m_long->digest.second);
}

} // namespace sw
