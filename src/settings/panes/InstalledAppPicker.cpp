/*
 * Fills a popup list in two stages: one background scan stores the full set of applications, and
 * refill() derives the visible subset from it, the ignored ids and the search text. The rows of
 * the list widget and m_shown are rebuilt together in the same order, so a row number is enough
 * for choose() to find its application. A choice goes to the settings first, then out through
 * chosen(), and then the popup closes.
 */
#include "settings/panes/InstalledAppPicker.h"

#include "core/SettingsManager.h"
#include "platform/Scheduler.h"
#include "settings/panes/SettingsFonts.h"
#include "ui/Palette.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace sw {

InstalledAppPicker::InstalledAppPicker(SettingsManager &settings, Scheduler &scheduler,
                                       const QStringList &applicationDirectories, QWidget *parent)
    : QWidget(parent, Qt::Popup)
    , m_settings(settings)
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
{
    // Closing also deletes the picker, so a pointer to it must not be used after a choice or a
    // dismissal.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(280, 320);
    setAccessibleName(QStringLiteral("Add app to ignored list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_search->setPlaceholderText(QStringLiteral("Search applications"));
    m_search->setAccessibleName(QStringLiteral("Search applications"));
    m_search->setFont(settingsFont(12));
    m_search->setFrame(false);
    m_search->setClearButtonEnabled(true);
    auto *searchBar = new QVBoxLayout;
    searchBar->setContentsMargins(10, 10, 10, 10);
    searchBar->addWidget(m_search);
    column->addLayout(searchBar);
    m_list->setAccessibleName(QStringLiteral("Installed applications"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(18, 18));
    m_list->setFont(settingsFont(12));
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, &InstalledAppPicker::refill);
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });

    // The folder list is captured by value because the scan may still run after the constructor's
    // reference argument is gone.
    scheduler.background(
        [applicationDirectories] { return scanInstalledApplications(applicationDirectories); },
        this,
        [this](QList<InstalledApp> apps) {
            // Text typed before the scan ends is not lost: refill() reads the search field itself.
            m_installed = std::move(apps);
            m_scanned = true;
            refill();
        });
    m_search->setFocus();
}

void InstalledAppPicker::refill()
{
    m_shown = filterInstalledApplications(m_installed, m_settings.ignoredAppBundleIDs(),
                                          m_search->text());
    m_list->clear();
    for (const InstalledApp &app : m_shown) {
        // A null icon is cached too, so a missing one is not looked up again at each keystroke.
        auto icon = m_icons.constFind(app.iconName);
        if (icon == m_icons.cend())
            icon = m_icons.insert(app.iconName, app.icon());
        // Passing m_list as the parent already appends the item.
        auto *item = new QListWidgetItem(*icon, app.name, m_list);
        item->setToolTip(app.id);
    }
}

void InstalledAppPicker::choose(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    // A copy, so the id does not depend on m_shown while the settings and the listeners run.
    const QString id = m_shown.at(row).id;
    m_settings.addIgnoredApp(id);
    Q_EMIT chosen(id);
    close();
}

void InstalledAppPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceBackground(palette()));
    painter.setPen(QPen(Palette::surfaceBorder(palette()), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // With the field at y 11 and 20 high, bottom() is 30 and the line lands on 40, the last row of
    // the search bar's padding.
    painter.fillRect(QRect(1, m_search->geometry().bottom() + 10, width() - 2, 1),
                     Palette::surfaceElevated(palette()));
}

} // namespace sw
