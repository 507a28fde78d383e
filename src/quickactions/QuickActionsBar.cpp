/*
 * Lays out and runs the strip of quick actions for one clipboard item. The constructor fetches the
 * actions, makes the colour states, then builds the header, the colour row and the button flow;
 * the states have to come first, because the flow chooses its buttons by them. The chips, the
 * editor and the copy buttons meet in m_selectedColorIndex: selecting a chip changes both what an
 * open editor edits and what a later copy yields. Opening and closing the editor use one animation
 * and an opacity effect on the slot around it, and each takes the opacity it finds there as its
 * start.
 */
#include "quickactions/QuickActionsBar.h"

#include "quickactions/ColorChipView.h"
#include "quickactions/ColorEditorState.h"
#include "quickactions/ColorEditorToggle.h"
#include "quickactions/ColorEditorView.h"
#include "quickactions/FeedbackMessageView.h"
#include "quickactions/FlowLayout.h"
#include "quickactions/QuickActionAnalyzer.h"
#include "quickactions/QuickActionButton.h"
#include "quickactions/QuickActionFeedback.h"
#include "quickactions/QuickActionStyle.h"
#include "quickactions/QuickActions.h"
#include "ui/FrameAnimation.h"
#include "ui/Palette.h"
#include "ui/SymbolView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

