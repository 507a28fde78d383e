/*
 * Follows typed text key by key and finds the enabled snippet whose trigger it ends with.
 * setSnippets prepares the candidates; handleKey then appends each key's text to m_text and
 * compares its end with them, while caret keys, shortcuts and a match empty it. Text and triggers
 * both pass through comparableText, so they meet in the same form.
 */
#include "snippets/TypedBuffer.h"

#include "platform/KeyCodes.h"
#include "snippets/Graphemes.h"

#include <array>

namespace sw {
namespace {

// Keys that move the caret or leave the text: what was typed before no longer leads to it.
constexpr std::array<quint32, 10> EmptyingKeys = {
    CarbonKey::LeftArrow, CarbonKey::RightArrow,   CarbonKey::DownArrow, CarbonKey::UpArrow,
    CarbonKey::Escape,    115 /* Home */,          119 /* End */,        116 /* Page Up */,
    121 /* Page Down */,  CarbonKey::ForwardDelete};

bool isEmptyingKey(std::optional<quint32> keyCode)
{
    return keyCode &&
           std::find(EmptyingKeys.begin(), EmptyingKeys.end(), *keyCode) != EmptyingKeys.end();
}

} // namespace

void TypedBuffer::setSnippets(const QList<Snippet> &snippets)
{
    m_candidates.clear();
    for (const Snippet &snippet : snippets) {
        if (!snippet.isEnabled || snippet.trigger.isEmpty())
            continue;
        const QString trigger = comparableText(snippet.trigger);
        m_candidates.append(Candidate{snippet, trigger, graphemeCount(trigger)});
    }
}

std::optional<Snippet> TypedBuffer::handleKey(const GlobalKeyEvent &event)
{
    // On Linux the caret keys type nothing, so they are told by position before the text.
    if (isEmptyingKey(event.keyCode)) {
        m_text.clear();
        return std::nullopt;
    }
    if (event.text.isEmpty())
        return std::nullopt;
    // A shortcut that carries no text has already returned above and leaves the buffer as it was.
    if (event.hasModifier(Qt::ControlModifier) || event.hasModifier(Qt::AltModifier) ||
        event.hasModifier(Qt::MetaModifier)) {
        m_text.clear();
        return std::nullopt;
    }
    // The key gets this far only with text of its own, which must not be appended.
    if (event.keyCode == CarbonKey::Delete) {
        removeLastCharacter();
        return std::nullopt;
    }

    m_text = comparableText(m_text + event.text);
    QList<qsizetype> boundaries = graphemeBoundaries(m_text);
    // The boundaries include both 0 and the end of the text, so there is one more than there are
    // characters.
    const qsizetype count = boundaries.size() - 1;
    if (count > MaxLength) {
        // With 52 characters the cut is boundary 2: the first two go, and the remaining boundaries
        // shift to start at 0 again.
        const qsizetype cut = boundaries.at(count - MaxLength);
        m_text = m_text.mid(cut);
        boundaries.remove(0, count - MaxLength);
        for (qsizetype &boundary : boundaries)
            boundary -= cut;
    }

    const Candidate *chosen = nullptr;
    for (const Candidate &candidate : std::as_const(m_candidates)) {
        // The longest matching trigger wins; the strict comparison keeps the earlier snippet on a
        // tie.
        if ((!chosen || candidate.length > chosen->length) &&
            endsWithCharacters(m_text, boundaries, candidate.trigger))
            chosen = &candidate;
    }
    if (!chosen)
        return std::nullopt;
    Snippet snippet = chosen->snippet;
    m_text.clear();
    return snippet;
}

void TypedBuffer::removeLastCharacter()
{
    if (m_text.isEmpty())
        return;
    // Removes a whole grapheme, which may be several QChars. Text that is not empty has at least
    // two boundaries, so size - 2 is valid.
    const QList<qsizetype> boundaries = graphemeBoundaries(m_text);
    m_text.truncate(boundaries.at(boundaries.size() - 2));
}

} // namespace sw
