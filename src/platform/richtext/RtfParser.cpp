/*
 * Builds a QTextDocument from RTF bytes in one pass. parse() feeds tokens to handle(), which keeps
 * a stack of groups; a new group copies its parent's destination and formatting, so closing it
 * restores the old ones. Text bytes are collected, decoded when a word or group edge arrives, and
 * sent by handleText() to the document, a table or a marker, depending on the destination.
 * Document text is gathered into runs of one look, and paragraph formatting is applied when the
 * paragraph ends. Fonts, colours and lists are looked up as text is written, so their tables must
 * come first.
 */
#include "platform/richtext/RtfParser.h"

#include <QTextBlock>
#include <QTextList>

#include <algorithm>

namespace sw::richtext {
namespace {

using Type = RtfTokenizer::Type;
using K = RtfKeyword;

// Limits against hostile input. Real documents stay far below them.
constexpr qsizetype MaxGroupDepth = 256; // deeper groups are dropped whole, parsing goes on
constexpr qsizetype MaxFonts = 1024;
constexpr qsizetype MaxFontNameLength = 256;
constexpr qsizetype MaxColors = 4096;
constexpr qsizetype MaxListDefinitions = 1024;
constexpr qsizetype MaxListOverrides = 1024;
constexpr qsizetype MaxFieldDepth = 16;
constexpr qsizetype MaxInstructionLength = 4096;
constexpr qsizetype MaxLinkLength = 2048;
constexpr qsizetype MaxLinks = 65536;
constexpr qsizetype MaxMarkerLength = 64;
// Output bounds keep the worst case near a second whatever the input (a QTextDocument paragraph
// costs a few microseconds, a run about one); beyond them the text is cut or its look frozen.
constexpr qint64 MaxOutput =
    4 * 1024 * 1024; // characters and paragraphs, also at most the input size
constexpr qint64 MaxParagraphs = 128 * 1024;
constexpr qint64 MaxRuns = 256 * 1024; // then later changes of look are ignored
// Counted in half-points, so the largest size is 1638 points.
constexpr int MaxHalfPoints = 3276;
constexpr int MaxTwips = 31680; // 22 inches
// Adding a block to a QTextList costs time linear in the list's length (Qt marks every item
// dirty), so the total of those lengths is bounded; items beyond it keep their marker text.
constexpr qint64 ListWorkBudget = 1000 * 1000;
constexpr std::size_t MaxCachedFormats = 64;

// A twip is a twentieth of a point, so the bound is 1584 points either way. Negative values pass,
// since a hanging first line needs one.
int clampTwips(int value)
{
    return std::clamp(value, -MaxTwips, MaxTwips);
}

// Blanks and line ends may come first; any other leading byte makes parse() return an empty
// result. Input of blanks alone leaves an empty slice, which fails the test as well.
bool looksLikeRtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

// Covers C0, DEL and C1. Tab counts as a control here, so a caller that keeps tabs has to test for
// them itself, as appendChars() does.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

QString withoutControls(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!isControl(c.unicode()))
            result.append(c);
    }
    return result;
}

// The bullet shape a list level's text or macOS marker ("{disc}", "{circle}") stands for.
qint8 bulletStyle(const QString &levelText)
{
    const QString text = withoutControls(levelText).trimmed();
    if (text.contains(QLatin1String("circle")) || text == QLatin1String("o") ||
        text.contains(QChar(0x25E6)) || text.contains(QChar(0x25CB)))
        return QTextListFormat::ListCircle;
    if (text.contains(QLatin1String("square")) || text.contains(QLatin1String("box")) ||
        text.contains(QChar(0x25AA)) || text.contains(QChar(0x25A0)) ||
        text.contains(QChar(0xF0A7)))
        return QTextListFormat::ListSquare;
    return QTextListFormat::ListDisc;
}

// Matches by substring, so {lower-alpha}. gives lower-case letters whatever surrounds the word.
// Text that names no known marker, and empty text, ends up decimal.
qint8 numberedStyle(const QString &marker)
{
    if (marker.contains(QLatin1String("lower-alpha")) ||
        marker.contains(QLatin1String("lower-latin")))
        return QTextListFormat::ListLowerAlpha;
    if (marker.contains(QLatin1String("upper-alpha")) ||
        marker.contains(QLatin1String("upper-latin")))
        return QTextListFormat::ListUpperAlpha;
    if (marker.contains(QLatin1String("lower-roman")))
        return QTextListFormat::ListLowerRoman;
    if (marker.contains(QLatin1String("upper-roman")))
        return QTextListFormat::ListUpperRoman;
    if (marker.contains(QLatin1String("disc")) || marker.contains(QLatin1String("circle")) ||
        marker.contains(QLatin1String("square")) || marker.contains(QLatin1String("hyphen")) ||
        marker.contains(QLatin1String("diamond")) || marker.contains(QLatin1String("check")))
        return bulletStyle(marker);
    return QTextListFormat::ListDecimal;
}

qint8 listStyleForLevel(int numberFormat, const QString &levelText)
{
    switch (numberFormat) {
    case -1: // no \levelnfc: macOS's marker or the level text decides
        return numberedStyle(levelText);
    case 0:
    case 22:
        return QTextListFormat::ListDecimal;
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    case 23:
        return bulletStyle(levelText);
    case 255:
        // Zero means no list at all: decideList() then leaves the paragraph plain, and its written
        // marker stays as text.
        return 0;
    default:
        return QTextListFormat::ListDecimal;
    }
}

