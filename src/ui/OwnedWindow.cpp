#include "ui/OwnedWindow.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace sw {

bool isOwnedWindow(const QWidget *owner, const QWindow *window)
{
    if (!owner || !window)
        return false;
    // Native children (a video surface makes its window's widgets native) take the focus for
    // the window they lie in: climb to it through parents as well as transient parents.
    if (const QWindow *own = owner->windowHandle()) {
        for (const QWindow *w = window; w; w = w->parent(QWindow::IncludeTransients)) {
            if (w == own)
                return true;
        }
    }
    const QWindow *top = window;
    while (top->parent())
        top = top->parent();
    for (QWidget *topLevel : QApplication::topLevelWidgets()) {
        if (topLevel->windowHandle() != top)
            continue;
        for (const QWidget *w = topLevel; w; w = w->parentWidget()) {
            if (w == owner)
                return true;
        }
    }
    return false;
}

} // namespace sw
