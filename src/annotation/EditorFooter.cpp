/*
 * Builds the bar with the picture's size, the annotation count and the Copy and Save buttons. It
 * neither copies nor saves: clicks go out as copyRequested and saveRequested, and the owner
 * reports size, count and success back through the setters.
 */
#include "annotation/EditorFooter.h"

#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sw {

namespace {

// Leaves fixedSize unset, so each button is sized by its label and padding, and the save button's
// width follows its changing label.
EditorButton::Look footerLook()
{
    EditorButton::Look look;
    look.arrangement = EditorButton::Arrangement::row;
    look.symbolSize = 10;
    look.labelSize = 11;
    look.mediumLabel = true;
    look.padding = QSize(12, 6);
    return look;
}

} // namespace

EditorFooter::EditorFooter(QWidget *parent)
    : QWidget(parent)
    , m_size(EditorStyle::secondaryLabel(11, false, this))
    , m_count(EditorStyle::secondaryLabel(11, false, this))
{
    EditorStyle::setRaisedBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(m_size);
    layout->addWidget(m_count);
    // The stretch takes the spare width, keeping the texts at the left and the buttons at the
    // right.
    layout->addStretch(1);

    m_copy = new EditorButton(QStringLiteral("doc.on.clipboard"), QStringLiteral("Copy"),
                              footerLook(), this);
    m_copy->setColors(PaletteColor::surfaceBackground, PaletteColor::textPrimary);
    connect(m_copy, &QAbstractButton::clicked, this, &EditorFooter::copyRequested);
    layout->addWidget(m_copy);

    m_save = new EditorButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Save PNG"),
                              footerLook(), this);
    connect(m_save, &QAbstractButton::clicked, this, &EditorFooter::saveRequested);
    layout->addWidget(m_save);
    // Gives the save button its colours, which the constructor has not set, and the next call
    // hides the empty count.
    setExportConfirmed(false);
    setAnnotationCount(0);
}

void EditorFooter::setImageSize(QSize size)
{
    m_size->setText(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()));
}

void EditorFooter::setAnnotationCount(qsizetype count)
{
    // At 0 the text is cleared as well as hidden, so countText() returns an empty string.
    m_count->setText(count > 0 ? QStringLiteral("• %1 annotations").arg(count) : QString());
    m_count->setVisible(count > 0);
}

// Nothing here ends the confirmed look; it stays until the caller passes false.
void EditorFooter::setExportConfirmed(bool confirmed)
{
    if (confirmed) {
        m_save->setSymbol(QStringLiteral("checkmark"));
        m_save->setLabel(QStringLiteral("Saved!"));
        m_save->setColors(Qt::white, EditorStyle::green);
    } else {
        m_save->setSymbol(QStringLiteral("square.and.arrow.up"));
        m_save->setLabel(QStringLiteral("Save PNG"));
        m_save->setColors(PaletteColor::textPrimary, EditorColor(PaletteColor::textPrimary, 0.15));
    }
}

QString EditorFooter::sizeText() const
{
    return m_size->text();
}

QString EditorFooter::countText() const
{
    return m_count->text();
}

} // namespace sw
