#pragma once

#include <QComboBox>

namespace sw {

// A combo box that screen readers name by its accessible name ("Max history size") and whose
// value is the chosen entry. A plain QComboBox on Linux is named by its current text, which
// leaves the user guessing what the value is of. Main thread only.
class LabelledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LabelledComboBox(QWidget *parent = nullptr);
};

} // namespace sw
