#include "core/HistoryReader.h"

#include "core/HistoryParser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sw {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whether the '{' at window[at] looks like the start of an array element in any spelling: after
// '}', ',' and maybe spaces, and before a key (a string, then maybe spaces, then ':'). -1 when
// the window ends too early to tell. A '{' inside a string can only pass if the string ends
// right after it and what follows looks like a key: rare, and then the parts' ends do not meet
// and the file is read again in one pass.
int looksLikeElementStart(std::string_view window, size_t at)
{
    qsizetype i = qsizetype(at) - 1;
    while (i >= 0 && isSpace(window[size_t(i)]))
        --i;
    if (i < 0)
        return -1;
    if (window[size_t(i--)] != ',')
        return 0;
    while (i >= 0 && isSpace(window[size_t(i)]))
        --i;
    if (i < 0)
        return -1;
    if (window[size_t(i)] != '}')
        return 0;
    size_t j = at + 1;
    while (j < window.size() && isSpace(window[j]))
        ++j;
    if (j >= window.size())
        return -1;
    if (window[j++] != '"')
        return 0;
    while (j < window.size() && window[j] != '"')
        j += window[j] == '\\' ? 2 : 1;
    for (++j; j < window.size() && isSpace(window[j]);)
        ++j;
    if (j >= window.size())
        return -1;
    return window[j] == ':' ? 1 : 0;
}

// Where an element starts at or after `from` and before `to` (see looksLikeElementStart), or -1.
// A valid file of any spelling has one wherever it has two elements in a row.
qint64 findElementStart(int fd, qint64 from, qint64 to)
{
    constexpr qsizetype Window = qsizetype(1) << 18;
    // Room for looking back at the "}," and ahead at the key, spaces and all.
    constexpr qsizetype Before = 4096;
    constexpr qsizetype After = 4096;
    std::vector<char> buffer(size_t(Before + Window + After));
    for (qint64 at = from; at < to; at += Window) {
        const qint64 readFrom = std::max<qint64>(at - Before, 0);
        const qsizetype want = qsizetype(at - readFrom) + Window + After;
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), size_t(want), readFrom);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return -1;
        const std::string_view window(buffer.data(), size_t(n));
        // Starts found in this window's own Window bytes; the After bytes are for looking ahead.
        const size_t end = std::min(window.size(), size_t(at - readFrom + Window));
        for (size_t hit = size_t(at - readFrom); (hit = window.find('{', hit)) < end; ++hit) {
            const qint64 offset = readFrom + qint64(hit);
            if (offset >= to)
                return -1;
            if (looksLikeElementStart(window, hit) == 1)
                return offset;
        }
        if (n < want)
            return -1;
    }
    return -1;
}

} // namespace

qint64 HistoryReader::elementStart(int fd, qint64 from, qint64 to)
{
    return findElementStart(fd, from, to);
}

bool HistoryReader::readInParallel(int fd, int threads, qsizetype partBytes,
                                   const CodableClipboardItem::RtfExists &rtfExists,
                                   const PartHandler &onElement, qint64 from, qint64 to,
                                   const KnownText &known)
{
    const qint64 start = from >= 0 ? from : ::lseek(fd, 0, SEEK_CUR);
    struct stat st;
    if (start < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 end = to >= 0 ? std::min<qint64>(to, st.st_size) : st.st_size;
    if (end <= start)
        return false;
    const qint64 size = end - start;
    // Parts of about partBytes each, a few per thread so that uneven ones even out.
    const qint64 wanted =
        std::clamp<qint64>(size / std::max<qsizetype>(partBytes, 1), 1, qint64(threads) * 4);
    std::vector<qint64> starts{start};
    for (qint64 k = 1; k < wanted; ++k) {
        const qint64 low = start + size * k / wanted;
        const qint64 high = start + size * (k + 1) / wanted;
        const qint64 found = findElementStart(fd, std::max(low, starts.back() + 1), high);
        if (found > starts.back())
            starts.push_back(found);
    }
    const qsizetype parts = qsizetype(starts.size());
    std::vector<qint64> stops(size_t(parts), -1);
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (qsizetype part; !failed && (part = next.fetch_add(1)) < parts;) {
            const ElementHandler handler = [&onElement, part](Element &element) {
                onElement(part, element);
            };
            HistoryParser parser(fd, rtfExists, handler, known);
            // The array's end only when the range reaches it; a range that ends at an element
            // stops there like any part.
            const bool last = part == parts - 1 && to < 0;
            const qint64 stopAt = part == parts - 1 ? to : starts[size_t(part + 1)];
            if (!parser.runPart(starts[size_t(part)], part == 0 && from < 0, last, stopAt,
                                &stops[size_t(part)]))
                failed = true;
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min<qsizetype>(threads, parts); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones there are read every part
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failed)
        return false;
    // Each part must end exactly where the next begins, else a start was not an element's;
    // and a range that ends at an element must end exactly there.
    for (qsizetype part = 0; part + 1 < parts; ++part) {
        if (stops[size_t(part)] != starts[size_t(part + 1)])
            return false;
    }
    return to < 0 || stops[size_t(parts - 1)] == to;
}

} // namespace sw
