/*
 * Makes a row of exclusive checkable buttons in which a segment's id in the button group is its
 * index in m_values, so ids and values convert into each other by position. A click arrives
 * through idClicked, runs setValue() and then emits valueChosen(); setValue() called from code
 * moves the choice without that signal. The segments paint themselves from their checked and focus
 * state.
 */
#include "settings/panes/SegmentedPicker.h"

#include "settings/panes/SettingsFonts.h"
#include "ui/AccessibleFactory.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace sw {

namespace {

// Adds no signals or slots of its own, so it needs no Q_OBJECT and can stay in this source file.
class Segment : public QAbstractButton
{
public:
    Segment(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // One of them is chosen: radio buttons to a screen reader, the arrow keys move the choice.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(settingsFont(11, QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &p = palette();
        QColor text = Palette::textSecondary(p);
        // The chosen segment swaps its colours: the primary text colour fills it and the
        // background grey writes on it. The focus frame below uses the same text colour, so it
        // shows in both states.
        if (isChecked()) {
            painter.fillRect(rect(), Palette::textPrimary(p));
            text = Palette::surfaceBackground(p);
        }
        painter.setPen(QPen(Palette::surfaceBorder(p), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (hasFocus()) {
            painter.setPen(QPen(text, 1, Qt::DotLine));
            painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
        }
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString &accessibleName, const QStringList &values,
                                 QWidget *parent)
    : QWidget(parent)
    , m_values(values)
    , m_group(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    giveAccessibleRole(this, QAccessible::Grouping);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        auto *segment = new Segment(values.at(i), this);
        // The id is given explicitly: those the group assigns by itself are negative and would not
        // index m_values.
        m_group->addButton(segment, int(i));
        layout->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // The value is set before the signal, so a listener that calls value() reads the new one.
        // Clicking the segment already chosen emits its value again.
        setValue(m_values.at(id));
        Q_EMIT valueChosen(m_values.at(id));
    });
}

QString SegmentedPicker::value() const
{
    const int id = m_group->checkedId();
    return id >= 0 ? m_values.at(id) : QString();
}

void SegmentedPicker::setValue(const QString &value)
{
    // A stored value that is none of them leaves no segment chosen, which an exclusive group
    // would refuse.
    m_group->setExclusive(false);
    // With exclusivity off, checking one button no longer unchecks the others, so each is set. For
    // "Small" and "Large", the value "Huge" clears both.
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(m_values.at(m_group->id(button)) == value);
    m_group->setExclusive(true);
}

QAbstractButton *SegmentedPicker::segment(const QString &value) const
{
    // A value that is not in the list gives null.
    const qsizetype index = m_values.indexOf(value);
    return index >= 0 ? m_group->button(int(index)) : nullptr;
}

} // namespace sw
