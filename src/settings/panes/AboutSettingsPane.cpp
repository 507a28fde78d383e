/*
 * Builds the About page from top to bottom and connects its buttons to the actions in
 * SettingsPaneServices. The update check and the feedback mail go through methods of the pane, the
 * setup guide and Quit call their action directly, and Quit & Reset first asks in a message box.
 * Every action may be empty, so each is tested before it is called. The pane keeps its own copy of
 * the services, which the handlers use long after the constructor has returned.
 */
#include "settings/panes/AboutSettingsPane.h"

#include "platform/Workspace.h"
#include "settings/panes/OutlineButton.h"
#include "settings/panes/PaletteLabel.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsSymbol.h"
#include "ui/Announcer.h"
#include "ui/PeopleText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {

namespace {

// The 72 × 72 logo: the application's icon, else the clipboard symbol on the elevated grey.
class Logo : public QWidget
{
public:
    explicit Logo(QWidget *parent)
        : QWidget(parent)
    {
        // The fixed size matters to paintEvent(), whose symbol rectangle is written for 72 × 72.
        setFixedSize(72, 72);
        // The logo is only painted, so a screen reader has no text to find without this name.
        setAccessibleName(QStringLiteral("Stashwell"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Asked for at each paint rather than stored, so an application icon set later appears
        // with the next repaint.
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        painter.fillRect(rect(), Palette::surfaceElevated(palette()));
        // 22 + 28 + 22 = 72, which centres the symbol in the tile.
        SettingsSymbol::paint(painter, QStringLiteral("doc.on.clipboard"), QRectF(22, 22, 28, 28),
                              Palette::textTertiary(palette()));
    }
};

} // namespace

AboutSettingsPane::AboutSettingsPane(const SettingsPaneServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setAccessibleName(QStringLiteral("About"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the identity block share the spare height equally, which
    // centres the block above the actions.
    column->addStretch(1);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(20);
    identity->addWidget(new Logo(this), 0, Qt::AlignHCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    auto *name = new PaletteLabel(QStringLiteral("STASHWELL"), PaletteColor::textPrimary,
                                  settingsFont(18, QFont::Bold, true, 4), this);
    m_version = new PaletteLabel(versionText(), PaletteColor::textTertiary,
                                 settingsFont(11, QFont::Normal, true), this);
    // Read aloud, the bare "1.0 (1)" would not say what it is, so the spoken name puts "Version"
    // before it.
    m_version->setAccessibleName(QStringLiteral("Version ") + m_version->text());
    names->addWidget(name, 0, Qt::AlignHCenter);
    names->addWidget(m_version, 0, Qt::AlignHCenter);
    identity->addLayout(names);
    identity->addWidget(
        new PaletteLabel(textForPeople(QStringLiteral("Clipboard manager for macOS")),
                         PaletteColor::textTertiary, settingsFont(12), this),
        0, Qt::AlignHCenter);
    column->addLayout(identity);
    column->addStretch(1);

    auto *actions = new SettingsGroupBox(QString(), this);
    // Captures by reference, which is fine only because it is called within this constructor. The
    // click handler inside outlives it and so takes its own copy of the action.
    const auto addRow = [&](const char *title, const char *button, std::function<void()> action) {
        auto *row =
            new SettingsButtonRow(QString::fromUtf8(title), QString(), QString::fromUtf8(button));
        connect(row, &SettingsButtonRow::clicked, this, [action] {
            if (action)
                action();
        });
        actions->addRow(row);
        m_rows.append(row);
    };
    // Has to remain the first row: checkForUpdates() writes its answer into m_rows.first(). The
    // order of these calls is also the index that row() takes.
    addRow("Check for updates", "Check", [this] { checkForUpdates(); });
    // The action is copied now and may be empty; the row is still shown, and its click then does
    // nothing.
    addRow("Setup guide", "Show", services.about.showSetupGuide);
    addRow("Send feedback", "Email", [this] { sendFeedback(); });
    auto *actionsInset = new QHBoxLayout;
    actionsInset->setContentsMargins(28, 0, 28, 16);
    actionsInset->addWidget(actions);
    column->addLayout(actionsInset);

    OutlineButton::Look quitLook;
    quitLook.outline = PaletteColor::surfaceBorder;
    quitLook.fillOnHover = false;
    quitLook.symbol = QStringLiteral("power");
    quitLook.horizontalPadding = 16;
    quitLook.verticalPadding = 7;
    m_quit = new OutlineButton(QStringLiteral("Quit"), quitLook, this);
    // Starts from Quit's look, so the two buttons share outline and padding and differ in symbol
    // and the destructive mark.
    OutlineButton::Look resetLook = quitLook;
    resetLook.destructive = true;
    resetLook.symbol = QStringLiteral("arrow.counterclockwise");
    m_quitAndReset = new OutlineButton(QStringLiteral("Quit & Reset"), resetLook, this);
    // The button's short text does not tell how much is lost, so the description spells it out
    // before the user presses it.
    m_quitAndReset->setAccessibleDescription(QStringLiteral(
        "Erases every setting, the clipboard history and the pinboards, then quits"));
    auto *quitRow = new QHBoxLayout;
    quitRow->setSpacing(8);
    quitRow->setContentsMargins(0, 0, 0, 28);
    quitRow->addStretch(1);
    quitRow->addWidget(m_quit);
    quitRow->addWidget(m_quitAndReset);
    quitRow->addStretch(1);
    column->addLayout(quitRow);
    m_announcer = new Announcer(this);

    // Quits at once, without a question, as nothing is erased.
    connect(m_quit, &QAbstractButton::clicked, this, [this] {
        if (m_services.about.quit)
            m_services.about.quit();
    });
    connect(m_quitAndReset, &QAbstractButton::clicked, this, &AboutSettingsPane::showResetAlert);
}

void AboutSettingsPane::checkForUpdates()
{
    // Without an action there is nothing to ask, and the row stays as it is.
    if (!m_services.about.checkForUpdates)
        return;
    const QString answer = m_services.about.checkForUpdates();
    // An empty answer means there is nothing to tell: an earlier answer stays in the row and
    // nothing is announced.
    if (answer.isEmpty())
        return;
    // The focus stays on the Check button: the answer is told, and stays as its description.
    m_rows.first()->setSubtitle(answer);
    // The subtitle changes away from the focus, so the answer is also announced for screen
    // readers.
    m_announcer->announce(answer);
}

QString AboutSettingsPane::versionText(const QString &shortVersion, const QString &build)
{
    // Each part falls back on its own: "2.3" with an empty build gives "2.3 (1)", and two empty
    // strings give "1.0 (1)".
    return (shortVersion.isEmpty() ? QStringLiteral("1.0") : shortVersion) + QStringLiteral(" (") +
           (build.isEmpty() ? QStringLiteral("1") : build) + QStringLiteral(")");
}

QString AboutSettingsPane::versionText()
{
    // The program carries no build number of its own apart from its version.
    return versionText(QString(), QString());
}

QUrl AboutSettingsPane::feedbackUrl()
{
    // The subject is already percent-encoded, as a mailto query needs: "%20" stands for the space.
    return QUrl(QStringLiteral("mailto:") + FeedbackAddress +
                QStringLiteral("?subject=Stashwell%20Feedback"));
}

QString AboutSettingsPane::shownVersion() const
{
    return m_version->text();
}

void AboutSettingsPane::sendFeedback()
{
    const QUrl url = feedbackUrl();
    // The workspace may be null; the click then does nothing.
    if (url.isValid() && m_services.workspace)
        m_services.workspace->openURL(url);
}

void AboutSettingsPane::showResetAlert()
{
    // One confirmation at a time: a second request while the box is visible leaves it as it is.
    if (resetAlert())
        return;
    m_resetAlert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset Stashwell?"),
                        QStringLiteral("This will erase all settings, clipboard history, "
                                       "and pinboards, then quit the app. The next "
                                       "launch will start fresh with onboarding."),
                        QMessageBox::NoButton, this);
    // The box deletes itself once closed. m_resetAlert is a QPointer, so it becomes null then
    // instead of dangling.
    m_resetAlert->setAttribute(Qt::WA_DeleteOnClose);
    // The reject role lets Escape act as Cancel.
    m_resetAlert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // "&&": a single "&" would make the R a mnemonic and vanish from the text.
    QPushButton *reset =
        m_resetAlert->addButton(QStringLiteral("Quit && Reset"), QMessageBox::DestructiveRole);
    reset->setAccessibleName(QStringLiteral("Quit & Reset"));
    reset->setProperty("destructive", true);
    // Cancel is the first of the two buttons, so pressing Enter straight away erases nothing.
    m_resetAlert->setDefaultButton(qobject_cast<QPushButton *>(m_resetAlert->buttons().first()));
    // Compares with the button itself, not its text, so only a click on Quit & Reset can reach the
    // erasing action; Cancel just closes the box.
    connect(m_resetAlert, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton *b) {
        // Cleared before the action runs, so resetAlert() already reports no open confirmation
        // while the reset is under way.
        m_resetAlert = nullptr;
        if (b == reset && m_services.about.quitAndReset)
            m_services.about.quitAndReset();
    });
    // open() returns at once and blocks only the parent window, so the choice arrives later
    // through buttonClicked. The handler has to be connected before this.
    m_resetAlert->open();
}

} // namespace sw
