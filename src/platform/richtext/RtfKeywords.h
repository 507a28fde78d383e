#pragma once

#include <QtGlobal>

#include <string_view>

namespace sw::richtext {

// The control words the reader acts on. Every other word is ignored (or, after \*, starts a
// skipped destination).
enum class RtfKeyword : quint8 {
    Unknown,
    // Document header
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    UnicodeSkip, // \ucN
    Unicode,     // \uN
    Binary,      // \binN
    // Destinations the reader understands
    FontTable,
    ColorTable,
    ListTable,
    ListOverrideTable,
    Field,
    FieldInstruction,
    FieldResult,
    ListText,
    NumberingText, // \pntext
    Numbering,     // \pn
    List,
    ListLevel,
    ListOverride,
    LevelText,
    LevelMarker,
    SkippedDestination, // pictures, objects, shapes, headers, document info...
    // Inside tables
    FontNumber, // \fN: a table entry in the font table, the run's font elsewhere
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    ListId,
    LevelNumberFormat,
    ListOverrideIndex, // \lsN: a paragraph's list, or an override's index
    ListLevelIndex,    // \ilvlN
    // Character formatting
    Plain,
    FontSize,
    Bold,
    Italic,
    Underline,
    UnderlineDotted,
    UnderlineDashed,
    UnderlineDashDotted,
    UnderlineDashDotDotted,
    UnderlineWave,
    UnderlineNone,
    Strike,
    StrikeDouble,
    ForegroundColor,
    BackgroundColor, // \cb, \highlight and \chcbpat
    Superscript,
    Subscript,
    NoSuperSub,
    Up,
    Down,
    Hidden,
    // Paragraph formatting
    ParagraphDefault,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    // Old-style numbering inside \pn
    NumberingBullet,
    NumberingBody,
    NumberingContinue,
    NumberingLevel,
    NumberingDecimal,
    NumberingUpperLetter,
    NumberingLowerLetter,
    NumberingUpperRoman,
    NumberingLowerRoman,
    // Breaks and special characters
    Paragraph, // \par, \sect, \page, \row...
    Line,
    Tab,
    Cell,
    EmDash,
    EnDash,
    EmSpace,
    EnSpace,
    QuarterEmSpace,
    Bullet,
    LeftQuote,
    RightQuote,
    LeftDoubleQuote,
    RightDoubleQuote,
    ZeroWidthJoiner,
    ZeroWidthNonJoiner,
    LeftToRightMark,
    RightToLeftMark,
};

// Looks a control word up (case-sensitive, as RTF is). Safe from any thread.
RtfKeyword rtfKeyword(std::string_view word);

} // namespace sw::richtext
