#pragma once

// Runs a task to its end in a nested event loop and returns its value or rethrows
// its exception. (QCoro::waitFor never returns when the task throws.)

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace testenv {

template<typename T>
T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto runner = [](QCoro::Task<T> t, QEventLoop *loop, bool *finished, std::exception_ptr *error,
                     decltype(value) *value) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                value->emplace(0);
            } else {
                value->emplace(co_await std::move(t));
            }
        } catch (...) {
            *error = std::current_exception();
        }
        *finished = true;
        loop->quit();
    }(std::move(task), &loop, &finished, &error, &value);
    if (!finished) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

} // namespace testenv
