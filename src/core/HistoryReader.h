#pragma once

#include "core/CodableClipboardItem.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace sw {

// Reads the history file's array of stored items in one pass, straight into
// CodableClipboardItems: no document tree, no copy of the whole file, each text decoded once
// from UTF-8 into its QString. The file is read in chunks; only the element being read is kept
// in memory, so its exact bytes can be handed on (HistoryStore compares them with what the
// writer would write).
//
// Strict like the stored form asks: the file must be one JSON array (RFC 8259; a leading
// UTF-8 byte order mark is allowed) and every element must decode, else the whole file fails.
// Unknown keys are checked as JSON and ignored; for a repeated key the last value counts.
// Nesting deeper than 1,024 levels fails. Safe from any thread (no shared state).
class HistoryReader
{
public:
    struct Element
    {
        CodableClipboardItem item;
        qint64 offset = 0;    // of the element's first byte in the file
        QByteArrayView bytes; // the element's bytes, valid during the handler only
        // Where the content's text lies in bytes (between its quotes), and whether those bytes
        // are exactly what JsonWriter writes for the text.
        qsizetype contentStart = -1;
        qsizetype contentEnd = -1;
        bool contentPlain = false;
    };
    using ElementHandler = std::function<void(Element &element)>;
    // A long text the reader need not decode: given a string's bytes (between its quotes), the
    // text they give when the caller knows it by them (ItemText::fromKnownSpelling), its bytes
    // then being exactly what JsonWriter writes for it; else nothing, and the bytes are decoded.
    using KnownText = std::function<std::optional<ItemText>(QByteArrayView escaped)>;

    // Reads from an open file descriptor, from its current position to its end. On failure
    // *error describes the first fault; elements handed out before it are not taken back.
    static bool read(int fd, const CodableClipboardItem::RtfExists &rtfExists,
                     const ElementHandler &onElement, QString *error, const KnownText &known = {});
    // Reads the same file as read(fd, ...) does on up to `threads` threads (this one among
    // them), each reading its own part of about partBytes with pread, split where an element
    // begins (in any spelling). onElement runs on those threads with the part's number (0 the first
    // in the file; one thread reads a part, in order). True when the whole file was read so; false
    // on any fault, or a file not split where its elements begin: then the file position is where
    // it was, and the caller drops what it got and reads the file with read(), which tells the
    // fault.
    //
    // With from and to (file offsets of element starts, as elementStart() finds them), only the
    // elements from `from` (-1: the array's start at the file position) up to `to` (-1: the
    // array's end) are read, in the same way; true when they are exactly the elements there.
    using PartHandler = std::function<void(qsizetype part, Element &element)>;
    static bool readInParallel(int fd, int threads, qsizetype partBytes,
                               const CodableClipboardItem::RtfExists &rtfExists,
                               const PartHandler &onElement, qint64 from = -1, qint64 to = -1,
                               const KnownText &known = {});
    // Where an element starts (after "}," and before a key, in any spelling), at or after `from`
    // and before `to`, or -1. Rarely (a text that ends in "},{") the offset found is not an
    // element's: readInParallel() then fails.
    static qint64 elementStart(int fd, qint64 from, qint64 to);
    // The same over bytes in memory.
    static bool read(QByteArrayView bytes, const CodableClipboardItem::RtfExists &rtfExists,
                     const ElementHandler &onElement, QString *error);
    // Decodes the bytes between a string's quotes; nothing when they are not a JSON string.
    static std::optional<QString> decodeText(QByteArrayView raw);
};

} // namespace sw
