#include "ui/OwnedWindow.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace sw {

bool isOwnedWindow(const QWidget *owner, const QWindow *window)
{
    if (!owner || !window)
        return false;
    if (const QWindow *own = owner->windowHandle()) {
        for (const QWindow *w = window; w; w = w->transientParent()) {
            if (w == own)
                return true;
        }
    }
    for (QWidget *topLevel : QApplication::topLevelWidgets()) {
        if (topLevel->windowHandle() != window)
            continue;
        for (const QWidget *w = topLevel; w; w = w->parentWidget()) {
            if (w == owner)
                return true;
        }
    }
    return false;
}

} // namespace sw
