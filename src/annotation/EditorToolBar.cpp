/*
 * Lays out tool buttons, picture buttons and the zoom control in one row, and switches the buttons
 * between a labelled and a symbol-only look as the width changes. A tool click writes the shared
 * state, and the state's changed signal leads to refresh, which marks the chosen button; picture
 * clicks leave as signals. rowWidth feeds both size hints and the switch in resizeEvent, so its
 * sum has to follow the layout the constructor makes.
 */
#include "annotation/EditorToolBar.h"

#include "annotation/AnnotationState.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "annotation/ZoomControl.h"

#include <QFrame>
#include <QHBoxLayout>

namespace sw {

namespace {

constexpr int Margin = 16;
constexpr int Spacing = 12;
constexpr int ButtonSpacing = 4;
// Not applied to the divider: it is the width that rowWidth counts for it.
constexpr int DividerWidth = 1;

EditorButton::Look toolLook(bool compact)
{
    EditorButton::Look look;
    // Compact takes away width only; the height stays, so the band does not jump when the look
    // changes.
    look.fixedSize = QSize(compact ? 30 : 42, 38);
    look.showsLabel = !compact;
    look.labelRoom = 1;
    return look;
}

EditorButton::Look pictureLook(bool compact)
{
    EditorButton::Look look;
    look.fixedSize = QSize(compact ? 34 : 50, 44);
    look.symbolSize = 16;
    look.labelSize = 9;
    look.showsLabel = !compact;
    look.labelRoom = 1;
    return look;
}

} // namespace

EditorToolBar::EditorToolBar(AnnotationState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setAccessibleName(QStringLiteral("Tools"));
    EditorStyle::setRaisedBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(Margin, 10, Margin, 10);
    layout->setSpacing(Spacing);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(ButtonSpacing);
    // The ten drawing tools; crop has its own picture button.
    for (int index = 0; index < AnnotationToolCount - 1; ++index) {
        const AnnotationTool tool = *AnnotationKinds::toolAt(index);
        auto *button = new EditorButton(AnnotationKinds::iconName(tool),
                                        AnnotationKinds::displayName(tool), toolLook(false), this);
        button->setToolTip(AnnotationKinds::displayName(tool));
        button->setChoice(EditorButton::Choice::oneOf);
        // The click only writes the state; the button is marked when refresh answers the change.
        connect(button, &QAbstractButton::clicked, this,
                [this, tool] { m_state.setSelectedTool(tool); });
        m_tools.append(button);
        tools->addWidget(button);
    }
    layout->addLayout(tools);
    layout->addWidget(EditorStyle::divider(28, this));

    auto *picture = new QHBoxLayout;
    picture->setSpacing(ButtonSpacing);
    // Crop must stay the last entry, because setCropping takes the last button of the list.
    const struct
    {
        const char *icon;
        const char *label;
        void (EditorToolBar::*signal)();
    } buttons[] = {
        {"rotate.left", "Rot L", &EditorToolBar::rotateLeft},
        {"rotate.right", "Rot R", &EditorToolBar::rotateRight},
        {"arrow.left.and.right.righttriangle.left.righttriangle.right", "Flip H",
         &EditorToolBar::flipHorizontal},
        {"arrow.up.and.down.righttriangle.up.righttriangle.down", "Flip V",
         &EditorToolBar::flipVertical},
        {"crop", "Crop", &EditorToolBar::toggleCrop},
    };
    for (const auto &b : buttons) {
        auto *button = new EditorButton(QString::fromLatin1(b.icon), QString::fromLatin1(b.label),
                                        pictureLook(false), this);
        button->setToolTip(QString::fromLatin1(b.label));
        connect(button, &QAbstractButton::clicked, this, b.signal);
        if (b.signal == &EditorToolBar::toggleCrop)
            button->setChoice(EditorButton::Choice::toggle);
        m_pictureButtons.append(button);
        picture->addWidget(button);
    }
    layout->addLayout(picture);
    layout->addStretch(1);
    // Made after the buttons, so that Tab reaches it last, as it is seen.
    m_zoom = new ZoomControl(this);
    layout->addWidget(m_zoom);

    connect(&m_state, &AnnotationState::changed, this, &EditorToolBar::refresh);
    refresh();
}

// Measures the row for the look asked for, not the one now shown, so the labelled width is known
// even while compact. A group has one gap fewer than buttons: five picture buttons have four gaps,
// 16 pixels. The stretch counts as nothing.
int EditorToolBar::rowWidth(bool compact) const
{
    int tools = int(m_tools.size() - 1) * ButtonSpacing;
    for (const EditorButton *button : m_tools)
        tools += button->widthFor(toolLook(compact));
    int picture = int(m_pictureButtons.size() - 1) * ButtonSpacing;
    for (const EditorButton *button : m_pictureButtons)
        picture += button->widthFor(pictureLook(compact));
    return 2 * Margin + tools + Spacing + DividerWidth + Spacing + picture + Spacing +
           m_zoom->sizeHint().width();
}

// Asks for the labelled width even while compact, so the labels come back when there is room.
QSize EditorToolBar::sizeHint() const
{
    return {rowWidth(false), QWidget::sizeHint().height()};
}

// The layout's own minimum follows the look the buttons have now; giving the compact width instead
// lets the bar shrink far enough for resizeEvent to drop the labels.
QSize EditorToolBar::minimumSizeHint() const
{
    return {rowWidth(true), QWidget::minimumSizeHint().height()};
}

// A width equal to the labelled row still keeps the labels. The threshold is the same in both
// looks, so switching does not move it.
void EditorToolBar::resizeEvent(QResizeEvent *event)
{
    // Labels only where the whole row fits with them; below that the buttons would overlap.
    setCompact(width() < rowWidth(false));
    QWidget::resizeEvent(event);
}

void EditorToolBar::setCompact(bool compact)
{
    // Resize events come in streams while a window is dragged; the looks are set again only when
    // the threshold is crossed.
    if (m_compact == compact)
        return;
    m_compact = compact;
    // as_const keeps the loop from detaching the shared list.
    for (EditorButton *button : std::as_const(m_tools))
        button->setLook(toolLook(compact));
    for (EditorButton *button : std::as_const(m_pictureButtons))
        button->setLook(pictureLook(compact));
}

void EditorToolBar::setCropping(bool cropping)
{
    m_pictureButtons.last()->setActive(cropping);
}

// The match is exact, so "crop" finds nothing and gives null.
EditorButton *EditorToolBar::pictureButton(const QString &label) const
{
    for (EditorButton *button : m_pictureButtons) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

void EditorToolBar::refresh()
{
    // The position in the list is compared with the tool's enum value, so the buttons must be
    // appended in enum order. A selected tool whose value lies outside the list leaves them all
    // unmarked.
    for (int index = 0; index < m_tools.size(); ++index)
        m_tools[index]->setActive(int(m_state.selectedTool()) == index);
}

} // namespace sw
