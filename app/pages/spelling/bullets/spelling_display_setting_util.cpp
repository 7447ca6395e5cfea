/*
 * Keeps the bullet comment switch in the settings store and spreads word of its changes. A write
 * goes to the store first, then raises a process-wide counter and calls the listeners registered
 * there. Each logic object is one such listener; it joins that signal with account events and the
 * return of the application to the front, and passes them all on through refresh(). Listeners
 * receive no value, so they have to read the setting again.
 */
#include "pages/spelling/bullets/spelling_display_setting_util.h"

#include "core/singletons.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "utils/hive_util.h"

#include <QGuiApplication>

namespace {

struct DisplaySettingChanges {
    qint64 count = 0;
    std::map<quint64, std::function<void()>> listeners;
    quint64 next = 0;
};

DisplaySettingChanges &displaySettingChanges()
{
    static DisplaySettingChanges changes;
    return changes;
}

const bool kDisplaySettingReset = core::registerSingletonReset([] {
    auto &changes = displaySettingChanges();
    // The id counter is not reset, so an id handed out earlier cannot remove a listener added
    // afterwards.
    changes.count = 0;
    changes.listeners.clear();
});

} // namespace

bool SpellingDisplaySettingUtil::danmakuEnabled()
{
    return HiveUtil().getBool(QString::fromLatin1(kKey), true);
}

QCoro::Task<bool> SpellingDisplaySettingUtil::setDanmakuEnabled(bool enabled)
{
    QCoro::Task<> writing = HiveUtil().setBool(QString::fromLatin1(kKey), enabled);
    // Waiting here means listeners that read the setting find the new value already stored.
    co_await std::move(writing);
    auto &changes = displaySettingChanges();
    ++changes.count;
    // A copy: a listener may remove itself.
    const auto listeners = changes.listeners;
    for (const auto &[id, listener] : listeners)
        if (listener) listener();
    co_return true;
}

qint64 SpellingDisplaySettingUtil::changes()
{
    return displaySettingChanges().count;
}

quint64 SpellingDisplaySettingUtil::listen(std::function<void()> listener)
{
    auto &changes = displaySettingChanges();
    // Ids start at 1, so 0 never names a listener.
    const quint64 id = ++changes.next;
    changes.listeners.emplace(id, std::move(listener));
    return id;
}

void SpellingDisplaySettingUtil::unlisten(quint64 id)
{
    displaySettingChanges().listeners.erase(id);
}

SpellingDisplaySettingLogic::SpellingDisplaySettingLogic()
{
    const auto again = [this](const auto &) { refresh(); };
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>(again));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>(again));
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>(again));
    m_subscriptions.push_back(eventBus.on<AccountSessionReadyEvent>(again));
    m_subscriptions.push_back(eventBus.on<TokenInvalidEvent>(again));
    m_subscriptions.push_back(eventBus.on<UserInfoUpdatedEvent>(again));
    m_changesListener = SpellingDisplaySettingUtil::listen([this] { refresh(); });
    // Without a GUI application there is no state to watch, and the other sources still work.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The connection's context is the application, which outlives this object, so dispose()
        // must cut it by hand.
        m_lifecycle = QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) refresh();
        });
    }
}

SpellingDisplaySettingLogic::~SpellingDisplaySettingLogic()
{
    dispose();
}

quint64 SpellingDisplaySettingLogic::addListener(std::function<void()> listener)
{
    const quint64 id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void SpellingDisplaySettingLogic::removeListener(quint64 id)
{
    m_listeners.erase(id);
}

void SpellingDisplaySettingLogic::refresh()
{
    if (m_disposed) return;
    // Iterating over a copy lets a listener add or remove entries without breaking the loop; such
    // changes count from the next round.
    const auto listeners = m_listeners;
    for (const auto &[id, listener] : listeners)
        if (listener) listener();
}

void SpellingDisplaySettingLogic::dispose()
{
    if (m_disposed) return;
    // Set before the rest is taken down, so refresh() does nothing from here on. The destructor
    // may then call dispose() a second time without effect.
    m_disposed = true;
    m_subscriptions.clear();
    SpellingDisplaySettingUtil::unlisten(m_changesListener);
    QObject::disconnect(m_lifecycle);
    m_listeners.clear();
}
