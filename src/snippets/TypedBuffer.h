#pragma once

#include "platform/GlobalKeyEvent.h"
#include "snippets/Snippet.h"

#include <QList>
#include <QString>

#include <optional>

namespace sw {

// The characters typed lately in other applications, and the snippet whose trigger they end
// with. Lives in memory only: never logged, stored or sent anywhere. Main thread only.
class TypedBuffer
{
public:
    static constexpr qsizetype MaxLength = 50;

    // The snippets that may expand, in list order (the first wins a tie).
    void setSnippets(const QList<Snippet> &snippets);
    // Takes one key; answers the snippet to expand, after which the buffer is empty.
    std::optional<Snippet> handleKey(const GlobalKeyEvent &event);
    void clear() { m_text.clear(); }
    // Only for tests.
    const QString &text() const { return m_text; }

private:
    struct Candidate
    {
        Snippet snippet;
        QString trigger; // comparable form
        qsizetype length = 0;
    };

    void removeLastCharacter();

    QList<Candidate> m_candidates;
    QString m_text;
};

} // namespace sw
