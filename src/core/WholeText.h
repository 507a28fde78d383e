#pragma once

#include <QString>

#include <utility>

namespace sw {

// The whole of an item's text, or the news that it could not be read whole (a failing disk, a
// store cut or changed by someone). A failure carries no text at all, so nothing can hand a
// shorter text on as if it were the text: a caller looks, and where it does nothing it says
// why() to the user.
class WholeText
{
public:
    static WholeText of(QString text) { return WholeText(std::move(text), true); }
    static WholeText unreadable() { return WholeText(QString(), false); }

    bool isWhole() const { return m_whole; }
    explicit operator bool() const { return m_whole; }
    // The text; empty for a failure.
    const QString &text() const & { return m_text; }
    QString text() && { return std::move(m_text); }
    // For people, a sentence on why the text cannot be used; empty when whole.
    QString why() const { return m_whole ? QString() : unreadableWhy(); }
    static QString unreadableWhy();

private:
    WholeText(QString text, bool whole)
        : m_text(std::move(text))
        , m_whole(whole)
    {
    }

    QString m_text;
    bool m_whole;
};

} // namespace sw
