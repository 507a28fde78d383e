#pragma once

#include "ui/KeyNames.h"

#include <QWidget>

class QHBoxLayout;

namespace sw {

class PaletteLabel;

// The frame every settings row shares: its text on the left, flexible space, its trailing element
// on the right, inset by 14 left and right and 10 above and below (or as given), on the surface
// background. Main thread only.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsRow(QWidget *parent = nullptr, int verticalInset = 10);

    // The title in 12-point medium primary text; the subtitle, when not empty, 2 below it in
    // 11-point tertiary text, wrapped when long. Both are shown as the text function renders
    // them, ⌘ read as the role says.
    void setText(const QString &title, const QString &subtitle = {},
                 CommandKeyRole role = CommandKeyRole::InApplication);
    void setTrailing(QWidget *widget);

    PaletteLabel *titleLabel() const { return m_title; }
    PaletteLabel *subtitleLabel() const { return m_subtitle; }
    QHBoxLayout *rowLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    PaletteLabel *m_title = nullptr;
    PaletteLabel *m_subtitle = nullptr;
};

} // namespace sw
