/*
 * Joins a titled row with one button and passes the button's clicks on as its own signal. The
 * button's accessible description repeats the subtitle, so setSubtitle() has to update both
 * together.
 */
#include "settings/panes/SettingsButtonRow.h"

#include "settings/panes/OutlineButton.h"
#include "settings/panes/PaletteLabel.h"
#include "ui/PeopleText.h"

namespace sw {

SettingsButtonRow::SettingsButtonRow(const QString &title, const QString &subtitle,
                                     const QString &buttonTitle, CommandKeyRole role,
                                     QWidget *parent)
    : SettingsRow(parent)
    , m_button(new OutlineButton(buttonTitle, this))
{
    // Has to come first: the accessible texts below are read back from the labels.
    setText(title, subtitle, role);
    setTrailing(m_button);
    // The button's own word ("Clear") says little alone: the row's title names it.
    m_button->setAccessibleName(textForPeople(buttonTitle) + QStringLiteral(": ") +
                                titleLabel()->text());
    if (!subtitle.isEmpty())
        m_button->setAccessibleDescription(subtitleLabel()->text());
    connect(m_button, &QAbstractButton::clicked, this, &SettingsButtonRow::clicked);
}

void SettingsButtonRow::setSubtitle(const QString &subtitle)
{
    const QString text = textForPeople(subtitle);
    // subtitleLabel() can be null, and then only the button's description changes.
    if (subtitleLabel())
        subtitleLabel()->setText(text);
    m_button->setAccessibleDescription(text);
}

} // namespace sw
