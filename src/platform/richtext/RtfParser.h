#pragma once

#include "platform/richtext/RtfByteDecoder.h"
#include "platform/richtext/RtfKeywords.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfTokenizer.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QTextCursor>
#include <QTextFormat>

#include <array>
#include <vector>

class QTextList;

namespace sw::richtext {

// The reader's state machine behind RtfReader: consumes tokens and builds a document through
// one cursor. Every stack and table it keeps is capped (limits in RtfParser.cpp). One use only.
class RtfParser
{
public:
    explicit RtfParser(QByteArrayView data);
    RtfReadResult parse();

private:
    enum class Destination : quint8 {
        Text, // the document body
        Skip, // everything up to the group's end is dropped
        FontTable,
        ColorTable,
        ListTable,
        ListOverrideTable,
        FieldInstruction,
        ListText,  // the marker text written before a list item
        Numbering, // old-style \pn paragraph numbering
        LevelText,
        LevelMarker,
    };
    // What the group itself is, for the work done when it closes.
    enum class Role : quint8 { None, Field, List, ListLevel, ListOverride };

    struct CharState
    {
        int font = -1;        // font table number, -1 = none given
        int halfPoints = 0;   // 0 = no size given
        int foreground = 0;   // colour table index, 0 = automatic
        int background = 0;   // colour table index, 0 = none
        int link = -1;        // index into m_links
        quint8 underline = 0; // QTextCharFormat::UnderlineStyle
        quint8 vertical = 0;  // QTextCharFormat::VerticalAlignment, normal/super/sub only
        bool bold = false;
        bool italic = false;
        bool strike = false;
        bool hidden = false;
        bool operator==(const CharState &) const = default;
    };

    struct ParaState
    {
        int listOverride = 0; // \ls, 0 = not in a list
        int listLevel = 0;    // \ilvl
        int leftIndent = 0;   // twips
        int rightIndent = 0;
        int firstIndent = 0;
        int spaceBefore = 0;
        int spaceAfter = 0;
        quint8 alignment = 0;     // 0 left, 1 centre, 2 right, 3 justified
        qint8 numberingStyle = 0; // \pn: a QTextListFormat::Style, 0 = none
        qint8 numberingLevel = 0;
    };

    struct Group
    {
        CharState chr;
        ParaState para;
        Destination dest = Destination::Text;
        Role role = Role::None;
        quint8 unicodeSkip = 1; // \uc
    };

    struct Font
    {
        QString name;
        int codePage = 0; // 0 = the document's
    };

    struct ListDefinition
    {
        int id = 0;
        int levelCount = 0;
        std::array<qint8, 9> styles{}; // QTextListFormat::Style per level, 0 = no marker
    };

    struct Field
    {
        qsizetype depth = 0; // the stack size of the field's group
        QString instruction;
        int link = -1;
        bool instructionRead = false;
    };

    void handle(const RtfTokenizer::Token &token);
    void handleWord(const RtfTokenizer::Token &token, bool ignorable);
    void handleSymbol(char symbol);
    bool handleDestination(RtfKeyword keyword);
    bool handleTableWord(RtfKeyword keyword, int parameter, bool hasParameter);
    void handleCharacterWord(RtfKeyword keyword, int parameter, bool hasParameter);
    void handleParagraphWord(RtfKeyword keyword, int parameter);
    void handleNumberingWord(RtfKeyword keyword, int parameter);
    void pushGroup();
    void popGroup();
    void closeDestination(const Group &closed, Group &parent);

    Group &top() { return m_stack.back(); }
    bool consumeSkip();
    void appendBytes(std::string_view bytes);
    void flushBytes();
    void handleText(QStringView text);
    void handleUnicode(int value);

    // Document building.
    void appendToDocument(QStringView text, const CharState &state);
    void appendChars(QStringView text, const CharState &state);
    void beginContent();
    void flushRun();
    void paragraphBreak();
    void finishParagraph();
    void decideList();
    void attachToList();
    const QTextCharFormat &charFormat(const CharState &state);
    QTextCharFormat buildCharFormat(const CharState &state) const;
    QColor color(int index) const;
    int codePageFor(const CharState &state) const;

    void commitFont();
    void commitColor();
    void commitListLevel();
    void resolveFieldInstruction();
    void finishDocument();
    void stop(bool truncated);

    QByteArrayView m_data;
    RtfTokenizer m_tokenizer;
    RtfByteDecoder m_decoder;
    std::unique_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;

    std::vector<Group> m_stack;
    int m_overflowDepth = 0;
    bool m_ignorable = false;
    int m_skip = 0; // characters still to skip after \u
    bool m_stopped = false;
    bool m_truncated = false;
    int m_ansiCodePage = 1252;

    // Pending 8-bit text, decoded in one go so multi-byte code pages stay whole.
    QByteArray m_bytes;

    // Tables.
    QHash<int, Font> m_fonts;
    int m_fontNumber = 0;
    QString m_fontName;
    int m_fontCodePage = 0;
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;
    QHash<int, ListDefinition> m_listDefinitions;
    ListDefinition m_listBeingRead;
    int m_levelFormat = -1;
    QString m_levelText;
    int m_overrideListId = 0;
    int m_overrideIndex = 0;
    QHash<int, int> m_listOverrides; // \ls -> \listid
    std::vector<Field> m_fields;
    QStringList m_links;

    // The text run and paragraph being built.
    QString m_run;
    CharState m_runState;
    qint64 m_output = 0;
    qint64 m_outputLimit = 0;
    qint64 m_paragraphs = 0;
    qint64 m_runs = 0;
    bool m_paragraphHasContent = false;
    bool m_paragraphFinished = false;
    bool m_pendingCellTab = false;
    bool m_listDecided = false;
    bool m_inList = false;
    quint64 m_listKey = 0;
    qint8 m_listStyle = 0;
    int m_listLevel = 0;
    QString m_listText;
    CharState m_listTextState;
    QHash<quint64, QTextList *> m_textLists;
    qint64 m_listWork = 0;

    // Documents reuse a handful of looks; building a QTextCharFormat per run costs more.
    struct CachedFormat
    {
        CharState state;
        QTextCharFormat format;
    };
    std::vector<CachedFormat> m_formatCache;
};

} // namespace sw::richtext
