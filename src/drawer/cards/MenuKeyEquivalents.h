#pragma once

#include <QObject>

class QAction;
class QKeyEvent;
class QMenu;

namespace sw {

// Lets a menu's entries answer their keys while the menu is open: a key one of the menu's own
// entries carries (Return, Shift+Return, Ctrl+C, …) closes the menu and chooses that entry, also
// while one of its submenus is open. Qt's menus otherwise take Return for the highlighted entry
// and swallow the others. Return and Space still choose a highlighted entry. Main thread only.
class MenuKeyEquivalents : public QObject
{
    Q_OBJECT
public:
    // Watches `menu` and the submenus it holds now; lives as long as the menu.
    static void install(QMenu &menu);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MenuKeyEquivalents(QMenu &menu);
    void watch(QMenu &menu);
    QAction *actionFor(const QKeyEvent &event) const;

    QMenu &m_menu;
};

} // namespace sw
