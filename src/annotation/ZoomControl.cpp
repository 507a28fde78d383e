/*
 * Keeps two directions apart: a move of the slider goes out as scaleChosen, and a level coming in
 * through setScale updates slider and text without a signal. A slider move alone leaves the text
 * as it was, so the owner has to answer scaleChosen with setScale.
 */
#include "annotation/ZoomControl.h"

#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace sw {

namespace {

EditorButton *magnifier(const QString &symbol, QWidget *parent)
{
    EditorButton::Look look;
    look.fixedSize = QSize(13, 13);
    look.symbolSize = 11;
    look.backgroundOpacity = 0;
    auto *view = new EditorButton(symbol, QString(), look, parent);
    view->setColors(PaletteColor::textSecondary, Qt::transparent);
    view->setDecorative();
    return view;
}

} // namespace

ZoomControl::ZoomControl(QWidget *parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_text(EditorStyle::secondaryLabel(11, true, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(magnifier(QStringLiteral("minus.magnifyingglass"), this));
    // In percent, as shown beside it, in steps of 5.
    m_slider->setRange(25, 200);
    m_slider->setSingleStep(5);
    m_slider->setPageStep(25);
    m_slider->setFixedWidth(100);
    m_slider->setAccessibleName(QStringLiteral("Zoom"));
    layout->addWidget(m_slider);
    layout->addWidget(magnifier(QStringLiteral("plus.magnifyingglass"), this));
    m_text->setFixedWidth(40);
    layout->addWidget(m_text);
    // A drag can stop between the steps, so the value goes to the nearest multiple of 5: 63 / 5.0
    // = 12.6 rounds to 13, which sends 65. Connecting after setRange keeps the slider's first jump
    // from 0 to 25 from being sent.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { Q_EMIT scaleChosen(qRound(value / 5.0) * 5.0); });
    setScale(100);
}

void ZoomControl::setScale(double percent)
{
    // Without the blocker each level set from outside would come back as scaleChosen. A level of
    // 300 leaves the slider at its end, 200, while the text reads 300%.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(qRound(percent));
    m_text->setText(QString::number(qint64(percent)) + QLatin1Char('%'));
}

QString ZoomControl::text() const
{
    return m_text->text();
}

} // namespace sw
