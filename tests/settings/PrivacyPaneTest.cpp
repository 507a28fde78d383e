/*
 * Tests the privacy pane's list of ignored apps, from finding installed programs to adding and
 * removing them. SetUp writes small desktop entries into two folders, which the tests scan
 * directly or hand to the pane through privacyServices(). Changes to the ignored apps go through
 * the settings object and the section's rows follow it, so a test can act on one side and check
 * the other. The picker's scan reports through the scheduler, so its list stays empty until the
 * test runs the pending work.
 */
#include "SettingsPaneFixture.h"
#include "core/SettingsManager.h"
#include "settings/panes/IgnoredAppRow.h"
#include "settings/panes/IgnoredAppsSection.h"
#include "settings/panes/InstalledAppPicker.h"
#include "settings/panes/InstalledApplications.h"
#include "settings/panes/PrivacySettingsPane.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace sw {
namespace {

using test::SettingsPaneFixture;

class PrivacyPaneTest : public SettingsPaneFixture
{
protected:
    // The base class runs first because the folders are created below its dir. The entries cover
    // the cases a scan must tell apart: names differing only in case, the same id in both folders,
    // and entries that must not be listed.
    void SetUp() override
    {
        SettingsPaneFixture::SetUp();
        appsDir = dir.filePath(QStringLiteral("applications"));
        otherAppsDir = dir.filePath(QStringLiteral("more-applications"));
        QDir().mkpath(appsDir);
        QDir().mkpath(otherAppsDir);
        entry(appsDir, "org.example.Notes", "Name=Notes\nIcon=notes");
        entry(appsDir, "beta", "Name=Beta");
        entry(appsDir, "alpha", "Name=alpha");
        entry(appsDir, "hidden-tool", "Name=Hidden Tool\nNoDisplay=true");
        entry(appsDir, "removed", "Name=Removed\nHidden=true");
        entry(appsDir, "web-link", "Name=A Link\nType=Link\nURL=https://example.com");
        entry(otherAppsDir, "zeta", "Name=Alpha");
        entry(otherAppsDir, "beta", "Name=Shadowed Beta");
    }

