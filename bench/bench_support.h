#pragma once

// Helpers shared by the benchmark programs.

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace benchsupport {

// Runs a task to its end in an event loop of this thread, which carries the results
// back from the database thread (as the UI thread's loop does in the application).
template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool finished = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value.emplace(0);
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto wrapper = body();
    if (!finished) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

} // namespace benchsupport
