#pragma once

#include "settings/window/SettingsSection.h"

#include <QAbstractButton>

namespace sw {

// One entry of the sidebar: a 2-wide selection bar, the section's symbol and its name. Selected,
// it lies on the background grey with the bar, symbol and name in primary text (semibold);
// hovered, on the elevated grey; otherwise clear with a tertiary symbol and a secondary name.
// Main thread only.
class SettingsSidebarItem : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SettingsSidebarItem(SettingsSection section, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsSection m_section;
    bool m_hovered = false;
};

} // namespace sw