// The target of a "HYPERLINK" field instruction: `HYPERLINK "url"`, `HYPERLINK url`,
// `HYPERLINK \l "anchor"`, with optional switches (\o "tip", \t "frame", \h, \m, \n).
QString hyperlinkTarget(const QString &instruction)
{
    QStringView s = QStringView(instruction).trimmed();
    const QLatin1String keyword("HYPERLINK");
    if (!s.startsWith(keyword, Qt::CaseInsensitive))
        return {};
    s = s.sliced(keyword.size());
    if (!s.isEmpty() && !s.front().isSpace() && s.front() != QLatin1Char('"'))
        return {};
    QString url;
    QString anchor;
    // Says what the next bare or quoted token is. HYPERLINK "page" \l "top" \o "tip" gives
    // page#top: the first token is the target, \l makes the next one the anchor, and the argument
    // of \o is read and dropped. Switches such as \h take no argument and leave this as it is.
    enum { Url, Anchor, SwitchArgument } expect = Url;
    while (true) {
        while (!s.isEmpty() && s.front().isSpace())
            s = s.sliced(1);
        if (s.isEmpty())
            break;
        if (s.front() == QLatin1Char('\\') && s.size() >= 2) {
            const QChar option = s[1].toLower();
            s = s.sliced(2);
            if (option == QLatin1Char('l'))
                expect = Anchor;
            else if (option == QLatin1Char('o') || option == QLatin1Char('t'))
                expect = SwitchArgument;
            continue;
        }
        QStringView token;
        if (s.front() == QLatin1Char('"')) {
            s = s.sliced(1);
            const auto close = s.indexOf(QLatin1Char('"'));
            token = close < 0 ? s : s.first(close);
            s = close < 0 ? QStringView() : s.sliced(close + 1);
        } else {
            qsizetype end = 0;
            while (end < s.size() && !s[end].isSpace())
                ++end;
            token = s.first(end);
            s = s.sliced(end);
        }
        if (expect == Anchor && anchor.isEmpty())
            anchor = token.toString();
        else if (expect == Url && url.isEmpty())
            url = token.toString();
        expect = Url;
    }
    if (!anchor.isEmpty())
        url += QLatin1Char('#') + anchor;
    // A quote cannot be written inside the quoted target; a well-formed URL has it escaped.
    url = withoutControls(url).trimmed().replace(QLatin1Char('"'), QLatin1String("%22"));
    // A cut address would lead elsewhere, so an overlong one is refused whole and the field's text
    // stays unlinked.
    if (url.size() > MaxLinkLength)
        return {};
    return url;
}

} // namespace

RtfParser::RtfParser(QByteArrayView data)
    : m_data(data)
    , m_tokenizer(data)
{
}

RtfReadResult RtfParser::parse()
{
    if (!looksLikeRtf(m_data))
        return {};
    m_document = std::make_unique<QTextDocument>();
    // Nothing here needs undoing, and recording each insertion would cost memory and time.
    m_document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(m_document.get());
    // One edit block spans the whole build, so the document reacts to the changes once at the end
    // instead of after each insertion.
    m_cursor.beginEditBlock();
    m_stack.reserve(MaxGroupDepth);
    // Ties output to input: 1000 bytes can yield at most 1000 characters and paragraph ends
    // together.
    m_outputLimit = std::min<qint64>(MaxOutput, m_data.size());

    while (!m_stopped) {
        const RtfTokenizer::Token token = m_tokenizer.next();
        if (token.type == Type::End)
            break;
        handle(token);
    }
    // Input that ends before its groups close still gives what was read.
    if (!m_stack.empty())
        finishDocument();
    m_cursor.endEditBlock();
    m_cursor = QTextCursor();

    RtfReadResult result;
    result.document = std::move(m_document);
    result.truncated = m_truncated;
    return result;
}

void RtfParser::handle(const RtfTokenizer::Token &token)
{
    // Inside groups beyond the depth limit only the nesting is followed. \bin data must still be
    // stepped over, because its raw bytes may contain braces that would upset the count.
    if (m_overflowDepth > 0) {
        if (token.type == Type::GroupStart)
            ++m_overflowDepth;
        else if (token.type == Type::GroupEnd)
            --m_overflowDepth;
        else if (token.type == Type::ControlWord && token.text == "bin" && token.hasParameter)
            m_tokenizer.skipBytes(token.parameter);
        return;
    }
    if (m_stack.empty() && token.type != Type::GroupStart)
        return;
    // The mark left by \* holds for the very next token alone, so it is taken and cleared here
    // whatever that token is.
    const bool ignorable = std::exchange(m_ignorable, false);
    switch (token.type) {
    case Type::GroupStart:
        flushBytes();
        m_skip = 0;
        pushGroup();
        break;
    case Type::GroupEnd:
        flushBytes();
        m_skip = 0;
        popGroup();
        break;
    case Type::Text: {
        std::string_view bytes = token.text;
        if (m_skip > 0) {
            const auto n = std::min<std::size_t>(std::size_t(m_skip), bytes.size());
            m_skip -= int(n);
            bytes.remove_prefix(n);
        }
        appendBytes(bytes);
        break;
    }
    case Type::HexByte:
        if (!consumeSkip()) {
            const char byte = char(token.byte);
            appendBytes(std::string_view(&byte, 1));
        }
        break;
    case Type::ControlSymbol:
        if (!consumeSkip())
            handleSymbol(token.symbol);
        break;
    case Type::ControlWord:
        handleWord(token, ignorable);
        break;
    case Type::End:
        break;
    }
}

