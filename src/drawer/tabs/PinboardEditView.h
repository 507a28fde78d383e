#pragma once

#include "core/Pinboard.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace sw {

// The inline editor shown in place of a pinboard's tab: a dot in the colour being chosen and a
// 120-point name field (placeholder "Untitled") above a row of the eight colours. It keeps no
// state of its own: every keystroke and colour choice goes out through the callbacks at once,
// and the drawer sets the values back. Return saves and Esc cancels while the editor is shown,
// wherever the focus is in its window; both keys are consumed. Losing the focus does neither.
// Main thread only.
class PinboardEditView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int fieldWidth = 120;

    struct Callbacks
    {
        std::function<void(const QString &)> onNameChanged;
        std::function<void(PinboardColor)> onColorChanged;
        std::function<void(bool)> onFocusChanged;
        std::function<void()> onSave;
        std::function<void()> onCancel;
    };

    explicit PinboardEditView(QWidget *parent = nullptr);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    QString name() const;
    // Does not report the change back.
    void setName(const QString &name);
    PinboardColor color() const { return m_color; }
    void setColor(PinboardColor color);
    // Gives the name field the keyboard focus, or takes it away.
    void setFocused(bool focused);

    QLineEdit *nameField() const { return m_field; }
    // The colour dot of the colour row, in the widget's coordinates.
    QRect colorDotRect(PinboardColor color) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect nameDotRect() const;
    bool takesKey(QObject *watched, QEvent *event) const;

    QLineEdit *m_field;
    PinboardColor m_color = PinboardColor::Red;
    Callbacks m_callbacks;
    bool m_settingName = false;
};

} // namespace sw
