/*
 * Drives the first-run guide from one piece of state, m_step. Footer clicks and the Return
 * shortcuts end in performPrimaryAction() or move(); move() stores the step, updates the rail and
 * calls showStep(), which replaces the step widget, starts its entrance and brings footer, focus
 * and spoken text into line. Step widgets report back through signals whose handlers copy the
 * result into this view, because the widget is deleted on the next change of step. The footer is
 * derived from that state by updateFooter(), which has to run again after a change to it.
 */
#include "settings/OnboardingView.h"

#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "settings/CheckboxRow.h"
#include "settings/DoneStep.h"
#include "settings/GhostButton.h"
#include "settings/GuideDivider.h"
#include "settings/OnboardingStyle.h"
#include "settings/PermissionsStep.h"
#include "settings/PrimaryButton.h"
#include "settings/ShortcutKeyCaps.h"
#include "settings/ShortcutStep.h"
#include "settings/StepHeader.h"
#include "settings/StepRail.h"
#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"
#include "ui/KeyNames.h"
#include "ui/PeopleText.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace sw {

namespace {

// The margin at rest. The entrance shifts the left and right margins away from it and must end on
// it again.
constexpr int ContentInset = 44;
// Pixels to the right of its place where a step starts. It stays below ContentInset so that the
// right margin cannot turn negative: 44 - 36 leaves 8.
constexpr int EntranceOffset = 36;

} // namespace

// The accessibility probe is called through m_services because the services parameter has already
// been moved from. That relies on m_services being declared before m_accessibilityGranted, since
// members are initialized in declaration order.
OnboardingView::OnboardingView(SettingsManager &settings, UserDefaults &defaults,
                               Scheduler &scheduler, const Clock &clock,
                               OnboardingServices services, OnboardingStep initialStep,
                               std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_services(std::move(services))
    , m_onComplete(std::move(onComplete))
    , m_step(initialStep)
    , m_accessibilityGranted(m_services.isAccessibilityTrusted &&
                             m_services.isAccessibilityTrusted())
    // On the first run the guide suggests opening at login; later runs start from the setting.
    , m_openAtLogin(!defaults.boolForKey(hasSeenWelcomeKey()) || settings.launchAtLogin())
    , m_entrance(new FrameAnimation(scheduler, clock, this))
    , m_announcer(new Announcer(this))
{
    setFixedSize(760, 480);

    m_rail = new StepRail(m_step, this);
    m_rail->setFixedWidth(236);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_rail);
    root->addWidget(new GuideDivider(Qt::Vertical, this));
    root->addWidget(createRightColumn(), 1);

    // Qt reports the main Return key and the keypad's Enter as different keys, so each gets its
    // own shortcut.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isPrimaryEnabled())
                performPrimaryAction();
        });
    }

    // The settings announce a new shortcut before they store it: read it back a turn later.
    connect(&m_settings, &SettingsManager::historyHotkeyChanged, this,
            [this] { m_scheduler.post(this, [this] { refreshHistoryShortcut(); }); });

    // Comes last because it uses the rail's sibling column: m_stepHost and the footer buttons must
    // exist by now. Nobody outside can be connected yet, so the text signal sent from here reaches
    // no outside listener; they read stepText() instead.
    showStep();
}

OnboardingView::~OnboardingView() = default;

QWidget *OnboardingView::createRightColumn()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The host takes the stretch, which keeps the footer at the bottom whatever the height of the
    // step. Its layout margins are what the entrance animates.
    auto *host = new QWidget(column);
    m_stepHost = new QVBoxLayout(host);
    m_stepHost->setContentsMargins(ContentInset, ContentInset, ContentInset, 0);
    layout->addWidget(host, 1);
    layout->addLayout(createFooter());
    return column;
}

