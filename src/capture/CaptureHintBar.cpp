/*
 * Builds a horizontal row of hints from left to right: each add method makes its widgets and
 * appends them to the one layout, so the order of the calls is the order on screen. Symbols and
 * key caps paint themselves, while texts are labels coloured through their palette. The bar paints
 * only its rounded background, beneath its children.
 */
#include "capture/CaptureHintBar.h"

#include "capture/CaptureSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace sw {

namespace {

QColor white(qreal opacity)
{
    return QColor(255, 255, 255, qRound(opacity * 255));
}

// The size is set in pixels, whatever the parameter is called, so the font does not grow with the
// screen's DPI.
QLabel *label(const QString &text, int pointSize, QFont::Weight weight, const QColor &color,
              QWidget *parent)
{
    auto *result = new QLabel(text, parent);
    QFont font = result->font();
    font.setPixelSize(pointSize);
    font.setWeight(weight);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    result->setPalette(palette);
    return result;
}

// A symbol drawn in white.
class SymbolPicture : public QWidget
{
public:
    SymbolPicture(const QString &symbol, int size, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        CaptureSymbol::paint(painter, m_symbol, rect(), Qt::white);
    }

private:
    QString m_symbol;
};

// A key cap: its text on white at 20 %.
class KeyCapLabel : public QLabel
{
public:
    KeyCapLabel(const QString &text, qreal radius, QWidget *parent)
        : QLabel(text, parent)
        , m_radius(radius)
    {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        // The hint lets Qt choose another fixed-width font if the family set below is not found.
        f.setStyleHint(QFont::Monospace);
        f.setFamily(QStringLiteral("monospace"));
        setFont(f);
        // Space for the cap around the text: the label's size hint grows by 12 across and 4 down.
        setContentsMargins(6, 2, 6, 2);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel opens its own, as a widget can have
            // only one active painter. The order also puts the text on top of the cap.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
            painter.fillPath(shape, white(0.2));
        }
        QLabel::paintEvent(event);
    }

private:
    qreal m_radius;
};

} // namespace

CaptureHintBar::CaptureHintBar(qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_cornerRadius(cornerRadius)
{
    m_row->setContentsMargins(20, 12, 20, 12);
    m_row->setSpacing(16);
    // Keeps Qt from filling the background, so the corners outside the rounded shape stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
}

// Changes the gaps between entries already added as well as later ones; the spacing inside a
// symbol or key group stays at 6.
void CaptureHintBar::setSpacing(int spacing)
{
    m_row->setSpacing(spacing);
}

void CaptureHintBar::addSymbolText(const QString &symbol, const QString &text)
{
    auto *group = new QWidget(this);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolPicture(symbol, 14, group));
    row->addWidget(label(text, 13, QFont::Medium, Qt::white, group));
    m_row->addWidget(group);
}

void CaptureHintBar::addText(const QString &text, qreal opacity, int spacingBefore)
{
    // Negative, the default, adds nothing. Other values come on top of the row's spacing: 4 with
    // the initial 16 gives a gap of 20.
    if (spacingBefore >= 0)
        m_row->addSpacing(spacingBefore);
    m_row->addWidget(label(text, 13, QFont::Normal, white(opacity), this));
}

void CaptureHintBar::addKeyHint(const QString &cap, const QString &text, qreal opacity,
                                qreal capRadius)
{
    auto *group = new QWidget(this);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new KeyCapLabel(cap, capRadius, group));
    row->addWidget(label(text, 13, QFont::Normal, white(opacity), group));
    m_row->addWidget(group);
}

void CaptureHintBar::addDivider()
{
    auto *rule = new QWidget(this);
    rule->setFixedSize(1, 20);
    // A plain child widget paints no background of its own; this makes Qt fill the rule with the
    // Window colour set below.
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, white(0.2));
    rule->setPalette(p);
    m_row->addSpacing(8);
    m_row->addWidget(rule);
    m_row->addSpacing(8);
}

// The layout makes the widget a child of the bar, which then deletes it along with itself.
void CaptureHintBar::addWidget(QWidget *widget)
{
    m_row->addWidget(widget);
}

void CaptureHintBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, QColor(0, 0, 0, qRound(0.6 * 255)));
}

} // namespace sw
