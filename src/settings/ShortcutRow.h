#pragma once

#include <QStringList>
#include <QWidget>

namespace sw {

class KeyCombo;

// One shortcut of the last step: its key caps in a column of shared width, then what it does.
class ShortcutRow : public QWidget
{
    Q_OBJECT
public:
    ShortcutRow(const QStringList &keys, const QString &title, const QString &detail,
                QWidget *parent = nullptr);

    QStringList keys() const;
    void setKeys(const QStringList &keys);
    // The width the key caps need.
    int comboWidth() const;
    // The width of the key-cap column, at least 104, so that the texts of several rows line up.
    void setComboColumnWidth(int width);

private:
    KeyCombo *m_combo;
};

} // namespace sw