bool RtfParser::consumeSkip()
{
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

void RtfParser::handleSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        appendBytes(std::string_view(&symbol, 1));
        return;
    case '*':
        m_ignorable = true;
        return;
    default:
        break;
    }
    // What follows goes to handleText() directly, so bytes still waiting have to be written first
    // or they would come out after it.
    flushBytes();
    switch (symbol) {
    case '~':
        handleText(u"\u00A0");
        break;
    case '-':
        handleText(u"\u00AD");
        break;
    case '_':
        handleText(u"\u2011");
        break;
    case '\n':
    case '\r':
        // A backslash before a line end is a paragraph mark; macOS writes paragraphs this way.
        if (top().dest == Destination::Text)
            paragraphBreak();
        break;
    default:
        break;
    }
}

void RtfParser::handleWord(const RtfTokenizer::Token &token, bool ignorable)
{
    // No keyword is that long: an overlong word is unknown, whatever its first letters say.
    const RtfKeyword keyword =
        std::ssize(token.text) >= RtfTokenizer::MaxWordLength ? K::Unknown : rtfKeyword(token.text);
    const int parameter = token.parameter;
    const bool hasParameter = token.hasParameter;

    if (keyword == K::Binary) {
        // Binary data is stepped over whatever the destination; it counts as one skipped
        // character after \u.
        if (hasParameter)
            m_tokenizer.skipBytes(parameter);
        consumeSkip();
        return;
    }
    if (consumeSkip())
        return;
    // Waiting bytes belong to the state before this word: a font change below would otherwise
    // alter the code page they are decoded with.
    flushBytes();
    Group &group = top();
    if (group.dest == Destination::Skip)
        return;

    switch (keyword) {
    case K::Unicode:
        if (hasParameter)
            handleUnicode(parameter);
        m_skip = group.unicodeSkip;
        return;
    case K::UnicodeSkip:
        // Lives in the group, so the old count returns when the group closes. A bare word means 1,
        // and the cap of 16 keeps a huge count from swallowing the text.
        group.unicodeSkip = quint8(std::clamp(hasParameter ? parameter : 1, 0, 16));
        return;
    case K::Ansi:
        m_ansiCodePage = 1252;
        return;
    case K::Mac:
        m_ansiCodePage = 10000;
        return;
    case K::Pc:
        m_ansiCodePage = 437;
        return;
    case K::Pca:
        m_ansiCodePage = 850;
        return;
    case K::AnsiCodePage:
        if (hasParameter && parameter > 0)
            m_ansiCodePage = parameter;
        return;
    default:
        break;
    }

    // Known destinations are tried before \* is obeyed, since tables such as {\*\listtable} are
    // written with that mark and must still be read.
    if (handleDestination(keyword))
        return;
    if (ignorable) {
        // \* marks a destination this reader does not know: drop the whole group.
        group.dest = Destination::Skip;
        return;
    }
    // Table destinations take every word that gets this far, so \f inside the font table names an
    // entry and cannot change the font of the text.
    if (handleTableWord(keyword, parameter, hasParameter))
        return;

    switch (keyword) {
    case K::Paragraph:
        if (group.dest == Destination::Text)
            paragraphBreak();
        return;
    case K::Cell:
        // The tab waits for more text. a\cell b\cell followed by a row end gives a, tab, b: the
        // second tab is never written because paragraphBreak() clears it.
        if (group.dest == Destination::Text)
            m_pendingCellTab = true;
        return;
    case K::Line:
        return handleText(u"\u2028");
    case K::Tab:
        return handleText(u"\t");
    case K::EmDash:
        return handleText(u"\u2014");
    case K::EnDash:
        return handleText(u"\u2013");
    case K::EmSpace:
        return handleText(u"\u2003");
    case K::EnSpace:
        return handleText(u"\u2002");
    case K::QuarterEmSpace:
        return handleText(u"\u2005");
    case K::Bullet:
        return handleText(u"\u2022");
    case K::LeftQuote:
        return handleText(u"\u2018");
    case K::RightQuote:
        return handleText(u"\u2019");
    case K::LeftDoubleQuote:
        return handleText(u"\u201C");
    case K::RightDoubleQuote:
        return handleText(u"\u201D");
    case K::ZeroWidthJoiner:
        return handleText(u"\u200D");
    case K::ZeroWidthNonJoiner:
        return handleText(u"\u200C");
    case K::LeftToRightMark:
        return handleText(u"\u200E");
    case K::RightToLeftMark:
        return handleText(u"\u200F");
    default:
        break;
    }
    handleCharacterWord(keyword, parameter, hasParameter);
    handleParagraphWord(keyword, parameter);
}

