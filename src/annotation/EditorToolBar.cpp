#include "annotation/EditorToolBar.h"

#include "annotation/AnnotationState.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "annotation/ZoomControl.h"

#include <QFrame>
#include <QHBoxLayout>

namespace sw {

EditorToolBar::EditorToolBar(AnnotationState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_zoom(new ZoomControl(this))
{
    setAccessibleName(QStringLiteral("Tools"));
    EditorStyle::setRaisedBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(4);
    EditorButton::Look toolLook;
    toolLook.fixedSize = QSize(42, 38);
    // The ten drawing tools; crop has its own picture button.
    for (int index = 0; index < AnnotationToolCount - 1; ++index) {
        const AnnotationTool tool = *AnnotationKinds::toolAt(index);
        auto *button = new EditorButton(AnnotationKinds::iconName(tool),
                                        AnnotationKinds::displayName(tool), toolLook, this);
        button->setToolTip(AnnotationKinds::displayName(tool));
        connect(button, &QAbstractButton::clicked, this,
                [this, tool] { m_state.setSelectedTool(tool); });
        m_tools.append(button);
        tools->addWidget(button);
    }
    layout->addLayout(tools);
    layout->addWidget(EditorStyle::divider(28, this));

    auto *picture = new QHBoxLayout;
    picture->setSpacing(4);
    EditorButton::Look pictureLook;
    pictureLook.fixedSize = QSize(50, 44);
    pictureLook.symbolSize = 16;
    pictureLook.labelSize = 9;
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
                                        pictureLook, this);
        button->setToolTip(QString::fromLatin1(b.label));
        connect(button, &QAbstractButton::clicked, this, b.signal);
        m_pictureButtons.append(button);
        picture->addWidget(button);
    }
    layout->addLayout(picture);
    layout->addStretch(1);
    layout->addWidget(m_zoom);

    connect(&m_state, &AnnotationState::changed, this, &EditorToolBar::refresh);
    refresh();
}

void EditorToolBar::setCropping(bool cropping)
{
    m_pictureButtons.last()->setActive(cropping);
}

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
    for (int index = 0; index < m_tools.size(); ++index)
        m_tools[index]->setActive(int(m_state.selectedTool()) == index);
}

} // namespace sw
