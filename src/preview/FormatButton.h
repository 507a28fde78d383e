#pragma once

#include <QAbstractButton>

namespace sw {

// A formatting button of the editor's toolbar, 28 × 24: "bold", "italic", "underline",
// "text.alignleft", "text.aligncenter" or "text.alignright", drawn in the strong text colour.
// The pointing hand shows while the pointer is over it (set on the button, not pushed on a
// process-wide stack). Reached with Tab and pressed with Space; it reports as checked while
// the text at the cursor has its format (set by the editor through setChecked(); a click asks
// for the change and does not turn the state over itself). Main thread only.
class FormatButton : public QAbstractButton
{
    Q_OBJECT
public:
    FormatButton(const QString &icon, const QString &accessibleName, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {28, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QString m_icon;
};

} // namespace sw
