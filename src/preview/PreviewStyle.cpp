/*
 * Makes fonts, labels and filled backgrounds in palette colours. label() and fill() hand the
 * widget's colour to a ColorKeeper, which sets it at once and then watches the widget's events to
 * set it again after a palette or style change. The keeper is a child of the widget, so it lives
 * exactly as long and needs no other owner.
 */
#include "preview/PreviewStyle.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>

namespace sw::PreviewStyle {

namespace {

// Re-applies a palette colour when the theme changes.
class ColorKeeper : public QObject
{
public:
    ColorKeeper(QWidget *widget, PaletteColor color, QPalette::ColorRole role)
        : QObject(widget)
        , m_color(color)
        , m_role(role)
    {
        apply(widget);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
            auto *widget = static_cast<QWidget *>(watched);
            const QColor wanted = Palette::color(m_color, widget->palette());
            // setPalette() sends another PaletteChange to this same filter; the comparison ends
            // that loop once the colour is right.
            if (widget->palette().color(m_role) != wanted)
                apply(widget);
        }
        return false;
    }

private:
    void apply(QWidget *widget) const
    {
        QPalette p = widget->palette();
        p.setColor(m_role, Palette::color(m_color, p));
        widget->setPalette(p);
    }

    PaletteColor m_color;
    QPalette::ColorRole m_role;
};

} // namespace

QFont font(double size, QFont::Weight weight)
{
    QFont f;
    // QFont refuses pixel sizes below 1, so a size of 0.3, which rounds to 0, becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

QFont monospaceFont(double size)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(qMax(1, qRound(size)));
    return f;
}

QLabel *label(const QString &text, double size, PaletteColor color, QFont::Weight weight,
              QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font(size, weight));
    new ColorKeeper(l, color, QPalette::WindowText);
    return l;
}

void fill(QWidget *widget, PaletteColor color)
{
    // A plain child widget does not paint its Window colour unless this is on.
    widget->setAutoFillBackground(true);
    new ColorKeeper(widget, color, QPalette::Window);
}

} // namespace sw::PreviewStyle
