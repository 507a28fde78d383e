#pragma once

#include "settings/panes/InstalledApplications.h"

#include <QAbstractButton>

namespace sw {

// One ignored application: its 22 × 22 icon (the "app" symbol without one), its name over its
// identity. A click selects it or, when selected, clears the selection; selected, it lies on the
// elevated grey. Main thread only.
class IgnoredAppRow : public QAbstractButton
{
    Q_OBJECT
public:
    IgnoredAppRow(const InstalledApp &app, QWidget *parent = nullptr);

    const InstalledApp &app() const { return m_app; }
    // What a screen reader adds to the row, heard as a check box: checking it removes nothing.
    static QString accessibleHint()
    {
        return QStringLiteral("Checked marks the app for \u201cRemove app from ignored list\u201d");
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InstalledApp m_app;
    QIcon m_icon;
};

} // namespace sw