bool RtfParser::handleDestination(RtfKeyword keyword)
{
    Group &group = top();
    const bool inText = group.dest == Destination::Text;
    // Table and marker destinations open from plain text alone; found anywhere else, they turn the
    // group to Skip so that their contents do not leak into the destination around it.
    const auto enterFromText = [&group, inText](Destination dest) {
        group.dest = inText ? dest : Destination::Skip;
    };
    switch (keyword) {
    case K::FontTable:
        enterFromText(Destination::FontTable);
        return true;
    case K::ColorTable:
        enterFromText(Destination::ColorTable);
        return true;
    case K::ListTable:
        enterFromText(Destination::ListTable);
        return true;
    case K::ListOverrideTable:
        enterFromText(Destination::ListOverrideTable);
        return true;
    case K::Field:
        if (!inText)
            group.dest = Destination::Skip;
        else if (group.role != Role::Field && std::ssize(m_fields) < MaxFieldDepth) {
            group.role = Role::Field;
            // The stack size at this point identifies the field's group. With the field at depth
            // 3, FieldInstruction is accepted only in a group at depth 4, so an instruction nested
            // deeper is not mistaken for it.
            m_fields.push_back(Field{std::ssize(m_stack), {}, -1, false});
        }
        return true;
    case K::FieldInstruction:
        // Only the instruction of the innermost field counts, and only once; it is read for
        // HYPERLINK and nothing else (no INCLUDETEXT, INCLUDEPICTURE or other reference is
        // ever followed).
        if (inText && !m_fields.empty() && m_fields.back().depth == std::ssize(m_stack) - 1 &&
            !m_fields.back().instructionRead) {
            group.dest = Destination::FieldInstruction;
            m_fields.back().instructionRead = true;
        } else {
            group.dest = Destination::Skip;
        }
        return true;
    case K::FieldResult:
        // The link sits in the group's character state, so inner groups inherit it and it ends
        // with the result group. It is -1 until the instruction group has closed, so the
        // instruction has to come first.
        if (inText && !m_fields.empty())
            group.chr.link = m_fields.back().link;
        return true;
    case K::ListText:
    case K::NumberingText:
        enterFromText(Destination::ListText);
        if (inText)
            m_listText.clear();
        return true;
    case K::Numbering:
        enterFromText(Destination::Numbering);
        group.para.numberingStyle = 0;
        group.para.numberingLevel = 0;
        return true;
    case K::List:
        if (group.dest == Destination::ListTable) {
            group.role = Role::List;
            m_listBeingRead = ListDefinition();
        } else {
            group.dest = Destination::Skip;
        }
        return true;
    case K::ListLevel:
        if (group.dest == Destination::ListTable && group.role != Role::ListLevel) {
            group.role = Role::ListLevel;
            m_levelFormat = -1;
            m_levelText.clear();
        } else {
            group.dest = Destination::Skip;
        }
        return true;
    case K::LevelText:
    case K::LevelMarker:
        group.dest =
            group.dest == Destination::ListTable ? Destination::LevelText : Destination::Skip;
        return true;
    case K::ListOverride:
        if (group.dest == Destination::ListOverrideTable) {
            group.role = Role::ListOverride;
            m_overrideListId = 0;
            m_overrideIndex = 0;
        } else {
            group.dest = Destination::Skip;
        }
        return true;
    case K::SkippedDestination:
        group.dest = Destination::Skip;
        return true;
    default:
        return false;
    }
}

bool RtfParser::handleTableWord(RtfKeyword keyword, int parameter, bool hasParameter)
{
    const int value = hasParameter ? parameter : 0;
    switch (top().dest) {
    case Destination::FontTable:
        switch (keyword) {
        case K::FontNumber:
            // Stores the entry before this one under its own number, for tables that leave out the
            // semicolon; this has to happen before the number changes. With no name collected it
            // does nothing.
            commitFont();
            m_fontNumber = value;
            m_fontCodePage = 0;
            return true;
        case K::FontCharset:
            // A code page given by \cpg outranks the charset in either order: that word overwrites
            // the value, while this one fills it in only when it is still 0.
            if (m_fontCodePage == 0)
                m_fontCodePage = RtfByteDecoder::codePageForCharset(value);
            return true;
        case K::FontCodePage:
            if (value > 0)
                m_fontCodePage = value;
            return true;
        default:
            return true; // family, pitch and the rest say nothing about the text
        }
    case Destination::ColorTable:
        switch (keyword) {
        case K::Red:
            m_red = std::clamp(value, 0, 255);
            break;
        case K::Green:
            m_green = std::clamp(value, 0, 255);
            break;
        case K::Blue:
            m_blue = std::clamp(value, 0, 255);
            break;
        default:
            return true;
        }
        // One component is enough to make the entry a real colour, so \red0 gives black and not
        // the automatic entry.
        m_colorGiven = true;
        return true;
    case Destination::ListTable:
        if (keyword == K::ListId && top().role == Role::List)
            m_listBeingRead.id = value;
        else if (keyword == K::LevelNumberFormat && top().role == Role::ListLevel)
            m_levelFormat = value;
        return true;
    case Destination::ListOverrideTable:
        if (top().role == Role::ListOverride) {
            if (keyword == K::ListId)
                m_overrideListId = value;
            else if (keyword == K::ListOverrideIndex)
                m_overrideIndex = value;
        }
        return true;
    case Destination::Numbering:
        handleNumberingWord(keyword, value);
        return true;
    case Destination::LevelText:
        return true;
    default:
        return false;
    }
}

