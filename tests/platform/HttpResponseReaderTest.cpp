// The sync client's own HTTP answer reader: every framing it meets, fed whole and a byte at a
// time, and the answers it must refuse without growing.
#include "platform/cloud/HttpResponseReader.h"

#include <gtest/gtest.h>

namespace sw::test {
namespace {

using State = HttpResponseReader::State;

// One answer as it comes off the wire and what the reader must make of it; a row that leaves out
// the cap gets 1024 bytes.
struct Case
{
    const char *name;
    QByteArray bytes;
    bool closed; // the connection ends after the bytes
    State state;
    int status;
    QByteArray body;
    qint64 cap = 1024;
};

// Stops after the status line, so that a row adds its own headers and blank line. It must stay
// above Cases, which is built from it at start-up in order of definition.
const QByteArray Ok = "HTTP/1.1 200 OK\r\n";

// Malformed stands for broken framing and OverCap for a body too long. A declared length of 2000
// is refused from the headers, before a body byte arrives. In the chunked row, hexadecimal 400 is
// 1024 and fills the cap exactly, so the single byte of the next chunk tips it over. A body cut
// short stays in Body with what arrived, which tells it from a finished one.
const Case Cases[] = {
    {"content length", Ok + "Content-Length: 5\r\n\r\nhelloEXTRA", false, State::Done, 200,
     "hello"},
    {"content length cut short", Ok + "Content-Length: 9\r\n\r\nhello", true, State::Body, 200,
     "hello"},
    {"chunked with extensions and trailers",
     Ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n1 ; x\r\n!\r\n"
          "0\r\nExpires: never\r\nX-More: 1\r\n\r\n",
     false, State::Done, 200, "hello!"},
    {"chunked, upper-case size and bare line feeds",
     Ok + "transfer-encoding: Chunked\r\n\r\nA\nabcdefghij\n0\n\n", false, State::Done, 200,
     "abcdefghij"},
    {"chunked cut short", Ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, State::Body, 200,
     "hel"},
    {"until close", Ok + "Connection: close\r\n\r\n{\"ok\":true}", true, State::Done, 200,
     "{\"ok\":true}"},
    {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Done, 204, ""},
    {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + Ok + "Content-Length: 2\r\n\r\nok",
     false, State::Done, 200, "ok"},
    {"malformed chunk size", Ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", false,
     State::Malformed, 200, ""},
    {"chunk without its line end", Ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n", false,
     State::Malformed, 200, ""},
    {"endless chunk size line",
     Ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(8 * 1024, '0'), false, State::Malformed,
     200, ""},
    {"overflowing chunk size", Ok + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
     false, State::Malformed, 200, ""},
    {"conflicting lengths", Ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false,
     State::Malformed, 200, ""},
    {"negative length", Ok + "Content-Length: -1\r\n\r\n", false, State::Malformed, 200, ""},
    {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Malformed, 0, ""},
    {"oversize headers", Ok + "X-Fill: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n", false,
     State::Malformed, 200, ""},
    {"oversize trailers",
     Ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-Fill: " + QByteArray(70 * 1024, 'a'), false,
     State::Malformed, 200, ""},
    {"length over the cap", Ok + "Content-Length: 2000\r\n\r\n", false, State::OverCap, 200, ""},
    {"chunks over the cap",
     Ok + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + QByteArray(1024, 'a') + "\r\n1\r\nb", false,
     State::OverCap, 200, ""},
    {"until close over the cap", Ok + "\r\n" + QByteArray(1025, 'a'), false, State::OverCap, 200,
     ""},
};

TEST(HttpResponseReaderTest, ReadsEachFramingWholeAndByteByByte)
{
    for (const Case &c : Cases) {
        // Single bytes put a break between reads at every place, even inside a line end or a chunk
        // size.
        for (const qsizetype piece : {c.bytes.size(), qsizetype(1)}) {
            SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", a byte at a time" : ", whole"));
            HttpResponseReader reader(c.cap);
            // Feeding goes on after the reader has finished or refused, so later bytes, such as
            // EXTRA after a length of 5, must change nothing.
            for (qsizetype at = 0; at < c.bytes.size(); at += piece)
                reader.feed(
                    QByteArrayView(c.bytes).sliced(at, std::min(piece, c.bytes.size() - at)));
            // Closing completes a body that has no declared length, but leaves a short length or
            // chunk unfinished.
            if (c.closed)
                reader.endOfStream();
            EXPECT_EQ(reader.state(), c.state);
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(reader.body(), c.body);
        }
    }
}

// The second constructor argument marks the answer to a HEAD request: Content-Length says 300, yet
// the reader is done at the blank line instead of waiting for a body.
TEST(HttpResponseReaderTest, HeadersAreFoundWithoutCaseAndAHeadAnswerHasNoBody)
{
    HttpResponseReader reader(1024, true);
    reader.feed(Ok + "Content-Length: 300\r\nretry-after:  7 \r\n\r\n");
    EXPECT_EQ(reader.state(), State::Done);
    EXPECT_EQ(reader.header("Retry-After"), "7");
    EXPECT_EQ(reader.header("Content-length"), "300");
    EXPECT_TRUE(reader.header("ETag").isEmpty());
}

} // namespace
} // namespace sw::test