// The returned layout has no parent yet. addLayout() in createRightColumn() takes ownership of it
// and moves the buttons into the column.
QLayout *OnboardingView::createFooter()
{
    m_backButton = new GhostButton(QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_openAtLoginBox = new CheckboxRow(QStringLiteral("Open Stashwell at login"), this);
    m_openAtLoginBox->setObjectName(QStringLiteral("openAtLoginCheckbox"));
    m_openAtLoginBox->setChecked(m_openAtLogin);
    m_skipButton = new GhostButton(QStringLiteral("Skip for now"), this);
    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    // The title stays empty until updateFooter() sets it for the current step.
    m_primaryButton = new PrimaryButton(QString(), this);
    m_primaryButton->setObjectName(QStringLiteral("primaryButton"));

    // Connected after the checkbox got its initial value, so that setting it does not call
    // setOpenAtLogin().
    connect(m_backButton, &GhostButton::clicked, this, [this] { move(-1); });
    connect(m_skipButton, &GhostButton::clicked, this, [this] { move(+1); });
    connect(m_openAtLoginBox, &CheckboxRow::toggled, this, &OnboardingView::setOpenAtLogin);
    connect(m_primaryButton, &PrimaryButton::clicked, this, &OnboardingView::performPrimaryAction);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(ContentInset, 16, ContentInset, 32);
    footer->setSpacing(12);
    footer->addWidget(m_backButton);
    footer->addStretch(1);
    footer->addWidget(m_openAtLoginBox);
    footer->addWidget(m_skipButton);
    footer->addWidget(m_primaryButton);
    return footer;
}

// Serves both the checkbox and outside callers. The comparison ends the circle of toggled,
// setOpenAtLogin() and setChecked() once the box shows the value. The choice is held here and
// reaches the settings when the guide is finished.
void OnboardingView::setOpenAtLogin(bool on)
{
    m_openAtLogin = on;
    if (m_openAtLoginBox->isChecked() != on)
        m_openAtLoginBox->setChecked(on);
}

void OnboardingView::move(int offset)
{
    const std::optional<OnboardingStep> next =
        onboardingStepFromRawValue(rawValue(m_step) + offset);
    // An offset of 0 would otherwise rebuild the step that is already shown and replay its
    // entrance.
    if (!next || *next == m_step)
        return;
    // m_step changes first because createStepView(), the footer and the spoken text all read it.
    // stepChanged goes out last, after stepTextChanged, so its listeners find the new step widget
    // in place.
    m_step = *next;
    m_rail->setCurrent(m_step);
    showStep();
    Q_EMIT stepChanged(m_step);
}

QString OnboardingView::primaryTitle() const
{
    switch (m_step) {
    case OnboardingStep::Permissions:
        // A missing permission changes the wording but does not hold the user back:
        // isPrimaryEnabled() stays true on this step.
        return m_accessibilityGranted ? QStringLiteral("Continue")
                                      : QStringLiteral("Continue anyway");
    case OnboardingStep::Shortcut:
        if (m_hotkeyConfirmed)
            return QStringLiteral("Continue");
        // The renderer's text already separates the key names ("Shift+Super+A").
        return QStringLiteral("Waiting for ") + renderShortcutText(m_services.historyShortcutText) +
               QStringLiteral("…");
    case OnboardingStep::Done:
        return QStringLiteral("Finish");
    }
    return {};
}

bool OnboardingView::isPrimaryEnabled() const
{
    return m_step != OnboardingStep::Shortcut || m_hotkeyConfirmed;
}

void OnboardingView::performPrimaryAction()
{
    switch (m_step) {
    case OnboardingStep::Permissions:
        move(+1);
        return;
    case OnboardingStep::Shortcut:
        // Checked here as well as on the button, because this method is public and can be called
        // while the button is disabled.
        if (m_hotkeyConfirmed)
            move(+1);
        return;
    case OnboardingStep::Done: {
        // Written only when it differs, so finishing with an unchanged choice does not touch the
        // setting.
        if (m_settings.launchAtLogin() != m_openAtLogin)
            m_settings.setLaunchAtLogin(m_openAtLogin);
        // The completion may close the window and drop this view.
        const std::function<void()> complete = m_onComplete;
        // The local copy keeps the callable alive even if m_onComplete is destroyed along with the
        // view during the call. No member may be used after it.
        if (complete)
            complete();
        return;
    }
    }
}

void OnboardingView::onboardingHotkeyPressed()
{
    // The cast gives null for another kind of step and for no step at all, so the press is dropped
    // in both cases.
    if (auto *shortcutStep = qobject_cast<ShortcutStep *>(m_stepView.data()))
        shortcutStep->onboardingHotkeyPressed();
}

QStringList OnboardingView::historyKeyCaps() const
{
    return keyCapsFromShortcutText(renderShortcutText(m_services.historyShortcutText));
}

void OnboardingView::showStep()
{
    // The old step goes at once, so that its poll stops before the new step starts.
    m_entrance->stop();
    // The entrance callback holds this widget as a raw pointer, which is why the animation is
    // stopped first. On the first call m_stepView is null and the delete does nothing; later it
    // also takes the widget out of m_stepHost.
    delete m_stepView.data();
    m_stepView = createStepView();
    m_stepHost->addWidget(m_stepView);
    // Shown now rather than on the layout's next turn, so the step starts listening at once.
    m_stepView->show();
    animateEntrance(m_stepView);
    // The footer is updated before the focus moves, as focusFooterAction() chooses by the
    // visibility and enabled state set here.
    updateFooter();
    focusFooterAction();
    presentStepText();
}

QString OnboardingView::stepText() const
{
    const auto *header = m_stepView ? m_stepView->findChild<StepHeader *>() : nullptr;
    if (!header)
        return {};
    // Ends a text as a sentence so that the joined parts are read apart. "Two quick permissions"
    // gains a full stop, while a text that already ends in "." or "…" stays as it is. An empty
    // text stays empty.
    const auto sentence = [](QString text) {
        text = text.trimmed();
        if (!text.isEmpty() && !text.back().isPunct())
            text += u'.';
        return text;
    };
    QString title = header->title();
    const bool waiting = m_step == OnboardingStep::Shortcut && !m_hotkeyConfirmed;
    // The keys are drawn as caps beside the title: they are part of what it asks.
    if (waiting)
        title += QStringLiteral(": ") + spokenShortcut(historyKeyCaps());
    QStringList parts{sentence(title), sentence(header->subtitle())};
    if (waiting)
        parts.append(textForPeople(primaryTitle()));
    // Drops empty parts, which would leave stray spaces in the joined text.
    parts.removeAll(QString());
    return parts.join(u' ');
}

void OnboardingView::presentStepText()
{
    const QString text = stepText();
    Q_EMIT stepTextChanged(text);
    // A guide that opens is read as a dialog with this text; only a change needs telling.
    if (isVisible())
        m_announcer->announce(text);
}

void OnboardingView::focusFooterAction()
{
    // The button the user goes on with holds the keyboard, also while the window is not active
    // (the drawer opened from the shortcut step has it): the window gives it back there.
    // Otherwise Qt moves the focus off a button that hides or turns disabled to the next one
    // in the chain, which is Back.
    QWidget *target = m_primaryButton->isEnabled() ? static_cast<QWidget *>(m_primaryButton)
                                                   : static_cast<QWidget *>(m_skipButton);
    // isVisibleTo(this) ignores whether the window itself is shown, so the focus can be set from
    // the constructor, when isVisible() would still be false.
    if (target->isVisibleTo(this) && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

// The new widget has no parent; showStep() gives it one by adding it to m_stepHost. The state
// passed in lets a step that is visited again start from what was already granted or confirmed.
QWidget *OnboardingView::createStepView()
{
    switch (m_step) {
    case OnboardingStep::Permissions: {
        // PermissionsStep keeps a reference to the services, so it has to get the member and not a
        // temporary copy.
        auto *view = new PermissionsStep(m_scheduler, m_services, m_accessibilityGranted);
        connect(view, &PermissionsStep::accessibilityGrantedChanged, this, [this](bool granted) {
            m_accessibilityGranted = granted;
            updateFooter();
        });
        return view;
    }
    case OnboardingStep::Shortcut: {
        auto *view = new ShortcutStep(historyKeyCaps(), m_hotkeyConfirmed, m_scheduler, m_clock);
        connect(view, &ShortcutStep::confirmedChanged, this, [this](bool confirmed) {
            // Confirmation only ever goes from false to true. A later false from the step cannot
            // lock Continue again.
            m_hotkeyConfirmed = m_hotkeyConfirmed || confirmed;
            updateFooter();
            // "Skip for now" goes and Continue opens: the keyboard moves on with the user.
            focusFooterAction();
            presentStepText();
        });
        return view;
    }
    case OnboardingStep::Done:
        return new DoneStep(m_settings, m_scheduler, m_services);
    }
    // Reached when m_step matches no case; an empty widget spares showStep() a null check.
    return new QWidget;
}

void OnboardingView::animateEntrance(QWidget *view)
{
    m_entrance->stop();
    m_stepHost->setContentsMargins(ContentInset, ContentInset, ContentInset, 0);
    // Nothing to see while the window is not shown.
    if (!isVisible())
        return;

    // The view takes ownership of the effect. finishEntrance() removes it again, so the step is
    // painted directly once it rests.
    view->setGraphicsEffect(new QGraphicsOpacityEffect(view));
    // Puts the step at its starting point now; otherwise it could be seen at rest before the first
    // frame.
    showEntranceProgress(view, 0);
    m_entrance->start(
        EntranceDuration,
        [this, view](double progress) {
            // Eases out: halfway through the time the curve is already at 0.875, with 4.5 of the
            // 36 pixels left to go.
            static const QEasingCurve curve(QEasingCurve::OutCubic);
            showEntranceProgress(view, curve.valueForProgress(progress));
        },
        [this] { finishEntrance(); });
}

// Adds to the left margin what it takes from the right, so the step keeps its width and its text
// does not wrap anew while it slides. At progress 0.5 the offset is 18 and the margins are 62 and
// 26, which add up to the same 88 as at rest.
void OnboardingView::showEntranceProgress(QWidget *view, double progress)
{
    const int offset = qRound((1 - progress) * EntranceOffset);
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect()))
        effect->setOpacity(progress);
    m_stepHost->setContentsMargins(ContentInset + offset, ContentInset, ContentInset - offset, 0);
}

// Brings the step to rest both when the animation ends and when it is cut short by hiding the
// guide. Setting a null effect deletes the old one.
void OnboardingView::finishEntrance()
{
    m_entrance->stop();
    if (m_stepView)
        m_stepView->setGraphicsEffect(nullptr);
    m_stepHost->setContentsMargins(ContentInset, ContentInset, ContentInset, 0);
}

bool OnboardingView::isStepEntering() const
{
    return m_entrance->isRunning();
}

// Must run after a change of m_step, of either flag or of the shortcut text. Where it may hide or
// disable the focused button, focusFooterAction() has to follow; a change of the accessibility
// permission needs none, as the primary button stays enabled.
void OnboardingView::updateFooter()
{
    m_backButton->setVisible(m_step != OnboardingStep::Permissions);
    m_openAtLoginBox->setVisible(m_step == OnboardingStep::Done);
    m_skipButton->setVisible(m_step == OnboardingStep::Shortcut && !m_hotkeyConfirmed);
    m_primaryButton->setText(textForPeople(primaryTitle()));
    m_primaryButton->setEnabled(isPrimaryEnabled());
}

// Leaves m_hotkeyConfirmed alone, so a shortcut changed after confirmation need not be pressed
// again. The new text is signalled but not announced.
void OnboardingView::refreshHistoryShortcut()
{
    if (auto *shortcutStep = qobject_cast<ShortcutStep *>(m_stepView.data()))
        shortcutStep->setKeys(historyKeyCaps());
    updateFooter();
    Q_EMIT stepTextChanged(stepText());
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    // A hidden guide shows its step at rest when it comes back.
    finishEntrance();
    QWidget::hideEvent(event);
}

void OnboardingView::mousePressEvent(QMouseEvent *event)
{
    // The window moves when dragged by its background.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // Hands the drag to the window system, so no move events need tracking here.
        window()->windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), OnboardingStyle::surfaceBackground());
}

} // namespace sw