void RtfParser::handleCharacterWord(RtfKeyword keyword, int parameter, bool hasParameter)
{
    CharState &c = top().chr;
    const bool on = !hasParameter || parameter != 0;
    const int index = hasParameter ? std::max(parameter, 0) : 0;
    switch (keyword) {
    case K::Plain: {
        // \plain resets the characters' look, not the link they belong to.
        const int link = c.link;
        c = CharState();
        c.link = link;
        break;
    }
    case K::FontNumber:
        c.font = index;
        break;
    case K::FontSize:
        // Zero means no size was given, and buildCharFormat() then leaves it to the document's
        // default.
        c.halfPoints = hasParameter && parameter > 0 ? std::min(parameter, MaxHalfPoints) : 0;
        break;
    case K::Bold:
        c.bold = on;
        break;
    case K::Italic:
        c.italic = on;
        break;
    case K::Strike:
    case K::StrikeDouble:
        c.strike = on;
        break;
    case K::Underline:
        c.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineDotted:
        c.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineDashed:
        c.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineDashDotted:
        c.underline = on ? QTextCharFormat::DashDotLine : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineDashDotDotted:
        c.underline = on ? QTextCharFormat::DashDotDotLine : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineWave:
        c.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline;
        break;
    case K::UnderlineNone:
        c.underline = QTextCharFormat::NoUnderline;
        break;
    case K::ForegroundColor:
        c.foreground = index;
        break;
    case K::BackgroundColor:
        c.background = index;
        break;
    case K::Superscript:
        c.vertical = on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
        break;
    case K::Subscript:
        c.vertical = on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal;
        break;
    case K::NoSuperSub:
        c.vertical = QTextCharFormat::AlignNormal;
        break;
    case K::Up:
        c.vertical = !hasParameter || parameter > 0 ? QTextCharFormat::AlignSuperScript
                                                    : QTextCharFormat::AlignNormal;
        break;
    case K::Down:
        c.vertical = !hasParameter || parameter > 0 ? QTextCharFormat::AlignSubScript
                                                    : QTextCharFormat::AlignNormal;
        break;
    case K::Hidden:
        c.hidden = on;
        break;
    default:
        break;
    }
}

void RtfParser::handleParagraphWord(RtfKeyword keyword, int parameter)
{
    ParaState &p = top().para;
    switch (keyword) {
    case K::ParagraphDefault:
        p = ParaState();
        break;
    case K::AlignLeft:
        p.alignment = 0;
        break;
    case K::AlignCenter:
        p.alignment = 1;
        break;
    case K::AlignRight:
        p.alignment = 2;
        break;
    case K::AlignJustify:
        p.alignment = 3;
        break;
    case K::LeftIndent:
        p.leftIndent = clampTwips(parameter);
        break;
    case K::RightIndent:
        p.rightIndent = clampTwips(parameter);
        break;
    case K::FirstIndent:
        p.firstIndent = clampTwips(parameter);
        break;
    case K::SpaceBefore:
        p.spaceBefore = clampTwips(parameter);
        break;
    case K::SpaceAfter:
        p.spaceAfter = clampTwips(parameter);
        break;
    case K::ListOverrideIndex:
        p.listOverride = std::max(parameter, 0);
        break;
    case K::ListLevelIndex:
        // Nine levels, which fit the low byte of the list key that decideList() builds and match
        // the loop in attachToList().
        p.listLevel = std::clamp(parameter, 0, 8);
        break;
    default:
        break;
    }
}

void RtfParser::handleNumberingWord(RtfKeyword keyword, int parameter)
{
    ParaState &p = top().para;
    // A bullet wins over number formats: once the style is disc, later format words in the same
    // group leave it alone.
    const auto setFormat = [&p](QTextListFormat::Style style) {
        if (p.numberingStyle != QTextListFormat::ListDisc)
            p.numberingStyle = style;
    };
    switch (keyword) {
    case K::NumberingBullet:
        p.numberingStyle = QTextListFormat::ListDisc;
        p.numberingLevel = 0;
        break;
    case K::NumberingBody:
    case K::NumberingLevel:
        if (p.numberingStyle == 0)
            p.numberingStyle = QTextListFormat::ListDecimal;
        // The word counts from 1 and levels here from 0, so a parameter of 1 gives level 0 and 9
        // gives level 8.
        p.numberingLevel =
            qint8(keyword == K::NumberingLevel ? std::clamp(parameter - 1, 0, 8) : 0);
        break;
    case K::NumberingContinue:
        p.numberingStyle = 0;
        break;
    case K::NumberingDecimal:
        setFormat(QTextListFormat::ListDecimal);
        break;
    case K::NumberingUpperLetter:
        setFormat(QTextListFormat::ListUpperAlpha);
        break;
    case K::NumberingLowerLetter:
        setFormat(QTextListFormat::ListLowerAlpha);
        break;
    case K::NumberingUpperRoman:
        setFormat(QTextListFormat::ListUpperRoman);
        break;
    case K::NumberingLowerRoman:
        setFormat(QTextListFormat::ListLowerRoman);
        break;
    default:
        break;
    }
}

void RtfParser::pushGroup()
{
    if (std::ssize(m_stack) >= MaxGroupDepth) {
        // The group is counted and not stored; handle() drops its contents until the count is back
        // at 0.
        ++m_overflowDepth;
        return;
    }
    if (m_stack.empty()) {
        m_stack.push_back(Group());
        return;
    }
    Group group = m_stack.back();
    // The copy inherits destination and formatting, but not the role: popGroup() acts on the role,
    // and an inherited one would commit the same list or field twice.
    group.role = Role::None;
    m_stack.push_back(group);
}

