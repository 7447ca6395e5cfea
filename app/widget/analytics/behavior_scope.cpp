/*
 * Turns window, network, session and tab signals into calls on the shared behaviour objects. Work
 * starts at the scope's first show: begin() wires the signals, starts the recorder and asks for
 * the window's state, and a timer then keeps pulsing. Window questions go through checkWindow(),
 * which posts the read, while markHidden() reports at once; both raise one counter that settles
 * which of them counts. A panel reports its feature to the navigation object instead.
 */
#include "widget/analytics/behavior_scope.h"

#include "core/clock.h"
#include "data/analytics/app_behavior.h"
#include "data/analytics/behavior_navigation.h"
#include "event/app_events.h"
#include "platform/window_state_source.h"
#include "utils/network_state_util.h"
#include "widget/app_jump_util.h"

#include <QPointer>
#include <QVBoxLayout>

BehaviorScope::BehaviorScope(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

// The timer and signals are cut off before the last report, so none of them can call into a scope
// that is going away. A scope that was never shown started nothing and reports nothing.
BehaviorScope::~BehaviorScope()
{
    m_timer.reset();
    m_subscriptions.clear();
    for (const auto &connection : m_connections) QObject::disconnect(connection);
    if (m_begun) markHidden();
}

void BehaviorScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_begun) begin();
}

void BehaviorScope::begin()
{
    m_begun = true;
    m_connections.push_back(
        connect(&WindowStateSource::app(), &WindowStateSource::changed, this, [this] { onWindowChanged(); }));
    m_connections.push_back(
        connect(&NetworkStateUtil::instance(), &NetworkStateUtil::connectedChanged, this, [this] { applyNetwork(); }));
    // The recorder is told the network state before it starts.
    applyNetwork();

    AppBehavior::instance().start();
    checkWindow();

    m_subscriptions.push_back(
        eventBus.on<AccountSessionChangedEvent>([](const auto &) { AppBehavior::instance().sessionChanged(); }));
    m_subscriptions.push_back(
        eventBus.on<AccountSessionReadyEvent>([](const auto &) { AppBehavior::instance().sessionChanged(); }));
    m_subscriptions.push_back(
        eventBus.on<AccountSessionRestoredEvent>([](const auto &) { AppBehavior::instance().sessionChanged(); }));
    m_subscriptions.push_back(eventBus.on<MainPageTabSwitchEvent>([](const MainPageTabSwitchEvent &event) {
        const auto [feature, onWorkspace] = BehaviorNavigation::tabFeature(event.index);
        BehaviorNavigation::instance().mainFeature(feature, onWorkspace);
    }));

    m_timer = std::make_unique<core::TimerHandle>(core::Scheduler::instance().every(
        kTickMs,
        [this] {
            // A check caused by a window change also restarts this interval; otherwise the sixth 5
            // s tick reaches the 30 s. The pulse does not wait for the answer, which comes on a
            // later turn.
            if (core::Clock::instance().monotonicMs() - m_lastCheckAt >= kWindowCheckMs) checkWindow();
            AppBehavior::instance().pulse();
        },
        this));
}

void BehaviorScope::applyNetwork()
{
    // As long as the connection state is unknown it counts as online.
    AppBehavior::instance().connected(NetworkStateUtil::instance().connected().value_or(true));
}

// Minimising and losing the focus stop the count at once; anything else asks again.
void BehaviorScope::onWindowChanged()
{
    // A state that cannot be read counts as hidden, as it does in the posted check.
    try {
        const WindowState state = WindowStateSource::app().read();
        if (!state.visible || state.minimized || !state.windowActive || !state.appActive) {
            markHidden();
            return;
        }
    } catch (...) {
        markHidden();
        return;
    }
    checkWindow();
}

void BehaviorScope::checkWindow()
{
    const int generation = ++m_generation;
    m_lastCheckAt = core::Clock::instance().monotonicMs();
    // The answer comes on a later turn; only the newest question may take effect.
    QPointer<BehaviorScope> guard(this);
    core::Scheduler::instance().post(
        [guard, generation] {
            if (!guard || guard->m_generation != generation) return;
            bool answer = false;
            try {
                answer = WindowStateSource::app().read().foreground();
            } catch (...) {
                answer = false;
            }
            AppBehavior::instance().visible(answer);
        },
        this);
}

// Raising the counter discards a check still waiting: one posted with generation 4 finds 5 and
// returns without reporting the window visible.
void BehaviorScope::markHidden()
{
    ++m_generation;
    AppBehavior::instance().visible(false);
}

BehaviorPanel::BehaviorPanel(BehaviorFeature feature, QWidget *child, QWidget *parent)
    : QWidget(parent), m_feature(feature)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

BehaviorPanel::~BehaviorPanel()
{
    if (m_open) BehaviorNavigation::instance().closePanel(this);
}

void BehaviorPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows change nothing, so a panel is opened once and closed once, by its destructor,
    // with its own address as the key.
    if (m_open) return;
    m_open = true;
    BehaviorNavigation::instance().openPanel(this, m_feature);
}
