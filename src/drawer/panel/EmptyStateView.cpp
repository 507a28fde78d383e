/*
 * Lays out a symbol above two wrapped labels and fills them from an EmptyState value. Text arrives
 * through setState, while colours are worked out separately from the view's own palette, once at
 * construction and again after each palette change. Neither path touches what the other has set.
 */
#include "drawer/panel/EmptyStateView.h"

#include "ui/Palette.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sw {
namespace {

QLabel *makeLabel(int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    // The title can contain the user's search text, so a query such as <b> must show literally
    // instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QLabel *label, PaletteColor color, const QPalette &from)
{
    // Starts from the label's own palette so that its other roles stay as they are.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Palette::color(color, from));
    label->setPalette(pal);
}

} // namespace

EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(QString(), 34, PaletteColor::textPrimary, 0.45, this))
    , m_title(makeLabel(13, QFont::Medium, this))
    , m_hint(makeLabel(12, QFont::Normal, this))
{
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // vertically centred.
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    applyColors();
}

void EmptyStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The greys follow the appearance the drawer's palette carries.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EmptyStateView::applyColors()
{
    // Setting a label's palette sends the change event to that label, not to this view, so calling
    // this from changeEvent does not loop.
    setTextColor(m_title, PaletteColor::textSecondary, palette());
    setTextColor(m_hint, PaletteColor::textTertiary, palette());
}

void EmptyStateView::setState(const EmptyState &state)
{
    m_state = state;
    m_symbol->setSymbol(state.symbol);
    m_title->setText(state.title);
    m_hint->setText(state.hint);
}

QString EmptyStateView::titleText() const
{
    return m_title->text();
}

QString EmptyStateView::hintText() const
{
    return m_hint->text();
}

} // namespace sw
