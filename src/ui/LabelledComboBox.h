#pragma once

#include <QComboBox>

namespace sw {

// A pop-up choice that changes only by an explicit choice, for settings whose change removes or
// overwrites data (the history's size trims the history at once). Closed, the arrow keys, Page
// Up/Down, Home/End, Space and Return open the list on the current entry, and the wheel and typed
// letters do nothing; only Return or a click in the open list chooses (QComboBox::activated),
// and Escape leaves the value as it was. QComboBox would change the value on every arrow, wheel
// or letter step.
//
// Screen readers name it by its accessible name ("Max history size") and read the chosen entry
// as its value (its text too), and hear it again as the list closes. A plain QComboBox on Linux
// is named by its current text, which leaves the user guessing what the value is of. Main thread
// only.
class LabelledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LabelledComboBox(QWidget *parent = nullptr);

    // Also tells the entry the list opens on as the focus.
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace sw
