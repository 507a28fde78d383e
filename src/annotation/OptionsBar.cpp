/*
 * Shows and edits the drawing settings held in an AnnotationState. A control's handler only writes
 * to the state; its changed signal then runs refresh, which sets values, highlights and visible
 * groups from the state. The bar therefore keeps no settings of its own, and changes made
 * elsewhere show up the same way. While refresh sets the sliders their signals are blocked, so
 * displaying a value never counts as input.
 */
#include "annotation/OptionsBar.h"

#include "annotation/AnnotationState.h"
#include "annotation/ColorSwatch.h"
#include "annotation/EditorButton.h"
#include "annotation/EditorStyle.h"
#include "ui/Palette.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace sw {

namespace {

// Matched to AnnotationState::colorPresets by position, so the order must agree and there must be
// a name for each preset.
const char *const presetNames[] = {"Red",  "Orange", "Yellow", "Green",
                                   "Blue", "Purple", "White",  "Black"};

// A slider over whole steps from `minimum`. Its value is the setting as shown beside it, so a
// screen reader says the same number; a drag between steps is taken to the nearest step.
QSlider *stepSlider(int minimum, int maximum, int step, int width, const QString &name,
                    QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    // The integer division lowers the maximum to the last whole step: 8 to 72 in steps of 2 stays
    // at 72, while 1 to 20 in steps of 4 would end at 17.
    slider->setRange(minimum, minimum + (maximum - minimum) / step * step);
    slider->setSingleStep(step);
    slider->setPageStep(step * 4);
    slider->setFixedWidth(width);
    slider->setAccessibleName(name);
    // Kept on the slider itself so that sliderValue can work out the steps from the slider alone.
    slider->setProperty("settingMinimum", minimum);
    slider->setProperty("settingStep", step);
    return slider;
}

double sliderValue(const QSlider *slider)
{
    const int minimum = slider->property("settingMinimum").toInt();
    const int step = slider->property("settingStep").toInt();
    // Steps are counted from the minimum, not from zero. For font size, 15 is (15 - 8) / 2 = 3.5
    // steps, rounded to 4, which gives 16.
    return minimum + qRound(double(slider->value() - minimum) / step) * step;
}

void showValue(QSlider *slider, QLabel *label, double value)
{
    // Without the blocker, setValue would emit valueChanged and write the rounded number back to
    // the state, turning a blur radius of 7.4 into 7.
    const QSignalBlocker blocker(slider);
    // In a drag this also moves the handle to the step that was stored: font size 15 is stored as
    // 16 and shown as 16.
    slider->setValue(qRound(value));
    label->setText(QString::number(qint64(value)));
}

EditorButton *decoration(const QString &symbol, int size, QWidget *parent)
{
    EditorButton::Look look;
    look.fixedSize = QSize(size + 2, size + 2);
    look.symbolSize = size;
    look.backgroundOpacity = 0;
    auto *view = new EditorButton(symbol, QString(), look, parent);
    view->setColors(PaletteColor::textSecondary, Qt::transparent);
    view->setDecorative();
    return view;
}

// Returns the group and hands its layout back through the pointer. The group owns the layout, so
// callers only fill it.
QWidget *row(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *group = new QWidget(parent);
    *layout = new QHBoxLayout(group);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return group;
}

} // namespace

OptionsBar::OptionsBar(AnnotationState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setAccessibleName(QStringLiteral("Annotation options"));
    EditorStyle::setRaisedBackground(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(colorGroup());
    layout->addWidget(EditorStyle::divider(20, this));

    // Slider and label start out as children of the bar; sliderGroup then moves them into their
    // group, so hiding the group hides them too.
    m_widthSlider = stepSlider(1, 20, 1, 80, QStringLiteral("Stroke width"), this);
    m_widthValue = EditorStyle::secondaryLabel(10, true, this);
    m_widthGroup = sliderGroup(QStringLiteral("lineweight"), m_widthSlider, m_widthValue, 20);
    connect(m_widthSlider, &QSlider::valueChanged, this,
            [this] { m_state.setStrokeWidth(sliderValue(m_widthSlider)); });
    layout->addWidget(m_widthGroup);

    m_fillGroup = fillGroup();
    layout->addWidget(m_fillGroup);

    m_fontSlider = stepSlider(8, 72, 2, 80, QStringLiteral("Font size"), this);
    m_fontValue = EditorStyle::secondaryLabel(10, true, this);
    m_fontGroup = sliderGroup(QStringLiteral("textformat.size"), m_fontSlider, m_fontValue, 24);
    connect(m_fontSlider, &QSlider::valueChanged, this,
            [this] { m_state.setFontSize(sliderValue(m_fontSlider)); });
    layout->addWidget(m_fontGroup);

    QHBoxLayout *stepLayout = nullptr;
    m_stepGroup = row(this, 6, &stepLayout);
    stepLayout->addWidget(EditorStyle::divider(20, m_stepGroup));
    stepLayout->addWidget(decoration(QStringLiteral("number.circle"), 10, m_stepGroup));
    m_stepLabel = EditorStyle::secondaryLabel(11, true, m_stepGroup);
    stepLayout->addWidget(m_stepLabel);
    layout->addWidget(m_stepGroup);

    m_blurGroup = blurGroup();
    layout->addWidget(m_blurGroup);
    // The stretch takes up the free width, so the delete button stays at the right end whichever
    // groups are shown.
    layout->addStretch(1);

    EditorButton::Look trash;
    trash.fixedSize = QSize(28, 28);
    trash.symbolSize = 11;
    m_delete = new EditorButton(QStringLiteral("trash"), QString(), trash, this);
    m_delete->setColors(EditorStyle::red, EditorColor(EditorStyle::red, 0.15));
    m_delete->setToolTip(QStringLiteral("Delete selected annotation"));
    m_delete->setAccessibleName(QStringLiteral("Delete selected annotation"));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_state.deleteSelected(); });
    layout->addWidget(m_delete);

    // Connected last because refresh uses every group, slider and button created above. The direct
    // call then fills them in without waiting for a first change.
    connect(&m_state, &AnnotationState::changed, this, &OptionsBar::refresh);
    refresh();
}

