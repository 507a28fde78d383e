#pragma once

#include <QByteArrayView>
#include <QTextDocument>

#include <memory>

namespace sw::richtext {

struct RtfReadResult
{
    std::unique_ptr<QTextDocument> document; // absent when the bytes are not RTF
    bool truncated = false;                  // a size limit cut the text or its looks short

    bool ok() const { return document != nullptr; }
};

// Reads RTF (as macOS, Word, WordPad and LibreOffice write it) into a new QTextDocument.
//
// Kept: fonts, sizes, bold, italic, underline (with its dotted, dashed and wavy kinds),
// strike-through, text and background colours, links (HYPERLINK fields), superscript and
// subscript, alignment, paragraph indents and spacing, line breaks, tabs, bullet and numbered
// lists (as QTextList when the list table names their kind, else as the written marker text).
// Dropped: styles, tables (cells become tabs), pictures, embedded objects, shapes, headers,
// footers, notes and document properties.
//
// The input is untrusted: group depth, word and number lengths, table sizes and the output are
// bounded, pictures and objects are never decoded, no field other than HYPERLINK is acted on
// and no reference is ever followed. Any input reads in linear time without crashing.
// Safe from any thread; the document belongs to the calling thread.
class RtfReader
{
public:
    static RtfReadResult read(QByteArrayView rtf);
};

} // namespace sw::richtext
