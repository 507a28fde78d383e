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

// Where an element our writer wrote starts at or after `from` and before `to` (its '{' after
// "}," and maybe spaces), or -1. The pattern cannot begin inside a string of a valid file: a
// quote there would end the string, and "id" cannot follow a string. In a file of another shape
// a start found here may be wrong; the parts' ends then do not meet and the file is read again
// in one pass.
qint64 findElementStart(int fd, qint64 from, qint64 to)
{
    static constexpr std::string_view Pattern = "{\"id\":\"";
    constexpr qsizetype Window = qsizetype(1) << 18;
    constexpr qsizetype Before = 64; // room for looking back at the "},"
    std::vector<char> buffer(size_t(Before + Window));
    for (qint64 at = from; at < to; at += Window - qsizetype(Pattern.size())) {
        const qint64 readFrom = std::max<qint64>(at - Before, 0);
        const qsizetype want = qsizetype(at - readFrom) + Window;
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), size_t(want), readFrom);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return -1;
        const std::string_view window(buffer.data(), size_t(n));
        for (size_t hit = size_t(at - readFrom); (hit = window.find(Pattern, hit)) != window.npos;
             ++hit) {
            const qint64 offset = readFrom + qint64(hit);
            if (offset >= to)
                return -1;
            qsizetype i = qsizetype(hit) - 1;
            const auto space = [&] {
                while (i >= 0 && (window[size_t(i)] == ' ' || window[size_t(i)] == '\n' ||
                                  window[size_t(i)] == '\r' || window[size_t(i)] == '\t'))
                    --i;
            };
            space();
            if (i < 0 || window[size_t(i)] != ',')
                continue;
            --i;
            space();
            if (i >= 0 && window[size_t(i)] == '}')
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
                                   const PartHandler &onElement, qint64 from, qint64 to)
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
            HistoryParser parser(fd, rtfExists, handler);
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
