#pragma once

#include <QWidget>

namespace sw {

class GrantButton;
class GuideLabel;
class GuideSymbol;

// One permission of the permissions step: a lock or check tile, what the permission is for, and
// either "Granted" or a button that asks for it.
class PermissionRow : public QWidget
{
    Q_OBJECT
public:
    PermissionRow(const QString &title, const QString &detail, const QString &badge, bool isGranted,
                  QWidget *parent = nullptr);

    bool isGranted() const { return m_granted; }
    void setGranted(bool granted);
    GrantButton *grantButton() const { return m_button; }

Q_SIGNALS:
    // The user pressed "Grant…".
    void actionRequested();

private:
    void applyGranted();

    bool m_granted;
    GuideSymbol *m_icon;
    GuideLabel *m_grantedLabel;
    GrantButton *m_button;
};

} // namespace sw
