#pragma once

#include "ui/Palette.h"

#include <QList>
#include <QString>
#include <QTextLayout>

class QObject;
class QTextDocument;

namespace sw {

// Code text with the token class of each coloured stretch. It holds no colours: they are resolved
// when drawn, so a cached result follows a later switch between light and dark. Immutable once
// built; safe to read from any thread. Positions are UTF-16 code units.
class HighlightedCode
{
public:
    enum class Token : quint8 { Plain, Keyword, Number, String, Comment };

    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        Token token = Token::Plain;

        friend bool operator==(const Run &, const Run &) = default;
    };

    HighlightedCode() = default;
    // runs: ascending, not overlapping, none Plain.
    HighlightedCode(QString text, QList<Run> runs);

    const QString &text() const { return m_text; }
    const QList<Run> &runs() const { return m_runs; }
    Token tokenAt(qsizetype position) const;

    // Foreground colours of the coloured runs, for a QTextLayout drawn in the base font
    // (SyntaxHighlighter::font()) and the palette's text colour.
    QList<QTextLayout::FormatRange> formats(ColorAppearance appearance) const;
    QList<QTextLayout::FormatRange> formats(const QPalette &drawing) const
    {
        return formats(Palette::appearanceOf(drawing));
    }
    // A document for a QTextEdit: the text in the base font with the colours applied. Needs a
    // GUI application.
    QTextDocument *toDocument(ColorAppearance appearance, QObject *parent = nullptr) const;

private:
    QString m_text;
    QList<Run> m_runs;
};

} // namespace sw