void RtfParser::popGroup()
{
    if (m_stack.size() == 1) {
        // The document's own group: whatever follows it is not part of the document.
        finishDocument();
        stop(false);
        return;
    }
    const Group closed = m_stack.back();
    m_stack.pop_back();
    Group &parent = m_stack.back();
    switch (closed.role) {
    case Role::Field:
        if (!m_fields.empty())
            m_fields.pop_back();
        break;
    case Role::List:
        if (std::ssize(m_listDefinitions) < MaxListDefinitions ||
            m_listDefinitions.contains(m_listBeingRead.id))
            m_listDefinitions.insert(m_listBeingRead.id, m_listBeingRead);
        break;
    case Role::ListLevel:
        commitListLevel();
        break;
    case Role::ListOverride:
        if (m_overrideIndex > 0 && (std::ssize(m_listOverrides) < MaxListOverrides ||
                                    m_listOverrides.contains(m_overrideIndex)))
            m_listOverrides.insert(m_overrideIndex, m_overrideListId);
        break;
    case Role::None:
        break;
    }
    // A destination ends when the group that switched to it closes, and that shows as a difference
    // from the parent. In {\fonttbl{\f0 Arial;}} the inner group shares FontTable with its parent,
    // so it only stores an entry; the outer one ends the table.
    if (closed.dest != parent.dest)
        closeDestination(closed, parent);
    else if (closed.dest == Destination::FontTable)
        commitFont(); // an entry in its own group may lack its ';'
}

void RtfParser::closeDestination(const Group &closed, Group &parent)
{
    switch (closed.dest) {
    case Destination::FontTable:
        commitFont();
        break;
    case Destination::ColorTable:
        // Catches a last colour without a semicolon. After a proper semicolon nothing is pending,
        // and committing anyway would add a spurious automatic entry.
        if (m_colorGiven)
            commitColor();
        break;
    case Destination::FieldInstruction:
        resolveFieldInstruction();
        break;
    case Destination::ListText:
        // Marker text after the paragraph's first text: decided already, so place it now.
        if (m_paragraphHasContent && !m_inList && !m_listText.isEmpty())
            appendToDocument(m_listText, m_listTextState);
        // If the paragraph has no text yet, the marker is kept for beginContent() to place or
        // discard.
        if (m_paragraphHasContent)
            m_listText.clear();
        break;
    case Destination::Numbering:
        // The numbering words took effect inside their own group, whose state is gone after the
        // pop, so the result is handed to the group around it.
        parent.para.numberingStyle = closed.para.numberingStyle;
        parent.para.numberingLevel = closed.para.numberingLevel;
        break;
    default:
        break;
    }
}

void RtfParser::appendBytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    switch (top().dest) {
    case Destination::Skip:
    case Destination::ListTable:
    case Destination::ListOverrideTable:
    case Destination::Numbering:
        return;
    default:
        m_bytes.append(bytes.data(), qsizetype(bytes.size()));
    }
}

// Bytes from plain text and hex escapes pile up until here, so a multi-byte character is decoded
// whole: in code page 932, \'82\'a0 is one character and would be broken if decoded byte by byte.
void RtfParser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString text = m_decoder.decode(m_bytes, codePageFor(top().chr));
    m_bytes.truncate(0);
    handleText(text);
}

void RtfParser::handleUnicode(int value)
{
    if (value < 0)
        value += 65536; // RTF writes code units above 32767 as negative numbers
    // -3913 becomes 61623, or 0xF0B7. A value still negative after the shift, or above 0xFFFF, is
    // no UTF-16 unit and is ignored.
    if (value < 0 || value > 0xFFFF)
        return;
    const char16_t c = char16_t(value);
    handleText(QStringView(&c, 1));
}

void RtfParser::handleText(QStringView text)
{
    const auto appendLimited = [text](QString &target, qsizetype limit) {
        target.append(text.first(std::clamp<qsizetype>(limit - target.size(), 0, text.size())));
    };
    switch (top().dest) {
    case Destination::Text:
        appendToDocument(text, top().chr);
        break;
    case Destination::FontTable:
        for (QChar c : text) {
            if (c == QLatin1Char(';'))
                commitFont();
            else if (!isControl(c.unicode()) && m_fontName.size() < MaxFontNameLength)
                m_fontName.append(c);
        }
        break;
    case Destination::ColorTable:
        for (QChar c : text) {
            if (c == QLatin1Char(';'))
                commitColor();
        }
        break;
    case Destination::FieldInstruction:
        if (!m_fields.empty())
            appendLimited(m_fields.back().instruction, MaxInstructionLength);
        break;
    case Destination::ListText:
        appendLimited(m_listText, MaxMarkerLength);
        // Kept because the marker may end up as visible text, which then has to look as it was
        // written.
        m_listTextState = top().chr;
        break;
    case Destination::LevelText:
        appendLimited(m_levelText, MaxMarkerLength);
        break;
    default:
        break;
    }
}

void RtfParser::appendToDocument(QStringView text, const CharState &state)
{
    // Hidden text leaves no trace: it does not start the paragraph, place a marker or release a
    // waiting tab.
    if (state.hidden || m_stopped)
        return;
    beginContent();
    if (m_pendingCellTab) {
        m_pendingCellTab = false;
        appendChars(u"\t", state);
    }
    appendChars(text, state);
}

void RtfParser::appendChars(QStringView text, const CharState &state)
{
    if (!(m_runState == state)) {
        // An empty run can simply take on the new look. Otherwise the run is written out first,
        // because a run has one format; past the limit the old look continues and the result is
        // flagged as truncated.
        if (m_run.isEmpty()) {
            m_runState = state;
        } else if (m_runs < MaxRuns) {
            flushRun();
            m_runState = state;
        } else {
            m_truncated = true;
        }
    }
    const qsizetype start = m_run.size();
    m_run.resize(start + text.size());
    char16_t *out = reinterpret_cast<char16_t *>(m_run.data()) + start;
    qsizetype written = 0;
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (isControl(u) && u != u'\t')
            continue;
        // Characters QTextDocument gives a meaning of its own to never come from the input.
        if (u == 0x2029)
            u = 0x2028;
        else if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC || u >= 0xFFFE)
            u = 0xFFFD;
        if (m_output >= m_outputLimit) {
            stop(true);
            break;
        }
        ++m_output;
        out[written++] = u;
    }
    m_run.resize(start + written);
}