namespace sw {
namespace {

// The conversions the colour copy buttons stand in for, compared as whole titles.
bool isColorConversion(const QString &title)
{
    // Whole titles matter here: a test for the prefix "Copy as" would also drop the JSON action
    // "Copy as String".
    return title == QLatin1String("Copy as RGB") || title == QLatin1String("Copy as HSL") ||
           title == QLatin1String("Copy as Hex");
}

} // namespace

QuickActionsBar::QuickActionsBar(const ClipboardItem &item, QuickActions &quickActions,
                                 QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_quickActions(&quickActions)
    , m_actions(quickActions.actions(item))
{
    setAccessibleName(QStringLiteral("Quick Actions"));
    // An empty bar stops here, with its child pointers null and its lists empty. That is why
    // toggleColorEditor() and applyTextColors() check their widgets first; a palette change can
    // still reach a hidden bar.
    if (m_actions.isEmpty()) {
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    // Offered only when the text was read whole (else there are no actions).
    const QList<DetectedColor> colors =
        QuickActionAnalyzer::detectColors(item.content.whole().text());
    // mid() stops at the end of a shorter list, so 3 colours give 3 states and 250 give 100.
    for (const DetectedColor &color : colors.mid(0, maximumColorChips))
        m_colorStates.append(new ColorEditorState(color, this));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(8);
    buildHeader(*column);
    if (!m_colorStates.isEmpty())
        buildColorRow(*column);
    buildFlow(*column);
    // Given more height than it needs, the bar keeps its rows at the top.
    column->addStretch(1);
}

QuickActionsBar::~QuickActionsBar() = default;

void QuickActionsBar::buildHeader(QBoxLayout &column)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(
        new SymbolView(QStringLiteral("bolt.fill"), 10, PaletteColor::textSecondary, 1.0, this), 0,
        Qt::AlignVCenter);
    m_title = new QLabel(QStringLiteral("Quick Actions"), this);
    m_title->setFont(QuickActionStyle::font(11, QFont::DemiBold));
    // Has to follow the creation of m_title, without which it returns at once.
    applyTextColors();
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_feedback = new FeedbackMessageView(m_quickActions->scheduler(), this);
    header->addWidget(m_feedback, 0, Qt::AlignVCenter);
    column.addLayout(header);

    QuickActionFeedback &feedback = m_quickActions->feedback();
    // A message may already be showing when the bar is built, and no signal would come for it.
    m_feedback->setMessage(feedback.message());
    // With the bar as context object the connection ends with the bar, while the feedback object
    // is shared and lives on.
    connect(&feedback, &QuickActionFeedback::messageChanged, this,
            [this, &feedback] { m_feedback->setMessage(feedback.message()); });
}

void QuickActionsBar::buildColorRow(QBoxLayout &column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    // Has no parent yet: setWidget() below gives it to the scroll area, which then owns it.
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    for (qsizetype i = 0; i < m_colorStates.size(); ++i) {
        auto *chip = new ColorChipView(*m_colorStates.at(i), chips);
        chip->setSelected(i == m_selectedColorIndex);
        // Chips and states are appended in the same order and not reordered, so the captured
        // position picks the chip's own state.
        connect(chip, &ColorChipView::clicked, this, [this, i] { selectColor(int(i)); });
        chipRow->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(chips);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, the chips' own height is all the row needs; a scroll area could
    // otherwise take spare height from the column.
    scroll->setFixedHeight(chips->sizeHint().height());
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches this on for the widget it is given, so it has to be switched off after
    // that call for the bar's tint to show through.
    chips->setAutoFillBackground(false);
    row->addWidget(scroll, 1);

    m_toggle = new ColorEditorToggle(this);
    connect(m_toggle, &ColorEditorToggle::clicked, this, &QuickActionsBar::toggleColorEditor);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column.addLayout(row);

    // Holds the editor while there is one. The animations fade this slot and limit its height, so
    // the editor itself needs no knowledge of them.
    m_editorSlot = new QWidget(this);
    auto *slotLayout = new QVBoxLayout(m_editorSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_editorSlot->setVisible(false);
    column.addWidget(m_editorSlot);
    m_editorAnimation = new FrameAnimation(m_quickActions->scheduler(), this);
}

QList<QuickAction> QuickActionsBar::visibleActions() const
{
    // Without colour states there are no copy buttons to replace the conversions, so nothing is
    // filtered out.
    if (m_colorStates.isEmpty())
        return m_actions;
    QList<QuickAction> visible;
    for (const QuickAction &action : m_actions) {
        if (!isColorConversion(action.title))
            visible.append(action);
    }
    return visible;
}

void QuickActionsBar::buildFlow(QBoxLayout &column)
{
    auto *flowArea = new QWidget(this);
    auto *flow = new FlowLayout(6, flowArea);
    QPointer<QuickActions> quickActions = m_quickActions;
    if (selectedState()) {
        using Text = QString (ColorEditorState::*)() const;
        // Pairs each button with a getter instead of a text. The getter runs on the click, so the
        // button copies the colour selected by then, with its adjustments.
        const std::tuple<const char *, const char *, Text> copies[] = {
            {"Copy Hex", "number", &ColorEditorState::hexText},
            {"Copy RGB", "paintpalette", &ColorEditorState::rgbText},
            {"Copy HSL", "paintpalette.fill", &ColorEditorState::hslText}};
        for (const auto &[title, symbol, text] : copies) {
            auto *button = new QuickActionButton(QString::fromUtf8(symbol),
                                                 QString::fromUtf8(title), flowArea);
            // Written as an init-capture because a lambda could not capture a structured binding
            // by its plain name before C++20.
            connect(button, &QuickActionButton::clicked, this, [this, text = text] {
                ColorEditorState *state = selectedState();
                if (state && m_quickActions)
                    m_quickActions->copyToPasteboard((state->*text)());
            });
            flow->addWidget(button);
            m_buttons.append(button);
        }
    }
    for (const QuickAction &action : visibleActions()) {
        auto *button = new QuickActionButton(action.icon, action.title, flowArea);
        // The closure keeps its own copy of the action's function, since the list being looped
        // over is a temporary.
        connect(button, &QuickActionButton::clicked, this,
                [this, perform = action.action] { perform(m_item); });
        flow->addWidget(button);
        m_buttons.append(button);
    }
    column.addWidget(flowArea);
}

ColorEditorState *QuickActionsBar::selectedState() const
{
    // Also covers a bar without colours, where the initial index 0 is already out of range, and an
    // index that selectColor() stored unchecked.
    if (m_selectedColorIndex < 0 || m_selectedColorIndex >= m_colorStates.size())
        return nullptr;
    return m_colorStates.at(m_selectedColorIndex);
}

void QuickActionsBar::selectColor(int index)
{
    m_selectedColorIndex = index;
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(i == index);
    // An open editor follows the selection; each state keeps its own adjustments.
    if (m_isColorEditorExpanded && m_editor && m_editor->state() != selectedState()) {
        // A view is bound to one state, so another colour needs a new view. Deleting the widget
        // also takes it out of the slot's layout, and the null pointer makes showEditor() build
        // the next one.
        delete m_editor;
        m_editor = nullptr;
        showEditor();
    }
}

void QuickActionsBar::toggleColorEditor()
{
    if (!m_toggle)
        return;
    m_isColorEditorExpanded = !m_isColorEditorExpanded;
    m_toggle->setExpanded(m_isColorEditorExpanded);
    if (m_isColorEditorExpanded)
        showEditor();
    else
        hideEditor();
}

// The editor fades in while its slot opens from the top edge, and the reverse when it goes.
void QuickActionsBar::showEditor()
{
    ColorEditorState *state = selectedState();
    if (!state)
        return;
    if (!m_editor) {
        m_editor = new ColorEditorView(*state, m_quickActions->scheduler(), m_editorSlot);
        m_editorSlot->layout()->addWidget(m_editor);
    }
    m_editorSlot->setVisible(true);
    // An effect is still present when an earlier fade has not finished. Its opacity then becomes
    // the starting point; a new effect starts at 0.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_editorSlot->graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_editorSlot);
        fade->setOpacity(0);
        m_editorSlot->setGraphicsEffect(fade);
    }
    const double from = fade->opacity();
    // The layout's wish, not the current height: the slot may not have been laid out with the
    // editor yet.
    const int fullHeight = m_editorSlot->sizeHint().height();
    m_editorAnimation->start(
        editorAnimationDuration,
        [this, fade, from, fullHeight](double progress) {
            static const QEasingCurve easing(QEasingCurve::InOutQuad);
            // Starting from 0.4, half the time gives 0.4 + 0.6 * 0.5 = 0.7, so a slot that needs
            // 200 pixels may take 140.
            const double shown = from + (1 - from) * easing.valueForProgress(progress);
            fade->setOpacity(shown);
            m_editorSlot->setMaximumHeight(int(fullHeight * shown));
        },
        [this] {
            // The widget owns the effect and deletes it here, so the next fade makes a new one.
            // Lifting the height limit lets the slot follow its contents again.
            m_editorSlot->setGraphicsEffect(nullptr);
            m_editorSlot->setMaximumHeight(QWIDGETSIZE_MAX);
        });
}

void QuickActionsBar::hideEditor()
{
    if (!m_editor)
        return;
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_editorSlot->graphicsEffect());
    // A fully open slot has no effect, because showEditor() removes it when its fade ends, so
    // closing starts from full opacity.
    if (!fade) {
        fade = new QGraphicsOpacityEffect(m_editorSlot);
        fade->setOpacity(1);
        m_editorSlot->setGraphicsEffect(fade);
    }
    const double from = fade->opacity();
    const int fullHeight = m_editorSlot->height();
    m_editorAnimation->start(
        editorAnimationDuration,
        [this, fade, from, fullHeight](double progress) {
            static const QEasingCurve easing(QEasingCurve::InOutQuad);
            const double shown = from * (1 - easing.valueForProgress(progress));
            fade->setOpacity(shown);
            m_editorSlot->setMaximumHeight(int(fullHeight * shown));
        },
        [this] {
            // Hidden before the height limit is lifted, so the slot does not claim its full height
            // in the column again.
            m_editorSlot->setVisible(false);
            m_editorSlot->setGraphicsEffect(nullptr);
            m_editorSlot->setMaximumHeight(QWIDGETSIZE_MAX);
            // Deleted only now, because the view has to stay on screen while it fades.
            delete m_editor;
            m_editor = nullptr;
        });
}

void QuickActionsBar::applyTextColors()
{
    if (!m_title)
        return;
    // Takes the colour from the bar's palette but sets it on the label alone, so the bar gets no
    // further palette change from it.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Palette::textSecondary(palette()));
    m_title->setPalette(titlePalette);
}

void QuickActionsBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label's colour was set explicitly and would not follow a new palette by itself.
    if (event->type() == QEvent::PaletteChange)
        applyTextColors();
}

void QuickActionsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A faint tint of the text colour, so it darkens a light theme and lightens a dark one.
    p.fillRect(rect(), QuickActionStyle::primary(palette(), 0.03));
}

} // namespace sw
