/*
 * Gives one rich-text editor view a frameless window and decides when that window ends. Keys
 * arrive through a filter on the whole application, which first drops repeats of the key that
 * opened the editor and then looks for shortcuts. The view's buttons arrive through two handlers
 * set in the constructor. Saving by key also goes through the view, so its refusal to save holds
 * for both, while cancelling by key is handled here directly. The filter is in place from
 * construction until closeEditor() or the destructor, whichever comes first.
 */
#include "preview/RichTextEditorPanel.h"

#include "preview/RichTextEditorView.h"
#include "ui/AccessibleFactory.h"
#include "ui/KeyEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace sw {

namespace {

// Key positions (Carbon codes) the editor reacts to.
constexpr quint32 positionS = 1;
constexpr quint32 positionW = 13;
constexpr quint32 positionReturn = 36;
constexpr quint32 positionEscape = 53;

// The position code wins; the Qt key is used only when there is none, so Qt::Key_S gives 1 and
// Qt::Key_W gives 13. Qt::Key_Enter, the keypad's key, is not in the fallback and yields nothing.
std::optional<quint32> keyPosition(const QKeyEvent &event, const KeyboardLayout *layout)
{
    if (const auto code = carbonKeyCodeByPosition(event, layout))
        return code;
    switch (event.key()) {
    case Qt::Key_S:
        return positionS;
    case Qt::Key_W:
        return positionW;
    case Qt::Key_Return:
        return positionReturn;
    case Qt::Key_Escape:
        return positionEscape;
    default:
        return std::nullopt;
    }
}

} // namespace

RichTextEditorPanel::RichTextEditorPanel(const ClipboardItem &item, const RTFStore *rtfStore,
                                         const QRect &frame, const KeyboardLayout *layout,
                                         QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_item(item)
    , m_layout(layout)
    , m_view(new RichTextEditorView(item, rtfStore, this))
{
    setWindowTitle(QStringLiteral("Stashwell Editor"));
    setAccessibleName(QStringLiteral("Rich-text editor"));
    giveAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("StashwellEditor"));
    auto *layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->addWidget(m_view);
    setGeometry(frame);

    QPointer<RichTextEditorPanel> self(this);
    // The callback runs before the panel closes, while the document it receives still belongs to a
    // live editor.
    m_view->setOnSave([self](const QTextDocument &document) {
        if (!self)
            return;
        if (self->onSave)
            self->onSave(document);
        self->closeEditor();
    });
    m_view->setOnCancel([self] {
        if (!self)
            return;
        if (self->onCancel)
            self->onCancel();
        self->closeEditor();
    });
    // Filtering at the application lets the panel see a key before the text widget can type it.
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
}

// Covers a panel destroyed without closeEditor(); after that call the flag turns this into a
// no-op.
RichTextEditorPanel::~RichTextEditorPanel()
{
    removeKeyMonitor();
}

void RichTextEditorPanel::removeKeyMonitor()
{
    if (!m_monitorInstalled)
        return;
    qApp->removeEventFilter(this);
    m_monitorInstalled = false;
}

bool RichTextEditorPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Keys reach the window first and are then forwarded to its widgets: look at them once, and
    // only while this editor is the focused window.
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
        return false;
    if (watched != windowHandle() || QGuiApplication::focusWindow() != windowHandle())
        return false;
    const auto &key = *static_cast<QKeyEvent *>(event);
    // The held key is checked before the shortcuts, so its repeats cannot save or cancel. Releases
    // are let through to this point only for this check.
    if (takeHeldKey(key))
        return true;
    return press && handleKeyDown(key);
}

void RichTextEditorPanel::swallowHeldKey(int qtKey)
{
    m_heldKey = qtKey;
    m_heldReleaseTime = 0;
}

// A held key of 0 means there is nothing to swallow, and other keys pass without ending it. Say a
// release comes at time 5000: it is noted and swallowed, and so is a press also stamped 5000. An
// unmarked press at 5200 matches neither test, so it clears m_heldKey and is handled as a normal
// key.
bool RichTextEditorPanel::takeHeldKey(const QKeyEvent &event)
{
    if (m_heldKey == 0 || event.key() != m_heldKey)
        return false;
    if (event.type() == QEvent::KeyRelease) {
        m_heldReleaseTime = event.timestamp();
        return true;
    }
    if (event.isAutoRepeat() || event.timestamp() == m_heldReleaseTime)
        return true;
    m_heldKey = 0;
    return false;
}

bool RichTextEditorPanel::handleKeyDown(const QKeyEvent &event)
{
    const auto position = keyPosition(event, m_layout);
    if (!position)
        return false;
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    // The keypad's Enter is another key: it never saves.
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (*position == positionEscape || (*position == positionW && control)) {
        if (onCancel)
            onCancel();
        closeEditor();
        return true;
    }
    if (control && !keypad && (*position == positionReturn || *position == positionS)) {
        // There is no closeEditor() here: the view's save handler closes the panel. If the view
        // declines to save, the key is still taken and the window stays open.
        m_view->save();
        return true;
    }
    return false;
}

void RichTextEditorPanel::closeEditor()
{
    if (m_closing)
        return;
    // Set before the signal, so a listener that calls closeEditor() again returns at once. It is
    // never reset, so a panel closes this way only once.
    m_closing = true;
    removeKeyMonitor();
    Q_EMIT closed(this);
    close();
}

// Remembers where inside the window the press fell. With the window at (100, 200) and a press at
// (130, 210) the offset is (30, 10), so moving the pointer to (150, 260) puts the window at (120,
// 250).
void RichTextEditorPanel::mousePressEvent(QMouseEvent *event)
{
    // The window moves when its background (the toolbar or footer) is dragged.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void RichTextEditorPanel::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button, so the set of buttons held down is tested instead.
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

} // namespace sw
