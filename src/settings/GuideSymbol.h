#pragma once

#include "settings/OnboardingStyle.h"

#include <QWidget>

namespace sw {

// One of the guide's symbols ("checkmark", "lock.fill", "checkmark.circle.fill", "info.circle",
// "paperclip"), drawn as a path in the current palette colour, optionally on a filled square.
// The name stays readable in the "symbolName" property. Main thread only.
class GuideSymbol : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName)
public:
    GuideSymbol(const QString &name, qreal glyphSize, OnboardingStyle::ColorFn color,
                QWidget *parent = nullptr);

    QString symbolName() const { return m_name; }
    void setSymbol(const QString &name, OnboardingStyle::ColorFn color);
    // A square of the widget's size behind the symbol; nullptr for none.
    void setBackground(OnboardingStyle::ColorFn background);

    // Draws the named symbol centred in box, glyphSize across. Unknown names draw nothing.
    static void paint(QPainter &painter, const QRectF &box, const QString &name, qreal glyphSize,
                      const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_glyphSize;
    OnboardingStyle::ColorFn m_color;
    OnboardingStyle::ColorFn m_background = nullptr;
};

} // namespace sw
