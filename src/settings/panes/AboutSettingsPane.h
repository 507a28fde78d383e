#pragma once

#include "settings/panes/SettingsPaneServices.h"

#include <QPointer>
#include <QWidget>

#include <QMessageBox>

namespace sw {

class OutlineButton;
class SettingsButtonRow;

// The program's icon, name, version and tagline, centred; then check for updates, the setup
// guide and the feedback mail; then QUIT and QUIT & RESET, the latter after a confirmation.
// Main thread only.
class Announcer;

class AboutSettingsPane : public QWidget
{
    Q_OBJECT
public:
    static inline const QString FeedbackAddress = QStringLiteral("feedback@varnhollow.com");

    explicit AboutSettingsPane(const SettingsPaneServices &services, QWidget *parent = nullptr);

    // "<version> (<build>)": the application's version and build, "1.0" and "1" when unset.
    static QString versionText(const QString &shortVersion, const QString &build);
    // This program's.
    static QString versionText();
    static QUrl feedbackUrl();

    QString shownVersion() const;
    SettingsButtonRow *row(int index) const { return m_rows.at(index); }
    OutlineButton *quitButton() const { return m_quit; }
    OutlineButton *quitAndResetButton() const { return m_quitAndReset; }
    // The confirmation while it is up.
    QMessageBox *resetAlert() const
    {
        return m_resetAlert && m_resetAlert->isVisible() ? m_resetAlert : nullptr;
    }

    void sendFeedback();
    void showResetAlert();
    // Runs the shell's check and tells its answer (the Check button keeps the focus).
    void checkForUpdates();
    Announcer *announcer() const { return m_announcer; }

private:
    SettingsPaneServices m_services;
    QList<SettingsButtonRow *> m_rows;
    OutlineButton *m_quit;
    OutlineButton *m_quitAndReset;
    class PaletteLabel *m_version;
    QPointer<QMessageBox> m_resetAlert;
    Announcer *m_announcer = nullptr;
};

} // namespace sw
