/*
 * Splits at each "+" that follows collected text: in "Super++" the first "+" closes "Super" and
 * the second, with nothing collected, becomes the cap itself.
 */
#include "settings/ShortcutKeyCaps.h"

namespace sw {

QStringList keyCapsFromShortcutText(const QString &text)
{
    QStringList caps;
    QString current;
    for (const QChar c : text) {
        if (c == u'+' && !current.isEmpty()) {
            caps.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.trimmed().isEmpty())
        caps.append(current.trimmed());
    // Blank pieces between separators are trimmed to empty strings; they give no cap.
    caps.removeAll(QString());
    return caps;
}

QString renderShortcutText(const std::function<QString()> &renderer)
{
    return renderer ? renderer() : QString();
}

} // namespace sw
