/*
 * Parses an HTTP/1.x response from pieces of any size, as a state machine that can stop after any
 * byte and resume at the next feed(). New bytes join m_pending, and m_pendingStart marks how far
 * they are used. The head is read line by line up to a blank line, where startBody() picks the
 * framing from the headers; readBody() then moves bytes into m_body. A failure leaves both the
 * Head and Body states, which ends the loops and makes later calls do nothing.
 */
#include "platform/cloud/HttpResponseReader.h"

#include <algorithm>

namespace sw {

namespace {

QByteArrayView trimmedView(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A decimal or hexadecimal count of at most 15 digits, so it never overflows; -1 otherwise.
qint64 parseCount(QByteArrayView digits, int base)
{
    if (digits.isEmpty() || digits.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return -1;
        value = value * base + digit;
    }
    return value;
}

} // namespace

HttpResponseReader::HttpResponseReader(qint64 bodyCap, bool bodyless)
    : m_cap(bodyCap)
    , m_bodyless(bodyless)
{
}

QByteArray HttpResponseReader::header(QByteArrayView name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void HttpResponseReader::feed(QByteArrayView bytes)
{
    if (finished() || bytes.isEmpty())
        return;
    // Used bytes are dropped once per call; dropping them after each line would shift the rest of
    // the buffer every time.
    if (m_pendingStart > 0) {
        m_pending.remove(0, m_pendingStart);
        m_pendingStart = 0;
    }
    m_pending.append(bytes);
    if (m_state == State::Head)
        readHead();
    // Not an else: the piece that completes the head may already hold the start of the body.
    if (m_state == State::Body)
        readBody();
    if (finished())
        m_pending = QByteArray();
}

void HttpResponseReader::endOfStream()
{
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
}

bool HttpResponseReader::takeLine(QByteArray &line, qsizetype limit)
{
    const qsizetype end = m_pending.indexOf('\n', m_pendingStart);
    // The limit counts the bytes before the newline, a '\r' included. A line that reaches it fails
    // even if its newline has not come, so an endless line cannot grow the buffer; a shorter
    // unfinished line waits for more bytes.
    if (end < 0 || end - m_pendingStart >= limit) {
        if (m_pending.size() - m_pendingStart >= limit)
            fail(State::Malformed);
        return false;
    }
    line = m_pending.mid(m_pendingStart, end - m_pendingStart);
    if (line.endsWith('\r'))
        line.chop(1);
    m_pendingStart = end + 1;
    return true;
}

void HttpResponseReader::readHead()
{
    QByteArray line;
    while (m_state == State::Head && takeLine(line, HeadBytes - m_headBytes)) {
        // Counts two bytes for the line end, even after a bare '\n'. "HTTP/1.1 200 OK" uses 15 + 2
        // = 17, so the next line's limit is 65536 - 17 = 65519.
        m_headBytes += line.size() + 2;
        if (m_status == 0) {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            const qint64 status = parts.size() >= 2 ? parseCount(parts[1], 10) : -1;
            if (status < 100 || status > 999 || !line.startsWith("HTTP/1.")) {
                fail(State::Malformed);
                return;
            }
            m_status = int(status);
            continue;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            // Refuses a line without a colon, with an empty name, or with a leading blank (a
            // folded continuation).
            if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
                fail(State::Malformed);
                return;
            }
            m_headers.append({line.left(colon),
                              trimmedView(QByteArrayView(line).sliced(colon + 1)).toByteArray()});
            continue;
        }
        // An interim answer (100 Continue) is followed by the real one.
        if (m_status < 200 && m_status != 101) {
            // Status 0 makes the next line be read as a status line. m_headBytes is kept, so
            // interim answers share one HeadBytes budget with the real one.
            m_status = 0;
            m_headers.clear();
            continue;
        }
        startBody();
    }
}

void HttpResponseReader::startBody()
{
    m_state = State::Body;
    if (m_bodyless || m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return;
    }
    // Looked at first: when this header has a value, Content-Length is ignored.
    const QByteArray transferEncoding = header("Transfer-Encoding").toLower();
    if (!transferEncoding.isEmpty()) {
        // Only "chunked" last frames the body; any other coding runs to the connection's end.
        const QByteArray last = transferEncoding.split(',').constLast().trimmed();
        // "gzip, chunked" is read by chunks; the body kept is still gzip data, as only the chunk
        // framing is undone.
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return;
    }
    bool hasLength = false;
    qint64 length = -1;
    for (const auto &[key, value] : std::as_const(m_headers)) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const qint64 given = parseCount(value, 10);
        // Repeated lengths must agree: 5 and 5 pass, 5 and 6 fail.
        if (given < 0 || (hasLength && given != length)) {
            fail(State::Malformed);
            return;
        }
        hasLength = true;
        length = given;
    }
    if (!hasLength) {
        m_framing = Framing::UntilClose;
        return;
    }
    // Refused on the announced length, before any body byte is stored; a length equal to the cap
    // passes.
    if (length > m_cap) {
        fail(State::OverCap);
        return;
    }
    m_framing = Framing::Length;
    m_remaining = length;
    // An empty body must end here: takeRemaining() answers false for zero bytes, so readBody()
    // would wait for more.
    if (length == 0)
        m_state = State::Done;
}

// Takes what is pending of the m_remaining bytes still owed; false when nothing could be taken
// (more must arrive) or the body went over its cap.
bool HttpResponseReader::takeRemaining(QByteArrayView available)
{
    const qsizetype take = qsizetype(std::min<qint64>(m_remaining, available.size()));
    if (take == 0 || !append(available.first(take)))
        return false;
    m_pendingStart += take;
    m_remaining -= take;
    return true;
}

void HttpResponseReader::readBody()
{
    while (m_state == State::Body) {
        const QByteArrayView available = QByteArrayView(m_pending).sliced(m_pendingStart);
        switch (m_framing) {
        case Framing::None:
        case Framing::UntilClose:
            if (!available.isEmpty() && !append(available))
                return;
            // Everything pending is used but the state stays Body, so this returns; only
            // endOfStream() completes such a body.
            m_pendingStart = m_pending.size();
            return;
        case Framing::Length:
            if (!takeRemaining(available))
                return;
            if (m_remaining == 0)
                m_state = State::Done;
            break;
        case Framing::Chunked: {
            QByteArray line;
            switch (m_chunkPart) {
            case ChunkPart::Size: {
                if (!takeLine(line, LineBytes))
                    return;
                // "1a;name=x" is cut at the ';' and announces 26 bytes.
                const qsizetype extensions = line.indexOf(';');
                const qint64 size = parseCount(trimmedView(QByteArrayView(line).first(
                                                   extensions < 0 ? line.size() : extensions)),
                                               16);
                if (size < 0) {
                    fail(State::Malformed);
                    return;
                }
                m_remaining = size;
                m_chunkPart = size == 0 ? ChunkPart::Trailer : ChunkPart::Data;
                // Starts the count over, so the trailer lines after the zero-size chunk have a
                // HeadBytes budget of their own.
                m_headBytes = 0;
                break;
            }
            case ChunkPart::Data:
                if (!takeRemaining(available))
                    return;
                if (m_remaining == 0)
                    m_chunkPart = ChunkPart::DataEnd;
                break;
            case ChunkPart::DataEnd:
                if (!takeLine(line, LineBytes))
                    return;
                // Data is taken by count, so anything before this newline means the chunk did not
                // match its size.
                if (!line.isEmpty()) {
                    fail(State::Malformed);
                    return;
                }
                m_chunkPart = ChunkPart::Size;
                break;
            case ChunkPart::Trailer:
                // Trailers count with the head and are not kept.
                if (!takeLine(line, HeadBytes - m_headBytes))
                    return;
                m_headBytes += line.size() + 2;
                if (line.isEmpty())
                    m_state = State::Done;
                break;
            }
            break;
        }
        }
    }
}

bool HttpResponseReader::append(QByteArrayView bytes)
{
    // A piece that would cross the cap is refused whole: with a cap of 10 and 8 bytes held, 2 more
    // fit and 3 fail.
    if (m_body.size() + bytes.size() > m_cap) {
        fail(State::OverCap);
        return false;
    }
    m_body.append(bytes);
    return true;
}

void HttpResponseReader::fail(State state)
{
    // The body read so far is dropped, while the status and headers stay readable.
    m_state = state;
    m_body = QByteArray();
}

} // namespace sw