void RtfParser::beginContent()
{
    if (m_paragraphHasContent)
        return;
    m_paragraphHasContent = true;
    // The choice falls at the first text or, for an empty paragraph, at its end. It has to come
    // before the marker is dealt with, because the marker is written only when the paragraph is
    // not a list item.
    decideList();
    // A list item shown as a QTextList draws its own marker; otherwise the written marker
    // ("•", "1.") stays as text.
    if (!m_inList && !m_listText.isEmpty())
        appendChars(m_listText, m_listTextState);
    m_listText.clear();
}

void RtfParser::flushRun()
{
    if (m_run.isEmpty())
        return;
    // Lone surrogates (from a broken \u pair) become replacement characters.
    const qsizetype n = m_run.size();
    // A high and a low half side by side are stepped over together; a half left alone is replaced.
    // The two halves of a pair split by a change of look fall into different runs, so both are
    // replaced.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = m_run.at(i);
        if (c.isHighSurrogate() && i + 1 < n && m_run.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            m_run[i] = QChar::ReplacementCharacter;
    }
    m_cursor.insertText(m_run, charFormat(m_runState));
    m_run.resize(0);
    ++m_runs;
}

void RtfParser::paragraphBreak()
{
    if (m_stopped)
        return;
    flushRun();
    // Margins and list membership go on the block the cursor is in, so this must happen before the
    // new block is inserted.
    finishParagraph();
    if (++m_paragraphs > MaxParagraphs || m_output >= m_outputLimit) {
        stop(true);
        return;
    }
    ++m_output;
    // Fresh formats keep the new block from inheriting margins or the list of the one before. The
    // group's paragraph state is not reset, so RTF properties carry on until ParagraphDefault.
    m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    m_paragraphFinished = false;
    m_paragraphHasContent = false;
    m_pendingCellTab = false;
    m_listDecided = false;
    m_inList = false;
    m_listText.clear();
}

void RtfParser::finishParagraph()
{
    if (m_paragraphFinished)
        return;
    // Set at once so that a second call does nothing: when paragraphBreak() stops on a limit,
    // finishDocument() calls this again, and a list item would otherwise be added twice.
    m_paragraphFinished = true;
    beginContent(); // an empty list item still takes its list
    flushRun();
    // The paragraph's properties are those in force at its end.
    const ParaState &p = top().para;
    QTextBlockFormat format;
    switch (p.alignment) {
    case 1:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case 2:
        format.setAlignment(Qt::AlignRight);
        break;
    case 3:
        format.setAlignment(Qt::AlignJustify);
        break;
    default:
        break;
    }
    // A QTextList indents its items itself; the written indents serve other readers.
    if (!m_inList) {
        // Twips become points: 720 gives 36.0.
        if (p.leftIndent != 0)
            format.setLeftMargin(p.leftIndent / 20.0);
        if (p.rightIndent != 0)
            format.setRightMargin(p.rightIndent / 20.0);
        if (p.firstIndent != 0)
            format.setTextIndent(p.firstIndent / 20.0);
        if (p.spaceBefore != 0)
            format.setTopMargin(p.spaceBefore / 20.0);
        if (p.spaceAfter != 0)
            format.setBottomMargin(p.spaceAfter / 20.0);
    }
    if (!format.properties().isEmpty())
        m_cursor.setBlockFormat(format);
    // Comes last, because setBlockFormat() replaces the whole block format, and list membership is
    // part of it.
    if (m_inList)
        attachToList();
}

void RtfParser::decideList()
{
    if (m_listDecided)
        return;
    m_listDecided = true;
    m_inList = false;
    const ParaState &p = top().para;
    qint8 style = 0;
    int level = 0;
    quint64 key = 0;
    if (p.listOverride > 0) {
        const auto override = m_listOverrides.constFind(p.listOverride);
        if (override != m_listOverrides.constEnd()) {
            const auto definition = m_listDefinitions.constFind(*override);
            if (definition != m_listDefinitions.constEnd() && definition->levelCount > 0) {
                // A level deeper than the list defines borrows the style of the last defined
                // level, but keeps its own number for indent and key.
                style = definition->styles[std::min(p.listLevel, definition->levelCount - 1)];
                level = p.listLevel;
                // Override 3 at level 2 gives 0x302. Paragraphs with the same key share one
                // QTextList, so its numbering runs on across plain paragraphs in between.
                key = (quint64(quint32(p.listOverride)) << 8) | quint64(level);
            }
        }
    } else if (p.numberingStyle != 0) {
        style = p.numberingStyle;
        level = p.numberingLevel;
        // Bit 40 lies above the largest key an override can make, so the two kinds never share a
        // list. The style is part of the key, so a change of style starts another list.
        key = (quint64(1) << 40) | (quint64(quint8(style)) << 8) | quint64(level);
    }
    if (style == 0)
        return;
    // Joining a list costs its present length. One flat list uses up the budget after 1414 items;
    // the paragraphs after that stay plain and show their written markers.
    const auto list = m_textLists.constFind(key);
    const qint64 count = list != m_textLists.constEnd() ? (*list)->count() : 0;
    if (m_listWork + count > ListWorkBudget)
        return;
    m_inList = true;
    m_listKey = key;
    m_listStyle = style;
    m_listLevel = level;
}

