#include "settings/panes/SettingsPane.h"

#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsFonts.h"
#include "ui/PeopleText.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace sw {

SettingsPane::SettingsPane(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_layout(new QVBoxLayout(m_column))
    , m_title(new PaletteLabel(textForPeople(title), PaletteColor::textPrimary,
                               settingsFont(22, QFont::Bold), m_column))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    // Tab goes through the pane's controls (which the area scrolls into view), never to the
    // unnamed area itself.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The window paints the background; the scroll view lets it through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    m_layout->setContentsMargins(28, 28, 28, 28);
    m_layout->setSpacing(24);
    m_layout->addWidget(m_title);
    m_layout->addStretch(1);
    m_scroll->setWidget(m_column);
    m_title->setAccessibleName(m_title->text());
    setAccessibleName(m_title->text());
}

QString SettingsPane::title() const
{
    return m_title->text();
}

void SettingsPane::addElement(QWidget *element)
{
    element->setParent(m_column);
    m_layout->insertWidget(m_layout->count() - 1, element);
}

} // namespace sw
