/*
 * Builds the band's row of buttons once, in the constructor, and afterwards changes only whether
 * undo and redo are enabled. Undo and redo clicks go straight to the shared annotation state,
 * whose changed signal comes back to refresh; close and Reset clicks are only passed on as signals
 * for the owner to act on. A left press that reaches the band itself hands the window to the
 * system's move.
 */
#include "annotation/EditorHeader.h"

#include "annotation/AnnotationState.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace sw {

namespace {

EditorButton::Look squareLook(int side, int symbol)
{
    EditorButton::Look look;
    look.fixedSize = QSize(side, side);
    look.symbolSize = symbol;
    look.symbolOpacity = 1;
    look.backgroundOpacity = 0.08;
    return look;
}

} // namespace

EditorHeader::EditorHeader(AnnotationState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    EditorStyle::setRaisedBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);

    EditorButton::Look closeLook = squareLook(18, 16);
    // squareLook gives a faint background; the close symbol is shown without one.
    closeLook.backgroundOpacity = 0;
    m_close = new EditorButton(QStringLiteral("xmark.circle.fill"), QString(), closeLook, this);
    m_close->setColors(PaletteColor::textSecondary, Qt::transparent);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QAbstractButton::clicked, this, &EditorHeader::closeRequested);
    layout->addWidget(m_close);

    EditorButton::Look titleLook;
    titleLook.arrangement = EditorButton::Arrangement::row;
    titleLook.symbolSize = 12;
    titleLook.labelSize = 13;
    titleLook.mediumLabel = true;
    titleLook.padding = QSize(0, 0);
    titleLook.symbolOpacity = titleLook.labelOpacity = 1;
    titleLook.backgroundOpacity = 0;
    // The title borrows the button's drawing of a symbol beside a label; its click is connected to
    // nothing.
    auto *title =
        new EditorButton(QStringLiteral("photo"), QStringLiteral("Image Editor"), titleLook, this);
    title->setDecorative();
    layout->addWidget(title);
    // The stretch takes the spare width, so close and the title stay at the left, undo, redo and
    // Reset at the right.
    layout->addStretch(1);

    auto *history = new QHBoxLayout;
    history->setSpacing(4);
    m_undo = new EditorButton(QStringLiteral("arrow.uturn.backward"), QString(), squareLook(28, 12),
                              this);
    m_undo->setToolTip(textForPeople(QStringLiteral("Undo (Cmd+Z)")));
    m_undo->setAccessibleName(QStringLiteral("Undo"));
    m_redo = new EditorButton(QStringLiteral("arrow.uturn.forward"), QString(), squareLook(28, 12),
                              this);
    m_redo->setToolTip(textForPeople(QStringLiteral("Redo (Cmd+Shift+Z)")));
    m_redo->setAccessibleName(QStringLiteral("Redo"));
    connect(m_undo, &QAbstractButton::clicked, &m_state, &AnnotationState::undo);
    connect(m_redo, &QAbstractButton::clicked, &m_state, &AnnotationState::redo);
    history->addWidget(m_undo);
    history->addWidget(m_redo);
    layout->addLayout(history);

    EditorButton::Look resetLook;
    resetLook.arrangement = EditorButton::Arrangement::row;
    resetLook.labelSize = 12;
    resetLook.mediumLabel = true;
    resetLook.padding = QSize(12, 4);
    resetLook.backgroundOpacity = 0.1;
    m_reset = new EditorButton(QString(), QStringLiteral("Reset"), resetLook, this);
    m_reset->setColors(PaletteColor::textSecondary, {});
    connect(m_reset, &QAbstractButton::clicked, this, &EditorHeader::resetRequested);
    layout->addWidget(m_reset);

    connect(&m_state, &AnnotationState::changed, this, &EditorHeader::refresh);
    // Widgets start enabled and no signal announces the state as it is now, so without this call
    // both buttons would look usable over an empty history.
    refresh();
}

void EditorHeader::refresh()
{
    m_undo->setEnabled(m_state.canUndo());
    m_redo->setEnabled(m_state.canRedo());
}

// windowHandle() is null until the window has a native one, and the press then moves nothing. The
// base handler is not called, so the event stays accepted and does not travel on to the parent,
// whichever button was pressed.
void EditorHeader::mousePressEvent(QMouseEvent *event)
{
    // The window has no title bar: the header moves it.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

} // namespace sw