QWidget *OptionsBar::colorGroup()
{
    QHBoxLayout *layout = nullptr;
    QWidget *group = row(this, 4, &layout);
    const QList<QColor> presets = AnnotationState::colorPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *swatch = new ColorSwatch(presets[i], QString::fromLatin1(presetNames[i]), group);
        // The colour is captured by value, since the list of presets is gone once this method
        // returns.
        connect(swatch, &QAbstractButton::clicked, this,
                [this, color = presets[i]] { m_state.setSelectedColor(color); });
        m_swatches.append(swatch);
        layout->addWidget(swatch);
    }
    EditorButton::Look look;
    look.fixedSize = QSize(24, 24);
    // With no symbol, the button shows only its background, which refresh sets to the selected
    // colour.
    look.symbolSize = 0;
    look.backgroundOpacity = 0;
    m_well = new EditorButton(QString(), QString(), look, group);
    m_well->setAccessibleName(QStringLiteral("Other colour"));
    m_well->setToolTip(QStringLiteral("Other colour"));
    connect(m_well, &QAbstractButton::clicked, this, &OptionsBar::chooseCustomColor);
    layout->addWidget(m_well);
    return group;
}

QWidget *OptionsBar::sliderGroup(const QString &symbol, QSlider *slider, QLabel *value,
                                 int valueWidth)
{
    QHBoxLayout *layout = nullptr;
    QWidget *group = row(this, 6, &layout);
    // Every group after the first divider brings its own divider, except the width group.
    if (symbol != QLatin1String("lineweight"))
        layout->addWidget(EditorStyle::divider(20, group));
    layout->addWidget(decoration(symbol, 10, group));
    slider->setParent(group);
    layout->addWidget(slider);
    value->setParent(group);
    value->setFixedWidth(valueWidth);
    layout->addWidget(value);
    return group;
}

QWidget *OptionsBar::fillGroup()
{
    QHBoxLayout *layout = nullptr;
    QWidget *group = row(this, 4, &layout);
    layout->addWidget(EditorStyle::divider(20, group));
    const struct
    {
        FillMode mode;
        const char *symbol;
        const char *help;
    } modes[] = {{FillMode::stroke, "square", "Stroke"},
                 {FillMode::fill, "square.fill", "Fill"},
                 {FillMode::both, "square.inset.filled", "Both"}};
    EditorButton::Look look;
    look.fixedSize = QSize(28, 28);
    look.symbolSize = 12;
    look.symbolOpacity = 1;
    look.backgroundOpacity = 0.08;
    for (const auto &mode : modes) {
        auto *button = new EditorButton(QString::fromLatin1(mode.symbol), QString(), look, group);
        button->setToolTip(QString::fromLatin1(mode.help));
        button->setAccessibleName(QString::fromLatin1(mode.help));
        // Lets refresh tell which mode a button stands for without relying on its position in the
        // list.
        button->setProperty("fillMode", int(mode.mode));
        button->setChoice(EditorButton::Choice::oneOf);
        // The mode is copied into the handler, because the array it comes from is local to this
        // method.
        connect(button, &QAbstractButton::clicked, this,
                [this, m = mode.mode] { m_state.setFillMode(m); });
        m_fillButtons.append(button);
        layout->addWidget(button);
    }
    return group;
}

