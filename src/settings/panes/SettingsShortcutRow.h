#pragma once

#include "settings/panes/SettingsRow.h"

namespace sw {

class PaletteLabel;

// A title and a key cap: the shortcut's text in 12-point medium monospaced strong text, padded
// 8 × 3 on the raised surface, outlined 1 wide in the border grey. Main thread only.
class SettingsShortcutRow : public SettingsRow
{
    Q_OBJECT
public:
    SettingsShortcutRow(const QString &title, const QString &shortcut, QWidget *parent = nullptr);

    QString shortcut() const;
    QWidget *keyCap() const { return m_cap; }

private:
    QWidget *m_cap;
    PaletteLabel *m_text;
};

} // namespace sw
