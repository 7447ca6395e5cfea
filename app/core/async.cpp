/*
 * Holds two process-wide error hooks and turns exceptions into text for them. Both report
 * functions pass their hook slot to deliverToHook, which tries the hook first and otherwise logs a
 * warning built with describeException. The slots are function-local statics, created on first
 * use, so a hook can be set even during static initialisation.
 */
#include "core/async.h"

#include <QDebug>

#include <cstdlib>
#include <cxxabi.h>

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
    // An empty hook brings the warning back, since deliverToHook tests it before calling.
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
        // An exception_ptr can't be inspected directly, so it is rethrown and sorted by type; a
        // thrown int ends in the catch-all.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("non-standard exception");
    }
}

QString exceptionTypeName(std::exception_ptr error)
{
    if (!error) return QStringLiteral("unknown");
    try {
        std::rethrow_exception(error);
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        if (!type) return QStringLiteral("unknown");
        int status = 0;
        char *readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        // When demangling fails the raw name is kept, such as N4core15SqliteExceptionE for
        // core::SqliteException.
        QString name = QString::fromLatin1(status == 0 && readable ? readable : type->name());
        // __cxa_demangle allocates with malloc, hence free; a null pointer is fine here.
        std::free(readable);
        return name;
    }
}

void reportUncaughtError(std::exception_ptr error, const QString &where)
{
    deliverToHook(hookSlot(), error, where, "uncaught error in");
}

} // namespace core
