#pragma once

// Runs a task without waiting for it, so that a test can act while it is held (a held
// reply, a held upload); the result (or the error) is read once it has finished.
//
//   testenv::Running<bool> pushing(engine->_pushBook(session));
//   ... release the held reply ...
//   ASSERT_TRUE(pushing.waitDone());
//   EXPECT_TRUE(pushing.value());

#include "test_env.h"

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace testenv {

template<typename T>
class Running {
    using Stored = std::conditional_t<std::is_void_v<T>, int, T>;

public:
    explicit Running(QCoro::Task<T> &&task) : m_state(std::make_shared<State>())
    {
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(t);
                    state->value = 0;
                } else {
                    state->value = co_await std::move(t);
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->done = true;
        };
        core::spawnDetached(runner(std::move(task), m_state), QStringLiteral("test"));
    }
    bool done() const { return m_state->done; }
    bool failed() const { return m_state->error != nullptr; }
    const std::exception_ptr &error() const { return m_state->error; }
    const Stored &value() const { return *m_state->value; }
    // Real time: the database threads and the loopback socket answer through the loop.
    bool waitDone() { return testenv::waitUntil([this] { return done(); }, 20000); }

private:
    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state;
};

} // namespace testenv
