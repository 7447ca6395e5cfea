#pragma once

// The writing rooms' one display setting: whether room chat and entry notices float over
// the window as bullet comments ("spellingDanmakuEnabled" in the settings store, shown
// when absent, the same for every account on this installation).
//
// SpellingDisplaySettingUtil reads and writes it and counts its writes (`changes`);
// SpellingDisplaySettingLogic tells its listeners when the setting or the account
// changes or the application comes back to the front, so that whoever shows bullet
// comments looks again. UI thread only.

#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <functional>
#include <map>
#include <vector>

class SpellingDisplaySettingUtil {
public:
    static constexpr const char *kKey = "spellingDanmakuEnabled";

    static bool danmakuEnabled();
    // Stores the value, then counts the change; a failed write throws and counts nothing.
    static QCoro::Task<bool> setDanmakuEnabled(bool enabled);

    // The number of writes so far, and their listeners (the id removes one).
    static qint64 changes();
    static quint64 listen(std::function<void()> listener);
    static void unlisten(quint64 id);
};

class SpellingDisplaySettingLogic {
public:
    SpellingDisplaySettingLogic();
    ~SpellingDisplaySettingLogic();
    SpellingDisplaySettingLogic(const SpellingDisplaySettingLogic &) = delete;
    SpellingDisplaySettingLogic &operator=(const SpellingDisplaySettingLogic &) = delete;

    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);
    // Tells the listeners, unless disposed.
    void refresh();
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    bool m_disposed = false;
    std::vector<EventSubscription> m_subscriptions;
    quint64 m_changesListener = 0;
    QMetaObject::Connection m_lifecycle;
    std::map<quint64, std::function<void()>> m_listeners;
    quint64 m_nextListener = 0;
};
