/*
 * Shows the ignored application ids of the settings as a list in which one row can be selected. A
 * removal changes only the settings; their change signal then calls rebuild(), which makes all
 * rows anew from the ids it carries. The selection is kept as an id rather than a row pointer, so
 * it outlives the rows, and select() carries it over to the rows' checked states and the remove
 * button. The constructor creates all widgets before it connects the signal and fills the list.
 */
#include "settings/panes/IgnoredAppsSection.h"

#include "core/SettingsManager.h"
#include "settings/panes/IgnoredAppRow.h"
#include "settings/panes/InstalledAppPicker.h"
#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsDivider.h"
#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsSymbol.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sw {

// The list is as high as its rows up to this limit and scrolls beyond it.
constexpr int MaxListHeight = 180;

// A 32 × 26 button showing one symbol in the secondary grey, or the border grey while disabled.
class AppListButton : public QAbstractButton
{
public:
    // The class stands outside the unnamed namespace because the header declares it in sw as the
    // type of m_add and m_remove.
    AppListButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        setFixedSize(32, 26);
        setAccessibleName(accessibleName);
        setToolTip(accessibleName);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color =
            isEnabled() ? Palette::textSecondary(palette()) : Palette::surfaceBorder(palette());
        // Centred: (32 - 11) / 2 = 10.5 across and (26 - 11) / 2 = 7.5 down.
        SettingsSymbol::paint(painter, m_symbol, QRectF(10.5, 7.5, 11, 11), color);
        if (hasFocus()) {
            painter.setPen(QPen(color, 1, Qt::DotLine));
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

private:
    QString m_symbol;
};

namespace {

// A plain rectangle that keeps the role of its colour, not the colour itself. The role is resolved
// at each paint, so a changed palette takes effect with the next one.
class Filled : public QWidget
{
public:
    Filled(PaletteColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Palette::color(m_color, palette()));
    }

private:
    PaletteColor m_color;
};

// The list's box, outlined like a group box.
class Box : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Palette::surfaceElevated(palette()), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

IgnoredAppsSection::IgnoredAppsSection(SettingsManager &settings, Scheduler &scheduler,
                                       QStringList applicationDirectories, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_directories(std::move(applicationDirectories))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaletteLabel(QStringLiteral("IGNORED APPLICATIONS"),
                                       PaletteColor::textTertiary,
                                       settingsFont(10, QFont::Bold, true, 1.5), this));
    column->addSpacing(4);
    column->addWidget(new PaletteLabel(QStringLiteral("Content from these apps will not be saved."),
                                       PaletteColor::textTertiary, settingsFont(11), this));
    column->addSpacing(8);

    auto *box = new Box(this);
    auto *boxLayout = new QVBoxLayout(box);
    // Leaves one pixel on each side for the outline that Box paints; child widgets are drawn over
    // their parent and would cover it.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);

    // This note and the scroll area below share the place in the box, and rebuild() shows one or
    // the other.
    m_empty = new Filled(PaletteColor::surfaceBackground, box);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 28, 0, 28);
    emptyLayout->setSpacing(6);
    emptyLayout->addWidget(new PaletteLabel(QStringLiteral("\u2014"), PaletteColor::textQuaternary,
                                            settingsFont(20, QFont::Light, true), m_empty),
                           0, Qt::AlignHCenter);
    emptyLayout->addWidget(new PaletteLabel(QStringLiteral("No ignored applications"),
                                            PaletteColor::textTertiary, settingsFont(11), m_empty),
                           0, Qt::AlignHCenter);
    boxLayout->addWidget(m_empty);

    m_scroll = new QScrollArea(box);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bar is hidden: a list higher than MaxListHeight still scrolls with the wheel.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAccessibleName(QStringLiteral("Ignored applications"));
    // Made without a parent because setWidget() below gives it to the scroll area, which then owns
    // it.
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    boxLayout->addWidget(m_scroll);

    auto *separator = new SettingsDivider(box);
    boxLayout->addWidget(separator);

    auto *bar = new Filled(PaletteColor::surfaceRaised, box);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(0);
    m_add =
        new AppListButton(QStringLiteral("plus"), QStringLiteral("Add app to ignored list"), bar);
    m_remove = new AppListButton(QStringLiteral("minus"),
                                 QStringLiteral("Remove app from ignored list"), bar);
    auto *barLine = new Filled(PaletteColor::surfaceElevated, bar);
    barLine->setFixedSize(1, 16);
    barLayout->addWidget(m_add);
    barLayout->addWidget(barLine, 0, Qt::AlignVCenter);
    barLayout->addWidget(m_remove);
    barLayout->addStretch(1);
    boxLayout->addWidget(bar);
    column->addWidget(box);

    connect(m_add, &QAbstractButton::clicked, this, &IgnoredAppsSection::openPicker);
    connect(m_remove, &QAbstractButton::clicked, this, &IgnoredAppsSection::removeSelected);
    // The list signals before it is stored: rebuild from the value it carries.
    connect(&m_settings, &SettingsManager::ignoredAppBundleIDsChanged, this,
            &IgnoredAppsSection::rebuild);
    // The signal reports only later changes, so the stored list is loaded here. This has to come
    // last, as rebuild() uses the list, the empty note and the remove button.
    rebuild(m_settings.ignoredAppBundleIDs());
}

