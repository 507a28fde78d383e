#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace sw {

// The key caps of a rendered shortcut text: "Shift+Super+A" gives "Shift", "Super", "A". A "+" that
// stands where a key name belongs is that key ("Super++" gives "Super", "+").
QStringList keyCapsFromShortcutText(const QString &text);

// The text a renderer gives, or empty when there is no renderer.
QString renderShortcutText(const std::function<QString()> &renderer);

} // namespace sw
