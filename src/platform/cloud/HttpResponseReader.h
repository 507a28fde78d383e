#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace sw {

// Reads one HTTP/1.1 response as its bytes arrive, in pieces of any size: the status line,
// the headers (at most HeadBytes in all) and the body framed by Content-Length, by chunks or
// by the end of the connection. Nothing is buffered beyond the body kept (at most the cap)
// and one unfinished line, so an endless answer never grows past the cap.
class HttpResponseReader
{
public:
    static constexpr qsizetype HeadBytes = 64 * 1024;
    // A chunk's size line with its extensions.
    static constexpr qsizetype LineBytes = 4 * 1024;

    enum class State { Head, Body, Done, OverCap, Malformed };

    // `bodyless`: the answer to a HEAD request, whose headers describe a body never sent.
    explicit HttpResponseReader(qint64 bodyCap, bool bodyless = false);

    // Takes the next bytes; does nothing once the answer is done or failed.
    void feed(QByteArrayView bytes);
    // The connection ended: a body that runs to the end of the connection is done; any other
    // unfinished answer stays unfinished.
    void endOfStream();

    State state() const { return m_state; }
    bool finished() const { return m_state != State::Head && m_state != State::Body; }
    int status() const { return m_status; }
    // The first value of a header (the name compared without case), empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray &body() const { return m_body; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    // Whether the head has come in full (a cut answer then still has its status).
    bool hasHead() const { return m_status != 0; }

private:
    enum class Framing { Length, Chunked, UntilClose, None };
    enum class ChunkPart { Size, Data, DataEnd, Trailer };

    bool takeLine(QByteArray &line, qsizetype limit);
    void readHead();
    void startBody();
    void readBody();
    bool append(QByteArrayView bytes);
    bool takeRemaining(QByteArrayView available);
    void fail(State state);

    qint64 m_cap;
    bool m_bodyless;
    State m_state = State::Head;
    QByteArray m_pending;
    qsizetype m_pendingStart = 0;
    qsizetype m_headBytes = 0;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::None;
    ChunkPart m_chunkPart = ChunkPart::Size;
    qint64 m_remaining = 0;
    QByteArray m_body;
};

} // namespace sw
