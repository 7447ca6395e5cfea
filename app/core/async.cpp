#include "core/async.h"

#include <QDebug>

namespace core {

namespace {
UncaughtErrorHook &hookSlot()
{
    static UncaughtErrorHook hook;
    return hook;
}

FrameworkErrorHook &frameworkHookSlot()
{
    static FrameworkErrorHook hook;
    return hook;
}
} // namespace

void setFrameworkErrorHook(FrameworkErrorHook hook)
{
    frameworkHookSlot() = std::move(hook);
}

void reportFrameworkError(std::exception_ptr error, const QString &where)
{
    const auto &hook = frameworkHookSlot();
    if (hook) {
        try {
            hook(error, where);
            return;
        } catch (...) {
            // A failing hook must not take the process down; fall through to the warning.
        }
    }
    qWarning().noquote() << "framework error in" << where << ":" << describeException(error);
}

void setUncaughtErrorHook(UncaughtErrorHook hook)
{
    hookSlot() = std::move(hook);
}

QString describeException(std::exception_ptr error)
{
    if (!error) return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("non-standard exception");
    }
}

void reportUncaughtError(std::exception_ptr error, const QString &where)
{
    const auto &hook = hookSlot();
    if (hook) {
        try {
            hook(error, where);
            return;
        } catch (...) {
            // A failing hook must not take the process down; fall through to the warning.
        }
    }
    qWarning().noquote() << "uncaught error in" << where << ":" << describeException(error);
}

} // namespace core
