#pragma once

#include "core/ClipboardItem.h"

#include <QString>
#include <QUuid>

#include <functional>

namespace sw {

// One quick action: a button of the quick-actions bar and a row of a card's "Quick Actions"
// menu. The effect works on values taken when the list was built and ignores the item it gets.
struct QuickAction
{
    // Fresh every time the list is built.
    QUuid id = QUuid::createUuid();
    // As shown to people.
    QString title;
    // The name of its symbol ("paintpalette", "folder"...).
    QString icon;
    std::function<void(const ClipboardItem &)> action;
};

} // namespace sw
