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

// Hands the error to `hook`; without one, or when the hook itself fails (which must
// not take the process down), a warning says what happened.
void deliverToHook(const UncaughtErrorHook &hook, std::exception_ptr error, const QString &where, const char *label)
{
    if (hook) {
        try {
            hook(error, where);
            return;
        } catch (...) {
        }
    }
    qWarning().noquote() << label << where << ":" << describeException(error);
}
} // namespace

void setFrameworkErrorHook(FrameworkErrorHook hook)
{
    frameworkHookSlot() = std::move(hook);
}

void reportFrameworkError(std::exception_ptr error, const QString &where)
{
    deliverToHook(frameworkHookSlot(), error, where, "framework error in");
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
    deliverToHook(hookSlot(), error, where, "uncaught error in");
}

} // namespace core
