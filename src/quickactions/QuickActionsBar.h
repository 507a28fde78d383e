#pragma once

#include "core/ClipboardItem.h"
#include "quickactions/QuickAction.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;

namespace sw {

class ColorChipView;
class ColorEditorState;
class ColorEditorToggle;
class ColorEditorView;
class FeedbackMessageView;
class FlowLayout;
class FrameAnimation;
class QuickActionButton;
class QuickActions;

// The quick-actions strip of an item's preview: a header with the feedback message, a row of
// colour chips with an expandable colour editor when the text holds colours, and a flow of
// buttons: "Copy Hex", "Copy RGB" and "Copy HSL" for the selected colour as adjusted, then the
// item's quick actions (without the colour conversions, which the copy buttons replace). An item
// without quick actions gets an empty, hidden bar that takes no space. The colour states are made
// once per bar, the first chip selected. Main thread only.
class QuickActionsBar : public QWidget
{
    Q_OBJECT
public:
    // At most this many colour chips: a clip full of colours must not build thousands.
    static constexpr int maximumColorChips = 100;
    static constexpr std::chrono::milliseconds editorAnimationDuration{250};

    QuickActionsBar(const ClipboardItem &item, QuickActions &quickActions,
                    QWidget *parent = nullptr);
    ~QuickActionsBar() override;

    // No quick actions: the bar is hidden and draws nothing.
    bool isEmpty() const { return m_actions.isEmpty(); }
    const ClipboardItem &item() const { return m_item; }

    const QList<ColorEditorState *> &colorStates() const { return m_colorStates; }
    int selectedColorIndex() const { return m_selectedColorIndex; }
    // The state at the selected index, or null.
    ColorEditorState *selectedState() const;
    void selectColor(int index);
    bool isColorEditorExpanded() const { return m_isColorEditorExpanded; }
    void toggleColorEditor();

    const QList<ColorChipView *> &colorChips() const { return m_chips; }
    ColorEditorToggle *editorToggle() const { return m_toggle; }
    // The open editor, or null.
    ColorEditorView *editorView() const { return m_editor; }
    // The buttons of the flow, in order.
    const QList<QuickActionButton *> &flowButtons() const { return m_buttons; }
    FeedbackMessageView *feedbackView() const { return m_feedback; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QBoxLayout &column);
    void buildColorRow(QBoxLayout &column);
    void buildFlow(QBoxLayout &column);
    void applyTextColors();
    QList<QuickAction> visibleActions() const;
    void showEditor();
    void hideEditor();

    ClipboardItem m_item;
    QPointer<QuickActions> m_quickActions;
    QList<QuickAction> m_actions;
    QList<ColorEditorState *> m_colorStates;
    int m_selectedColorIndex = 0;
    bool m_isColorEditorExpanded = false;

    QLabel *m_title = nullptr;
    FeedbackMessageView *m_feedback = nullptr;
    QList<ColorChipView *> m_chips;
    ColorEditorToggle *m_toggle = nullptr;
    QWidget *m_editorSlot = nullptr;
    ColorEditorView *m_editor = nullptr;
    FrameAnimation *m_editorAnimation = nullptr;
    QList<QuickActionButton *> m_buttons;
};

} // namespace sw
