#pragma once

// While a chapter split is written, the chapters of its book are protected: an editor
// pane neither saves nor backs up nor restores them. A pane's save that meets the guard
// waits for the split's release and runs then, with what the pane shows after the split.
// One split is written at a time in the whole process. UI thread only.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class ChapterSplitSaveGuard {
public:
    static constexpr const char *kBusy = "章节拆分正在保存，请勿重复提交";

    // Runs the action while the ids are protected; refuses (FormatError kBusy) while
    // another split is written. The protection ends however the action ends.
    template<typename T>
    static QCoro::Task<T> run(QSet<QString> chapterIds, std::function<QCoro::Task<T>()> action)
    {
        begin(std::move(chapterIds));
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            QCoro::Task<T> running = action();
            T value = co_await std::move(running);
            result.emplace(std::move(value));
        } catch (...) {
            failure = std::current_exception();
        }
        end();
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }

    static bool isProtected(const QString &chapterId);
    static bool isRunning();
    // Completes once no split is being written (at once when none is); never fails.
    static QCoro::Task<> released();

    // The two halves of run (tests drive the protection by hand).
    static void begin(QSet<QString> chapterIds);
    static void end();
};