void RtfParser::attachToList()
{
    auto list = m_textLists.find(m_listKey);
    if (list == m_textLists.end()) {
        QTextListFormat format;
        format.setStyle(QTextListFormat::Style(m_listStyle));
        format.setIndent(m_listLevel + 1);
        m_textLists.insert(m_listKey, m_cursor.createList(format));
    } else {
        m_listWork += (*list)->count();
        (*list)->add(m_cursor.block());
    }
    // An item restarts the numbering of the deeper levels of its list.
    const quint64 base = m_listKey & ~quint64(0xFF);
    // For key 0x302 this forgets 0x303 to 0x308. The lists stay in the document; the next deeper
    // item just finds no entry and creates a new one.
    for (int level = int(m_listKey & 0xFF) + 1; level < 9; ++level)
        m_textLists.remove(base | quint64(level));
}

// The reference points into the cache and holds only until the next call, which may clear or grow
// it. When full, the cache is emptied whole, and formats are rebuilt as needed.
const QTextCharFormat &RtfParser::charFormat(const CharState &state)
{
    for (const CachedFormat &cached : m_formatCache) {
        if (cached.state == state)
            return cached.format;
    }
    if (m_formatCache.size() >= MaxCachedFormats)
        m_formatCache.clear();
    m_formatCache.push_back(CachedFormat{state, buildCharFormat(state)});
    return m_formatCache.back().format;
}

// Sets a property only where the state asks for one, so the document's own defaults apply
// elsewhere. Half-points are halved, 25 giving 12.5, and an unknown font or colour number adds
// nothing.
QTextCharFormat RtfParser::buildCharFormat(const CharState &state) const
{
    QTextCharFormat format;
    if (state.font >= 0) {
        const auto font = m_fonts.constFind(state.font);
        if (font != m_fonts.constEnd())
            format.setFontFamilies({font->name});
    }
    if (state.halfPoints > 0)
        format.setFontPointSize(state.halfPoints / 2.0);
    if (state.bold)
        format.setFontWeight(QFont::Bold);
    if (state.italic)
        format.setFontItalic(true);
    if (state.underline != QTextCharFormat::NoUnderline)
        format.setUnderlineStyle(QTextCharFormat::UnderlineStyle(state.underline));
    if (state.strike)
        format.setFontStrikeOut(true);
    if (const QColor foreground = color(state.foreground); foreground.isValid())
        format.setForeground(foreground);
    // Background 0 means none, whatever the table's first entry is (\highlight0, \cb0).
    if (const QColor background = state.background > 0 ? color(state.background) : QColor();
        background.isValid())
        format.setBackground(background);
    if (state.vertical != QTextCharFormat::AlignNormal)
        format.setVerticalAlignment(QTextCharFormat::VerticalAlignment(state.vertical));
    if (state.link >= 0 && state.link < m_links.size()) {
        format.setAnchor(true);
        format.setAnchorHref(m_links.at(state.link));
    }
    return format;
}

QColor RtfParser::color(int index) const
{
    if (index < 0 || index >= std::ssize(m_colors))
        return {};
    return m_colors[std::size_t(index)];
}

// The font's own code page comes first; a font that is unknown or has code page 0 falls back to
// the document's.
int RtfParser::codePageFor(const CharState &state) const
{
    if (state.font >= 0) {
        const auto font = m_fonts.constFind(state.font);
        if (font != m_fonts.constEnd() && font->codePage != 0)
            return font->codePage;
    }
    return m_ansiCodePage;
}

// Reached from a semicolon, the next font number and the end of a group, so the same entry may be
// offered twice. Clearing the name makes the second call do nothing.
void RtfParser::commitFont()
{
    const QString name = m_fontName.trimmed();
    m_fontName.clear();
    if (name.isEmpty())
        return;
    if (std::ssize(m_fonts) >= MaxFonts && !m_fonts.contains(m_fontNumber))
        return;
    m_fonts.insert(m_fontNumber, Font{name, m_fontCodePage});
}

void RtfParser::commitColor()
{
    // An entry with no components is "automatic" (entry 0 of most tables).
    if (std::ssize(m_colors) < MaxColors)
        m_colors.push_back(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
    // Components left out of the next entry must count as 0 and not carry over.
    m_red = m_green = m_blue = 0;
    m_colorGiven = false;
}

void RtfParser::commitListLevel()
{
    // Levels beyond the fixed array are ignored; the count also serves as the index of the next
    // one.
    if (m_listBeingRead.levelCount >= int(m_listBeingRead.styles.size()))
        return;
    m_listBeingRead.styles[std::size_t(m_listBeingRead.levelCount++)] =
        listStyleForLevel(m_levelFormat, m_levelText);
}

void RtfParser::resolveFieldInstruction()
{
    if (m_fields.empty())
        return;
    Field &field = m_fields.back();
    const QString url = hyperlinkTarget(field.instruction);
    field.instruction.clear();
    if (url.isEmpty() || m_links.size() >= MaxLinks)
        return;
    field.link = int(m_links.size());
    m_links.append(url);
}

// Runs while the stack still has a group, because the last paragraph takes its properties from the
// top one. Emptying the stack afterwards tells parse() that the work is done.
void RtfParser::finishDocument()
{
    flushBytes();
    finishParagraph();
    m_stack.clear();
}

// Once set, the truncated flag stays: a normal end after a frozen look still reports the loss.
void RtfParser::stop(bool truncated)
{
    m_stopped = true;
    m_truncated = m_truncated || truncated;
}

} // namespace sw::richtext
