#pragma once

#include "annotation/EditorColor.h"

#include <QAbstractButton>
#include <QString>

namespace sw {

// A borderless button of the image editor: a symbol, a label, or both (stacked or in a row),
// on a tinted background. Active buttons show the surface colour on the primary text colour;
// a button may also take colours of its own. Every grey is looked up when the button is drawn,
// so a change of appearance restyles it. Its accessible name is its label, else its tooltip.
// It takes the focus from the keyboard only (Tab, then Space presses it), so a click leaves the
// canvas the keys. A button that stands for a choice reports whether it is the active one as
// its checked state; only the owner's setActive() changes that. Of a group of choices only the
// active one is a Tab stop, and it takes the focus from a sibling when it becomes active.
// Main thread only.
class EditorButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Arrangement { stacked, row };

    struct Look
    {
        Arrangement arrangement = Arrangement::stacked;
        int symbolSize = 14;
        int labelSize = 8;
        QSize fixedSize;      // empty: sized by padding
        QSize padding{12, 6}; // horizontal and vertical, when not fixed
        double symbolOpacity = 0.7;
        double labelOpacity = 0.5;
        double backgroundOpacity = 0.05;
        bool mediumLabel = false;
        // Off: the label is only the tooltip and the accessible name (narrow tool bars).
        bool showsLabel = true;
        // A fixed width grows to hold the label with this much room on each side, for fonts
        // wider than the one the size was chosen for; negative: never.
        int labelRoom = -1;
    };

    EditorButton(const QString &symbol, const QString &label, const Look &look,
                 QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setLabel(const QString &label);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // How a screen reader hears the button's active state: not at all (an action), as a check
    // box (a mode that is on or off) or as one radio button of its siblings (a tool, a style).
    enum class Choice { none, toggle, oneOf };
    void setChoice(Choice choice);
    // A symbol or title drawn like a button that takes no input: a picture (or text, when it
    // has a label) to assistive technologies, never a button.
    void setDecorative();
    const Look &look() const { return m_look; }
    void setLook(const Look &look);
    // The label's width as drawn; 0 when it is not shown.
    int shownLabelWidth() const;
    // The width this button takes with that look.
    int widthFor(const Look &look) const;
    // Colours that replace the active and inactive looks; none returns to them.
    void setColors(const EditorColor &foreground, const EditorColor &background);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QFont labelFont() const;
    void updateChoiceFocus();

    QString m_symbol;
    Look m_look;
    bool m_active = false;
    EditorColor m_foreground;
    EditorColor m_background;
};

} // namespace sw
