#include "annotation/EditorStyle.h"

#include "ui/Palette.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>

namespace sw::EditorStyle {

QFrame *divider(int height, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(height);
    return line;
}

QLabel *secondaryLabel(int pixelSize, bool monospaced, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Palette::textSecondary(pal));
    label->setPalette(pal);
    return label;
}

void setRaisedBackground(QWidget *widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Palette::surfaceRaised(pal));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

} // namespace sw::EditorStyle
