#pragma once

// Swallowing repeated clicks: an action runs at its first call and then not again
// until 300 ms have passed without a call. Timers go through core::Scheduler.

#include <QByteArray>

#include <cstring>
#include <functional>

class TimingUtil {
public:
    static constexpr qint64 kDebounceMs = 300;

    // Who an action is: calls with the same key are the same action.
    using ActionKey = QByteArray;

    // Runs `action` now unless the same action ran or was swallowed less than 300 ms
    // ago; either way the 300 ms start again.
    static void debounce(const ActionKey &key, const std::function<void()> &action);

    // The same method of the same object is the same action.
    template<typename Object, typename Method>
    requires std::is_member_function_pointer_v<Method>
    static void debounce(Object *object, Method method)
    {
        debounce(keyOf(object, method), [object, method]() { (object->*method)(); });
    }
    // The same function is the same action.
    static void debounce(void (*function)())
    {
        debounce(keyOf(static_cast<const void *>(nullptr), function), [function]() { function(); });
    }

    // Whether the action's 300 ms are still running.
    static bool isWaiting(const ActionKey &key);

    template<typename Object, typename Method>
    static ActionKey keyOf(Object *object, Method method)
    {
        ActionKey key(sizeof(void *) + sizeof(Method), '\0');
        const void *address = object;
        std::memcpy(key.data(), &address, sizeof(void *));
        std::memcpy(key.data() + sizeof(void *), &method, sizeof(Method));
        return key;
    }
};
