/*
 * Wraps a line edit with a magnifier and a clear button and reports each change of its text. The
 * QLineEdit holds the query, so typing, setText() and the clear button all end in its textChanged
 * signal, which shows or hides the clear button and then goes out as the field's own.
 */
#include "drawer/header/SearchField.h"

#include "ui/Palette.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace sw {

SearchField::SearchField(QWidget *parent)
    : QWidget(parent)
    , m_magnifier(new SymbolView(QStringLiteral("magnifyingglass"), 13, PaletteColor::textPrimary,
                                 0.6, this))
    , m_edit(new QLineEdit(this))
    , m_clear(new SymbolView(QStringLiteral("xmark.circle.fill"), 12, PaletteColor::textPrimary,
                             0.6, this))
{
    setFixedWidth(fieldWidth);
    // Mouse events on the magnifier fall through to the field behind it, so it is decoration and
    // not a button.
    m_magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_edit->setPlaceholderText(QStringLiteral("Search..."));
    // Named for screen readers; the symbols would otherwise be read by their icon names.
    setAccessibleName(QStringLiteral("Search"));
    m_edit->setAccessibleName(QStringLiteral("Search"));
    m_magnifier->setAccessibleName(QStringLiteral("Search"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_edit->setFrame(false);
    QFont font = m_edit->font();
    font.setPixelSize(14);
    m_edit->setFont(font);
    applyColors();

    m_clear->setCursor(Qt::ArrowCursor);
    // After the query, Tab reaches the button that empties it.
    m_clear->setFocusPolicy(Qt::TabFocus);
    m_clear->setToolTip(QString());
    m_clear->setVisible(false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    layout->addWidget(m_magnifier, 0, Qt::AlignVCenter);
    layout->addWidget(m_edit, 1, Qt::AlignVCenter);
    // While hidden, the clear button takes no room and the edit widens into its place.
    layout->addWidget(m_clear, 0, Qt::AlignVCenter);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    connect(m_clear, &QAbstractButton::clicked, m_edit, &QLineEdit::clear);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    // QLineEdit::setText() moves the cursor to the end and drops the selection and undo history
    // even for the same text, so an equal text is left alone.
    if (text != m_edit->text())
        m_edit->setText(text);
}

void SearchField::applyColors()
{
    QPalette pal = m_edit->palette();
    // A transparent base lets the strip drawn in paintEvent() show behind the text. The greys are
    // read from this widget's palette, not from the edit's, which is overwritten here.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Palette::textPrimary(palette()));
    pal.setColor(QPalette::PlaceholderText, Palette::textTertiary(palette()));
    // The palette change goes to the edit and not to this widget, so changeEvent() does not call
    // back into this method.
    m_edit->setPalette(pal);
}

void SearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The greys follow the appearance the drawer's palette carries.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceRaised(palette()));
}

} // namespace sw
