/*
 * Lays a row out as one horizontal box: setText builds a text column, setTrailing adds a widget at
 * the end, and paintEvent fills the background from the current palette. The label pointers stay
 * null until setText creates the labels.
 */
#include "settings/panes/SettingsRow.h"

#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsFonts.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sw {

SettingsRow::SettingsRow(QWidget *parent, int verticalInset)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(14, verticalInset, 14, verticalInset);
    m_layout->setSpacing(8);
}

void SettingsRow::setText(const QString &title, const QString &subtitle, CommandKeyRole role)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new PaletteLabel(textForPeople(title, role), PaletteColor::textPrimary,
                               settingsFont(12, QFont::Medium), this);
    column->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new PaletteLabel(textForPeople(subtitle, role), PaletteColor::textTertiary,
                                      settingsFont(11), this);
        m_subtitle->setWordWrap(true);
        column->addWidget(m_subtitle);
    }
    // Index 0 keeps the text in front even if the trailing widget was added earlier.
    m_layout->insertLayout(0, column, 1);
}

void SettingsRow::setTrailing(QWidget *widget)
{
    // In a row without text, this spacer takes the spare width and pushes the widget to the right.
    m_layout->addStretch(0);
    m_layout->addWidget(widget, 0, Qt::AlignVCenter);
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceBackground(palette()));
}

} // namespace sw
