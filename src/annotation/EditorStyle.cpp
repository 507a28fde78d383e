#include "annotation/EditorStyle.h"

#include "ui/Palette.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>

namespace sw::EditorStyle {

namespace {

// Sets a role explicitly, so its colour must be worked out again whenever the palette the
// widget inherits changes (a switch between light and dark while the editor is open).
class GreyKeeper : public QObject
{
public:
    GreyKeeper(QWidget *widget, QPalette::ColorRole role, PaletteColor grey)
        : QObject(widget)
        , m_role(role)
        , m_grey(grey)
    {
        apply(widget);
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange ||
            type == QEvent::ParentChange)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    // Judged by what the widget inherits, never by its own palette: the role set here may be the
    // one that tells light from dark.
    void apply(QWidget *widget) const
    {
        QWidget *parent = widget->isWindow() ? nullptr : widget->parentWidget();
        const QPalette inherited = parent ? parent->palette() : QApplication::palette(widget);
        const QColor wanted = Palette::color(m_grey, inherited);
        QPalette own = widget->palette();
        if (own.color(m_role) == wanted)
            return;
        own.setColor(m_role, wanted);
        widget->setPalette(own);
    }

    QPalette::ColorRole m_role;
    PaletteColor m_grey;
};

} // namespace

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
    followGrey(label, QPalette::WindowText, PaletteColor::textSecondary);
    return label;
}

void setRaisedBackground(QWidget *widget)
{
    followGrey(widget, QPalette::Window, PaletteColor::surfaceRaised);
    widget->setAutoFillBackground(true);
}

void followGrey(QWidget *widget, QPalette::ColorRole role, PaletteColor grey)
{
    new GreyKeeper(widget, role, grey);
}

} // namespace sw::EditorStyle
