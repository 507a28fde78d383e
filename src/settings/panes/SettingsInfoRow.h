#pragma once

#include "settings/panes/SettingsRow.h"

class QLabel;

namespace sw {

// A title and a value in 12-point monospaced tertiary text at the trailing edge. Main thread
// only.
class SettingsInfoRow : public SettingsRow
{
    Q_OBJECT
public:
    SettingsInfoRow(const QString &title, const QString &value, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &value);
    QLabel *valueLabel() const;

private:
    void nameValue();

    PaletteLabel *m_value;
};

} // namespace sw
