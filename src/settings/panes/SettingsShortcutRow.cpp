/*
 * Shows a shortcut as a key cap at the trailing edge of a row. The cap is a small framed widget
 * around the text label, and shortcut() returns the text as textForPeople rendered it, not the
 * string passed in.
 */
#include "settings/panes/SettingsShortcutRow.h"

#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsFonts.h"
#include "ui/KeyNames.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QHBoxLayout>
#include <QPainter>

namespace sw {

namespace {

class KeyCapFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::surfaceRaised(palette()));
        painter.setPen(QPen(Palette::surfaceBorder(palette()), 1));
        // The half-pixel inset keeps the 1-wide outline inside the widget: at a width of 40 the
        // sides run at x = 0.5 and 39.5 and cover pixels 0 and 39.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

SettingsShortcutRow::SettingsShortcutRow(const QString &title, const QString &shortcut,
                                         QWidget *parent)
    : SettingsRow(parent)
    , m_cap(new KeyCapFrame(this))
    , m_text(new PaletteLabel(textForPeople(shortcut), PaletteColor::textStrong,
                              settingsFont(12, QFont::Medium, true), m_cap))
{
    auto *capLayout = new QHBoxLayout(m_cap);
    capLayout->setContentsMargins(8, 3, 8, 3);
    capLayout->addWidget(m_text);
    // The cap stays at its size hint instead of growing with the row.
    m_cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_cap->setAccessibleName(title);
    // Shown with the key symbols, said with the keys' names ("Paste item: Return").
    m_text->setAccessibleName(title + QStringLiteral(": ") + spokenKeys(m_text->text()));
    setText(title);
    setTrailing(m_cap);
}

QString SettingsShortcutRow::shortcut() const
{
    return m_text->text();
}

} // namespace sw