    // The id is the file name without its ending. A failed ASSERT leaves only this helper, not the
    // test that relies on it.
    void entry(const QString &folder, const char *id, const char *body)
    {
        QFile file(folder + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The body comes after the common keys, so web-link ends up with two Type lines,
        // Application and then Link; the scan test expects it to be left out.
        file.write(QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") + body + "\n");
    }

    // The order of the folders counts: for an id found in both, the first folder's entry is used.
    SettingsPaneServices privacyServices()
    {
        SettingsPaneServices s = services();
        s.applicationDirectories = {appsDir, otherAppsDir};
        return s;
    }

    static QStringList names(const QList<InstalledApp> &apps)
    {
        QStringList out;
        for (const InstalledApp &app : apps)
            out.append(app.name);
        return out;
    }

    QString appsDir;
    QString otherAppsDir;
};

// Of the eight entries four remain. The NoDisplay, Hidden and Link entries are left out, and the
// second "beta" repeats an id already taken.
TEST_F(PrivacyPaneTest, ScanListsVisibleApplicationsByNameIgnoringCase)
{
    const QList<InstalledApp> apps = scanInstalledApplications({appsDir, otherAppsDir});
    // Equal names keep folder order; the earlier folder's "beta" wins.
    EXPECT_EQ(names(apps), QStringList({"alpha", "Alpha", "Beta", "Notes"}));
    EXPECT_EQ(apps.last().id, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(apps.last().iconName, QStringLiteral("notes"));
}

// An empty search keeps everything, and case is ignored. "org.example" occurs in no name, so it
// finds Notes by its id.
TEST_F(PrivacyPaneTest, FilterLeavesOutIgnoredAppsAndMatchesNameThenIdentity)
{
    const QList<InstalledApp> apps = scanInstalledApplications({appsDir});
    struct Case
    {
        const char *search;
        QStringList expected;
    };
    // The single space is searched for as it stands: no name or id here contains one, so it finds
    // nothing, where a trimmed search would list all three.
    const Case cases[] = {
        {"", {"alpha", "Beta", "Notes"}}, {"note", {"Notes"}}, {"NOTE", {"Notes"}},
        {"org.example", {"Notes"}},       {" ", {}},           {"zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(filterInstalledApplications(apps, {}, QString::fromLatin1(c.search))),
                  c.expected)
            << c.search;
    // Ignored apps are matched by id, here "beta", and not by the name "Beta".
    EXPECT_EQ(names(filterInstalledApplications(apps, {QStringLiteral("beta")}, QString())),
              QStringList({"alpha", "Notes"}));
}

TEST_F(PrivacyPaneTest, IgnoredAppsListResolvesNamesAndKeepsUnknownIdentities)
{
    // The pane is never shown, so visibility is asked with isVisibleTo; isVisible would be false
    // for every child.
    PrivacySettingsPane pane(privacyServices());
    IgnoredAppsSection *section = pane.ignoredApps();
    // The registered defaults name programs of the other system: they resolve to nothing.
    ASSERT_EQ(section->rows().size(), 2);
    // An id without an installed program stands in for the name, so the user can still see the
    // entry and remove it.
    EXPECT_EQ(section->rows().first()->app().name, QStringLiteral("com.apple.keychainaccess"));
    EXPECT_EQ(section->rows().first()->app().id, QStringLiteral("com.apple.keychainaccess"));
    EXPECT_FALSE(section->removeButton()->isEnabled());
    EXPECT_FALSE(section->emptyState()->isVisibleTo(section));

    // The row is expected right after the call, with no scheduler run between, so the section must
    // follow the setting directly.
    settings->addIgnoredApp(QStringLiteral("org.example.Notes"));
    ASSERT_EQ(section->rows().size(), 3);
    EXPECT_EQ(section->rows().last()->app().name, QStringLiteral("Notes"));
    EXPECT_EQ(section->rows().last()->accessibleName(), QStringLiteral("Notes, org.example.Notes"));
    // Heard as a check box: checking it removes nothing, it only picks the row for Remove.
    EXPECT_EQ(section->rows().last()->accessibleDescription(),
              QStringLiteral("Checked marks the app for \u201cRemove app from ignored list\u201d"));
}

TEST_F(PrivacyPaneTest, ListOnScreenKeepsEveryRowInViewAfterAddsAndRemoves)
{
    settings->setIgnoredAppBundleIDs({QStringLiteral("alpha")});
    PrivacySettingsPane pane(privacyServices());
    pane.resize(500, 800);
    pane.show();
    IgnoredAppsSection *section = pane.ignoredApps();
    // Counted anew at every step, since the rows change. Their size hints add up to the least
    // height that shows them without scrolling.
    const auto rowsHeight = [&] {
        int height = 0;
        for (IgnoredAppRow *row : section->rows())
            height += row->sizeHint().height();
        return height;
    };
    // Goes from one row to two, back to one and to two again, so the height is checked after
    // growing, shrinking and growing once more.
    const std::function<void()> steps[] = {
        [&] { settings->addIgnoredApp(QStringLiteral("beta")); },
        [&] { settings->removeIgnoredApp(QStringLiteral("alpha")); },
        [&] { settings->addIgnoredApp(QStringLiteral("org.example.Notes")); },
    };
    for (const auto &step : steps) {
        step();
        // Measured at once, before the rows have been painted.
        EXPECT_GE(section->listView()->height(), rowsHeight());
        EXPECT_TRUE(section->listView()->isVisible());
    }
}

// A click on the selected row clears the selection, and Remove is enabled only while a row is
// selected.
TEST_F(PrivacyPaneTest, ClickingARowSelectsItAgainDeselectsAndRemoveTakesIt)
{
    settings->setIgnoredAppBundleIDs({QStringLiteral("alpha"), QStringLiteral("beta")});
    PrivacySettingsPane pane(privacyServices());
    IgnoredAppsSection *section = pane.ignoredApps();
    section->rows().first()->click();
    EXPECT_EQ(section->selectedAppId(), QStringLiteral("alpha"));
    EXPECT_TRUE(section->removeButton()->isEnabled());
    section->rows().first()->click();
    EXPECT_TRUE(section->selectedAppId().isEmpty());
    EXPECT_FALSE(section->removeButton()->isEnabled());

    // Removes "beta", the last row, and leaves "alpha". The selection must be cleared too, or
    // Remove would stay enabled for an app no longer in the list.
    section->rows().last()->click();
    static_cast<QAbstractButton *>(section->removeButton())->click();
    EXPECT_EQ(settings->ignoredAppBundleIDs(), QStringList({"alpha"}));
    EXPECT_TRUE(section->selectedAppId().isEmpty());

    // Now the only remaining app goes, which has to bring up the empty state. The row is fetched
    // again because the list changed with the removal.
    section->rows().first()->click();
    static_cast<QAbstractButton *>(section->removeButton())->click();
    EXPECT_TRUE(settings->ignoredAppBundleIDs().isEmpty());
    EXPECT_TRUE(section->emptyState()->isVisibleTo(section));
    EXPECT_FALSE(section->removeButton()->isEnabled());
}

TEST_F(PrivacyPaneTest, PickerOffersAppsNotYetIgnoredAndAddsTheChosenOne)
{
    // Ignored from the start, so Beta is missing from what the picker offers below.
    settings->setIgnoredAppBundleIDs({QStringLiteral("beta")});
    PrivacySettingsPane pane(privacyServices());
    IgnoredAppsSection *section = pane.ignoredApps();
    static_cast<QAbstractButton *>(section->addButton())->click();
    // A QPointer turns null when the picker is deleted, which is how its closing is seen later on.
    QPointer<InstalledAppPicker> picker = section->picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->shownApps().isEmpty()); // until the scan reports
    scheduler.runPending();
    EXPECT_EQ(names(picker->shownApps()), QStringList({"alpha", "Alpha", "Notes"}));
    picker->searchField()->setText(QStringLiteral("NOT"));
    EXPECT_EQ(names(picker->shownApps()), QStringList({"Notes"}));
    // The position counts in the filtered list, where 0 is Notes; in the full list it would be
    // alpha.
    picker->choose(0);
    // The picker is deleted through a posted event and no event loop runs here, so the deletion
    // has to be carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(settings->ignoredAppBundleIDs(), QStringList({"beta", "org.example.Notes"}));
    EXPECT_EQ(section->rows().last()->app().name, QStringLiteral("Notes"));
}

// Closes the picker while its scan is still waiting on the scheduler; the late result must not
// reach the deleted object.
TEST_F(PrivacyPaneTest, ScanResultAfterThePickerClosedIsDropped)
{
    PrivacySettingsPane pane(privacyServices());
    static_cast<QAbstractButton *>(pane.ignoredApps()->addButton())->click();
    QPointer<InstalledAppPicker> picker = pane.ignoredApps()->picker();
    ASSERT_TRUE(picker);
    delete picker.data();
    scheduler.runPending(); // the result has no receiver left
    EXPECT_TRUE(picker.isNull());
}

} // namespace
} // namespace sw