// Defined here and not in the header, where AppListButton is only forward-declared and the
// compiler could not convert its pointer to QWidget. The same holds for the scroll area in
// listView().
QWidget *IgnoredAppsSection::addButton() const
{
    return m_add;
}

QWidget *IgnoredAppsSection::listView() const
{
    return m_scroll;
}

QWidget *IgnoredAppsSection::removeButton() const
{
    return m_remove;
}

void IgnoredAppsSection::rebuild(const QStringList &ids)
{
    // A layout item does not own its widget, so both are deleted. The rows die at once, not on a
    // later turn, so rebuild() must not be reached from a row's own click; that handler only calls
    // select().
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The loop above has left these pointers dangling, so they go before anything reads the list
    // again.
    m_rows.clear();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Dividers stand only between rows: three ids give two dividers.
        if (i > 0) {
            auto *divider = new SettingsDivider(m_list);
            m_listLayout->addWidget(divider);
            divider->show();
        }
        auto *row = new IgnoredAppRow(installedApplication(ids.at(i), m_directories), m_list);
        const QString id = ids.at(i);
        // The id is captured by value because the list it comes from may be gone by the time of a
        // click. The button has already flipped its checked state when clicked arrives, and
        // select() then sets every row to match the new selection. Listening to clicked and not to
        // toggled keeps those setChecked() calls from coming back here.
        connect(row, &QAbstractButton::clicked, this,
                [this, id] { select(m_selected == id ? QString() : id); });
        m_rows.append(row);
        m_listLayout->addWidget(row);
        // Rows made while the list is on screen would otherwise show only on a later turn, and
        // until then the layout measures them as nothing.
        row->show();
        // A new widget comes last in the Tab chain; the rows are above the buttons.
        QWidget::setTabOrder(i == 0 ? static_cast<QWidget *>(m_scroll) : m_rows.at(i - 1), row);
    }
    // A selection survives the rebuild only if its id is still listed. The new rows start
    // unchecked, so select() has to run in either case.
    if (!ids.contains(m_selected))
        m_selected.clear();
    select(m_selected);
    m_empty->setVisible(ids.isEmpty());
    m_scroll->setVisible(!ids.isEmpty());
    m_list->adjustSize();
    // Rows of 120 in total give a height of 120; with 300 the area stays at 180 and scrolls.
    m_scroll->setFixedHeight(std::min(m_list->sizeHint().height(), MaxListHeight));
}

void IgnoredAppsSection::select(const QString &id)
{
    m_selected = id;
    // The test for an empty id keeps a row from being checked when nothing is selected, even if
    // its own id were empty.
    for (IgnoredAppRow *row : m_rows)
        row->setChecked(!id.isEmpty() && row->app().id == id);
    m_remove->setEnabled(!m_selected.isEmpty());
}

void IgnoredAppsSection::removeSelected()
{
    // The method is public, so it can be called without the button, whose disabled state would
    // otherwise prevent this.
    if (m_selected.isEmpty())
        return;
    // The id is copied and the selection cleared before the settings change, because their signal
    // may run rebuild() within that call. The closing select() updates the remove button even if
    // no rebuild took place.
    const QString id = m_selected;
    m_selected.clear();
    m_settings.removeIgnoredApp(id);
    select(QString());
}

void IgnoredAppsSection::openPicker()
{
    // The QPointer becomes null when the picker is destroyed, so there is at most one picker at a
    // time and a new one can be opened after that.
    if (m_picker)
        return;
    m_picker = new InstalledAppPicker(m_settings, m_scheduler, m_directories, this);
    // Over the section, its bottom edge at the section's top when there is room.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // With the section's top at 500 and a picker 300 high, the picker goes to 200. With the top at
    // 100 the result would be -200, so it is held at 0 and overlaps the section.
    m_picker->move(topLeft.x(), std::max(0, topLeft.y() - m_picker->height()));
    m_picker->show();
}

} // namespace sw
