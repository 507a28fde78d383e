/*
 * Shows a read-only value beside its title and keeps the accessible name in step with both: the
 * constructor and setValue each end in nameValue, which reads the two labels back.
 */
#include "settings/panes/SettingsInfoRow.h"

#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsFonts.h"

namespace sw {

SettingsInfoRow::SettingsInfoRow(const QString &title, const QString &value, QWidget *parent)
    : SettingsRow(parent)
    , m_value(new PaletteLabel(value, PaletteColor::textTertiary,
                               settingsFont(12, QFont::Normal, true), this))
{
    // nameValue reads the title label, which is null until setText creates it, so this call comes
    // first.
    setText(title);
    setTrailing(m_value);
    m_value->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
    nameValue();
}

QLabel *SettingsInfoRow::valueLabel() const
{
    return m_value;
}

void SettingsInfoRow::nameValue()
{
    // A screen reader reads the label's name, not its text: the name carries both.
    m_value->setAccessibleName(titleLabel()->text() + QStringLiteral(": ") + m_value->text());
}

QString SettingsInfoRow::value() const
{
    return m_value->text();
}

void SettingsInfoRow::setValue(const QString &value)
{
    m_value->setText(value);
    nameValue();
}

} // namespace sw
