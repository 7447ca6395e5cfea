#pragma once

// The service locator: controllers registered by type and tag.
//
// `Get::put` registers an instance and runs its `onInit()` at once (when the type has
// one); `Get::remove` unregisters it and runs its `onClose()`. The editor's per-pane
// controllers use the pane's tag; app-wide ones use the empty tag. UI thread only.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace core {

class Get {
public:
    // Registers `instance` under its type and `tag` and returns the registered one.
    // When the key is taken already, the registered instance stays and is returned;
    // the new one is neither registered nor initialised.
    template<typename T>
    static std::shared_ptr<T> put(std::shared_ptr<T> instance, const QString &tag = {})
    {
        if (!instance) throw std::invalid_argument("Get::put: null instance");
        const Key key{std::type_index(typeid(T)), tag};
        auto &entries = registry();
        if (auto it = entries.find(key); it != entries.end())
            return std::static_pointer_cast<T>(it->second.instance);

        Entry entry;
        entry.instance = instance;
        entry.order = ++counter();
        if constexpr (requires(T &t) { t.onClose(); }) {
            std::weak_ptr<T> weak = instance;
            entry.close = [weak] {
                if (auto strong = weak.lock()) strong->onClose();
            };
        }
        entries.emplace(key, std::move(entry));
        if constexpr (requires(T &t) { t.onInit(); }) instance->onInit();
        return instance;
    }

    // The instance registered under T and `tag`; throws std::logic_error when none is
    // (asking for a controller that was never put is a programming error).
    template<typename T>
    static std::shared_ptr<T> find(const QString &tag = {})
    {
        auto &entries = registry();
        auto it = entries.find(Key{std::type_index(typeid(T)), tag});
        if (it == entries.end()) {
            throw std::logic_error(std::string("Get::find: ") + typeid(T).name() + " with tag \""
                                   + tag.toStdString() + "\" is not registered");
        }
        return std::static_pointer_cast<T>(it->second.instance);
    }

    template<typename T>
    static bool isRegistered(const QString &tag = {})
    {
        return registry().count(Key{std::type_index(typeid(T)), tag}) > 0;
    }

    // Unregisters T under `tag` and then runs its close hook. False when none was.
    template<typename T>
    static bool remove(const QString &tag = {})
    {
        auto &entries = registry();
        auto it = entries.find(Key{std::type_index(typeid(T)), tag});
        if (it == entries.end()) return false;
        Entry entry = std::move(it->second);
        entries.erase(it);
        // Runs after the entry is gone, so a close hook may use the locator freely.
        if (entry.close) entry.close();
        return true;
    }

    // Unregisters everything, newest first, running each close hook.
    static void removeAll();

private:
    struct Key {
        std::type_index type;
        QString tag;
        bool operator<(const Key &other) const
        {
            if (type != other.type) return type < other.type;
            return tag < other.tag;
        }
    };
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<void()> close;
        quint64 order = 0;
    };

    static std::map<Key, Entry> &registry();
    static quint64 &counter();
};

} // namespace core

// The locator is spelled `Get` throughout the application.
using Get = core::Get;