QWidget *OptionsBar::blurGroup()
{
    QHBoxLayout *layout = nullptr;
    QWidget *group = row(this, 6, &layout);
    layout->addWidget(EditorStyle::divider(20, group));
    EditorButton::Look look;
    look.arrangement = EditorButton::Arrangement::row;
    look.labelSize = 10;
    look.mediumLabel = true;
    look.padding = QSize(8, 4);
    look.labelOpacity = 1;
    look.backgroundOpacity = 0.1;
    for (const auto &[style, name] :
         {std::pair{BlurStyle::gaussian, "Gaussian"}, std::pair{BlurStyle::pixelate, "Pixelate"}}) {
        auto *button = new EditorButton(QString(), QString::fromLatin1(name), look, group);
        button->setProperty("blurStyle", int(style));
        button->setChoice(EditorButton::Choice::oneOf);
        connect(button, &QAbstractButton::clicked, this,
                [this, s = style] { m_state.setBlurStyle(s); });
        m_blurButtons.append(button);
        layout->addWidget(button);
    }
    // Created inside the group from the start, so unlike the width and font sliders it needs no
    // later move.
    m_blurSlider = stepSlider(2, 30, 1, 60, QStringLiteral("Blur strength"), group);
    connect(m_blurSlider, &QSlider::valueChanged, this,
            [this] { m_state.setBlurRadius(sliderValue(m_blurSlider)); });
    layout->addWidget(m_blurSlider);
    m_blurValue = EditorStyle::secondaryLabel(10, true, group);
    m_blurValue->setFixedWidth(20);
    layout->addWidget(m_blurValue);
    return group;
}

void OptionsBar::chooseCustomColor()
{
    const QColor chosen =
        QColorDialog::getColor(m_state.selectedColor(), this, QStringLiteral("Annotation Colour"),
                               QColorDialog::ShowAlphaChannel);
    // Cancelling the dialog returns an invalid colour, and the current one then stays.
    if (chosen.isValid())
        m_state.setSelectedColor(chosen);
}

// Runs after every state change and sets everything anew, including controls in hidden groups, so
// a group already has the right values when its tool is chosen.
void OptionsBar::refresh()
{
    const AnnotationTool tool = m_state.selectedTool();
    const auto is = [tool](std::initializer_list<AnnotationTool> tools) {
        return std::find(tools.begin(), tools.end(), tool) != tools.end();
    };
    using T = AnnotationTool;
    // The tool decides which groups appear: a rectangle gets width and fill, text only the font
    // size, and blur only its own group. The colours are always shown.
    m_widthGroup->setVisible(is(
        {T::pencil, T::line, T::arrow, T::rectangle, T::ellipse, T::stepCounter, T::highlighter}));
    m_fillGroup->setVisible(is({T::rectangle, T::ellipse}));
    m_fontGroup->setVisible(tool == T::text);
    m_stepGroup->setVisible(tool == T::stepCounter);
    m_blurGroup->setVisible(tool == T::blur);
    // Depends on the selection and not on the tool, so it can appear beside any group.
    m_delete->setVisible(m_state.selectedAnnotationId().has_value());

    // A custom colour that equals no preset leaves every swatch unchosen; the well below shows it
    // instead.
    for (ColorSwatch *swatch : m_swatches)
        swatch->setChosen(swatch->color() == m_state.selectedColor());
    m_well->setColors(Qt::transparent, m_state.selectedColor());
    showValue(m_widthSlider, m_widthValue, m_state.strokeWidth());
    showValue(m_fontSlider, m_fontValue, m_state.fontSize());
    showValue(m_blurSlider, m_blurValue, m_state.blurRadius());
    m_stepLabel->setText(QStringLiteral("Next: #%1").arg(m_state.nextStepNumber()));
    for (EditorButton *button : m_fillButtons)
        button->setActive(button->property("fillMode").toInt() == int(m_state.fillMode()));
    for (EditorButton *button : m_blurButtons)
        button->setActive(button->property("blurStyle").toInt() == int(m_state.blurStyle()));
}

// Here and in the methods below, isHidden is used because isVisible would also be false while the
// window is not on screen. isHidden reflects what refresh decided for the group itself.
bool OptionsBar::showsWidth() const
{
    return !m_widthGroup->isHidden();
}

bool OptionsBar::showsFill() const
{
    return !m_fillGroup->isHidden();
}

bool OptionsBar::showsFontSize() const
{
    return !m_fontGroup->isHidden();
}

bool OptionsBar::showsStep() const
{
    return !m_stepGroup->isHidden();
}

bool OptionsBar::showsBlur() const
{
    return !m_blurGroup->isHidden();
}

bool OptionsBar::showsDelete() const
{
    return !m_delete->isHidden();
}

QString OptionsBar::stepText() const
{
    return m_stepLabel->text();
}

} // namespace sw
