/*
 * Turns text into a QUrl in two stages: a cheap screen of the characters, then Qt's strict parser.
 */
#include "core/UrlText.h"

namespace sw {

namespace {

bool hasOnlyURLCharacters(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Surrogate halves also lie above 0x7F, so an emoji fails at its first unit.
        if (u <= 0x20 || u >= 0x7F)
            return false;
        switch (u) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::optional<QUrl> parseURL(const QString &text)
{
    if (text.isEmpty() || !hasOnlyURLCharacters(text))
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // The result may lack a scheme: "hello" passes as a relative reference.
    return url;
}

} // namespace sw
