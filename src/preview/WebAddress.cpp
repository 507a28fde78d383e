/*
 * Turns a text into a web address or nothing: inner white space is refused, an explicit http or
 * https address is parsed strictly, other schemes are dropped, and a text without a scheme is left
 * to Qt's guess.
 */
#include "preview/WebAddress.h"

#include <QRegularExpression>

namespace sw {

std::optional<QUrl> previewableUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    QUrl url;
    if (const auto match = scheme.match(trimmed); match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name != QLatin1String("http") && name != QLatin1String("https"))
            return std::nullopt;
        url = QUrl(trimmed, QUrl::StrictMode);
    } else {
        url = QUrl::fromUserInput(trimmed);
        // Links without a scheme are taken as secure ones.
        if (url.scheme() == QLatin1String("http"))
            url.setScheme(QStringLiteral("https"));
    }
    // Checked again because the guess can give other schemes: a host starting with "ftp." becomes
    // ftp and an absolute path becomes file.
    const QString name = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (name != QLatin1String("http") && name != QLatin1String("https")))
        return std::nullopt;
    return url;
}

} // namespace sw
