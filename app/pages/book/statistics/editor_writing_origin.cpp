/*
 * Runs pastes as coroutines that keep a shared counter raised, and leads the paste shortcut into
 * them. In paste, the counting sits inside the error reporting, so the depth is already lowered
 * when an error is reported.
 */
#include "pages/book/statistics/editor_writing_origin.h"

#include "core/async.h"

namespace {

QCoro::Task<> runWithRaisedDepth(std::shared_ptr<int> depth, std::function<QCoro::Task<>()> operation)
{
    // A counter lets operations overlap: when the first of two ends, it falls from 2 to 1 and
    // still shows one under way.
    ++*depth;
    try {
        // The call is inside the try as well, so an operation that throws before returning a task
        // also lowers the depth.
        auto task = operation();
        co_await std::move(task);
    } catch (...) {
        --*depth;
        throw;
    }
    --*depth;
}

QCoro::Task<> runReportedPaste(QCoro::Task<> external)
{
    try {
        co_await std::move(external);
    } catch (...) {
        core::reportUncaughtError(std::current_exception(), QString::fromLatin1(EditorWritingOrigin::kPasteErrorContext));
    }
}

} // namespace

QCoro::Task<> EditorWritingOrigin::external(std::function<QCoro::Task<>()> operation) const
{
    return runWithRaisedDepth(m_depth, std::move(operation));
}

QCoro::Task<> EditorWritingOrigin::paste(std::function<QCoro::Task<>()> fieldPaste, EditorPasteCause cause) const
{
    Q_UNUSED(cause);
    auto task = external(std::move(fieldPaste));
    return runReportedPaste(std::move(task));
}

void EditorWritingPasteAction::invoke()
{
    EditorPasteTarget *target = m_lookup ? m_lookup() : nullptr;
    if (target) {
        if (!target->allowsInteractiveSelection()) return;
        auto paste = m_origin.paste([target] { return target->pasteClipboard(EditorPasteCause::keyboard); },
                                    EditorPasteCause::keyboard);
        core::spawnDetached(std::move(paste), QString::fromLatin1(EditorWritingOrigin::kPasteErrorContext));
        return;
    }
    // Both the action and its function are checked, since calling an empty std::function throws.
    if (m_overridden && m_overridden->invoke) m_overridden->invoke();
}

bool EditorWritingPasteAction::isActionEnabled() const
{
    return m_overridden && m_overridden->isEnabled ? m_overridden->isEnabled() : false;
}

bool EditorWritingPasteAction::consumesKey() const
{
    return m_overridden.has_value();
}
