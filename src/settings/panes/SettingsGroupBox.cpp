/*
 * Stacks rows inside an outlined frame and keeps a second list for the dividers between them, one
 * shorter than the list of rows once there is a row. addRow() maintains that offset, and
 * setRowVisible() relies on it to find the divider that goes with a row.
 */
#include "settings/panes/SettingsGroupBox.h"

#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsDivider.h"
#include "settings/panes/SettingsFonts.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sw {

namespace {

// The box around the rows, which lie inside its 1-wide outline.
class OutlinedFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Palette::surfaceElevated(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

SettingsGroupBox::SettingsGroupBox(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_frame(new OutlinedFrame(this))
    , m_rowsLayout(new QVBoxLayout(m_frame))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // For an empty title m_title stays null, so titleLabel() can return null.
    if (!title.isEmpty()) {
        m_title = new PaletteLabel(textForPeople(title).toUpper(), PaletteColor::textTertiary,
                                   settingsFont(10, QFont::Bold, true, 1.5), this);
        layout->addWidget(m_title);
        layout->addSpacing(8);
    }
    // Keeps the outline uncovered: children are painted after their parent and would draw over it.
    m_rowsLayout->setContentsMargins(1, 1, 1, 1);
    m_rowsLayout->setSpacing(0);
    layout->addWidget(m_frame);
}

void SettingsGroupBox::addRow(QWidget *row)
{
    if (!m_rows.isEmpty()) {
        auto *divider = new SettingsDivider(m_frame);
        m_dividers.append(divider);
        m_rowsLayout->addWidget(divider);
    }
    row->setParent(m_frame);
    m_rows.append(row);
    m_rowsLayout->addWidget(row);
}

void SettingsGroupBox::setRowVisible(QWidget *row, bool visible)
{
    const qsizetype index = m_rows.indexOf(row);
    // A widget that was not added here is left alone.
    if (index < 0)
        return;
    row->setVisible(visible);
    // With three rows, the last (index 2) takes m_dividers[1] with it. The first has none before
    // it and takes m_dividers[0], which would otherwise lie against the top outline.
    if (index > 0)
        m_dividers.at(index - 1)->setVisible(visible);
    else if (!m_dividers.isEmpty())
        m_dividers.first()->setVisible(visible);
}

} // namespace sw
