/*
 * Turns a text selection into a foreshadow anchor and carries the author's answers from dialog to
 * dialog until the anchor is stored. A selection goes through show to handleChoice; a new
 * foreshadow then opens the edit dialog, while linking an existing one runs selectExisting and
 * applyChoice, which writes the row and fires the change event. These steps are joined by
 * callbacks and detached coroutines that hold a shared service built from the same hooks, so the
 * chain does not need the object that began it. Ids are resolved again along the way, because a
 * dialog can stay open for long.
 */
#include "pages/book/foreshadows/foreshadow_selection_action_service.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/foreshadows/book_foreshadow_edit_dialog.h"
#include "pages/book/foreshadows/book_foreshadow_quick_dialog.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/hud_util.h"

#include <QRegularExpression>

namespace {

// Callers pass ids through here just before use, since an id captured before a dialog or a wait
// may have been replaced meanwhile.
QString resolved(const QString &kind, const QString &id)
{
    // An empty id comes back as it is, without a lookup, so applyChoice can pass both chapter ids
    // of a row without checking them first.
    if (id.isEmpty()) return id;
    return SyncUtil::instance().resolveIdentity(kind, id);
}

} // namespace

ForeshadowSelectionActionService::ForeshadowSelectionActionService() : ForeshadowSelectionActionService(Hooks{}) {}

// Fills in just the hooks left empty, so a test can replace one dialog and keep the others.
// Afterwards choose, openEditor and openQuickView can be called without a check; toast may stay
// empty and is tested at each use.
ForeshadowSelectionActionService::ForeshadowSelectionActionService(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.choose) {
        m_hooks.choose = [](const QString &title, const QStringList &options, std::function<void(int)> onChosen) {
            SingleSelectionDialog{.tag = QStringLiteral("book-foreshadow-selection"),
                                  .title = title,
                                  .items = options,
                                  .selectedIndex = 0,
                                  .onSelected = std::move(onChosen)}
                .show();
        };
    }
    if (!m_hooks.openEditor) {
        m_hooks.openEditor = [](const QString &bookId, const std::optional<BookForeshadowEntity> &foreshadow,
                                const QString &chapterId, const std::optional<ForeshadowAnchorSnapshot> &snapshot,
                                std::function<void()> onSaved) {
            BookForeshadowEditDialog{.bookId = bookId,
                                     .foreshadow = foreshadow,
                                     .chapterId = chapterId,
                                     .snapshot = snapshot,
                                     .onSaved = std::move(onSaved)}
                .show();
        };
    }
    if (!m_hooks.openQuickView) {
        m_hooks.openQuickView = [](const BookForeshadowEntity &foreshadow, std::function<void()> onEdit) {
            BookForeshadowQuickDialog{.foreshadow = foreshadow, .onEdit = std::move(onEdit)}.show();
        };
    }
}

// The real toast is a coroutine, so it is started detached and the caller goes on without waiting
// for it.
void ForeshadowSelectionActionService::toast(const QString &message) const
{
    if (m_hooks.toast) m_hooks.toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("ForeshadowSelectionActionService.toast"));
}

// None when no snapshot can be made of the selection. The end is computed from the snapshot's own
// text, not taken from the `end` passed in, so range and text agree: offset 10 with a text of 4
// UTF-16 units gives [10, 14).
std::optional<EditorForeshadowAnchor> ForeshadowSelectionActionService::anchorFromSelection(const QString &text, int start,
                                                                                            int end) const
{
    const auto snapshot = ForeshadowAnchorSnapshot::fromSelection(text, start, end);
    if (!snapshot) return std::nullopt;
    return EditorForeshadowAnchor{.start = snapshot->offset,
                                  .end = snapshot->offset + int(snapshot->text.size()),
                                  .text = snapshot->text,
                                  .prefix = snapshot->prefix,
                                  .suffix = snapshot->suffix};
}

void ForeshadowSelectionActionService::show(QString bookId, QString chapterId, EditorForeshadowAnchor anchor)
{
    // The reminder logic is told of the work surface only if it is registered; the dialog opens
    // either way.
    if (Get::isRegistered<EditorFishingReminderLogic>())
        Get::find<EditorFishingReminderLogic>()->activateSurface(EditorWorkSurface::foreshadow);
    // The anchor's end is not carried over, as it follows from the offset and the length of the
    // text.
    ForeshadowAnchorSnapshot snapshot;
    snapshot.text = anchor.text;
    snapshot.offset = anchor.start;
    snapshot.prefix = anchor.prefix;
    snapshot.suffix = anchor.suffix;
    // The service lives as long as the editor's panes; the choice may come after the
    // page went, so the steps keep their own copy of the hooks.
    auto self = std::make_shared<ForeshadowSelectionActionService>(m_hooks);
    // The order of these options is a contract with handleChoice, which reads 0 as new, 1 as the
    // plant position and 2 as the payoff position.
    m_hooks.choose(QStringLiteral("伏笔"),
                   {QStringLiteral("新建伏笔"), QStringLiteral("埋下位置"), QStringLiteral("回收位置")},
                   [self, bookId, chapterId, snapshot](int index) { self->handleChoice(index, bookId, chapterId, snapshot); });
}

// An index other than 0, 1 or 2 does nothing.
void ForeshadowSelectionActionService::handleChoice(int index, const QString &bookId, const QString &chapterId,
                                                    const ForeshadowAnchorSnapshot &snapshot)
{
    // An identity repair may have run while the dialog was open.
    const QString book = resolved(QStringLiteral("book"), bookId);
    const QString chapter = resolved(QStringLiteral("chapter"), chapterId);
    if (index == 0) {
        m_hooks.openEditor(book, std::nullopt, chapter, snapshot, [] {});
        return;
    }
    if (index == 1 || index == 2) {
        // selectExisting is a member coroutine that uses m_hooks after its wait, yet its frame
        // holds only `this`. The wrapper takes the shared pointer as a parameter, which its own
        // frame keeps until the inner task has finished. It captures nothing on purpose: captures
        // would live in the lambda object, which is gone when this block ends.
        auto self = std::make_shared<ForeshadowSelectionActionService>(m_hooks);
        auto run = [](std::shared_ptr<ForeshadowSelectionActionService> self, QString book, QString chapter, bool payoff,
                      ForeshadowAnchorSnapshot snapshot) -> QCoro::Task<> {
            QCoro::Task<> selecting = self->selectExisting(book, chapter, payoff, snapshot);
            co_await std::move(selecting);
        };
        core::spawnDetached(run(self, book, chapter, index == 2, snapshot),
                            QStringLiteral("ForeshadowSelectionActionService.selectExisting"));
    }
}

// Runs of whitespace, line breaks included, become one space before the cut, so they do not use up
// the limit. The ellipsis depends on whether the cut shortened the text: a title of 20 letters
// shows 14 and the mark, one of exactly 14 shows no mark.
QString ForeshadowSelectionActionService::candidateLabel(const BookForeshadowEntity &foreshadow)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString text = foreshadow.displayTitle().replace(whitespace, QStringLiteral(" ")).trimmed();
    const QString cut = StringUtil::limitStringLength(text, kCandidateLabelLength);
    return foreshadow.statusLabel() + QStringLiteral(" · ") + cut + (cut.size() < text.size() ? QStringLiteral("…") : QString());
}

// A payoff needs something planted, so both a status other than 0 and a plant anchor are required.
// A foreshadow already at status 2 stays in the list, which lets its payoff position be moved.
QList<BookForeshadowEntity> ForeshadowSelectionActionService::candidates(const QList<BookForeshadowEntity> &live,
                                                                         bool payoffMode)
{
    if (!payoffMode) return live;
    QList<BookForeshadowEntity> out;
    for (const auto &f : live)
        if (f.status != 0 && f.hasPlantAnchor()) out.append(f);
    return out;
}

QCoro::Task<> ForeshadowSelectionActionService::selectExisting(QString bookId, QString chapterId, bool payoffMode,
                                                               ForeshadowAnchorSnapshot snapshot)
{
    const QString book = resolved(QStringLiteral("book"), bookId);
    QList<BookForeshadowEntity> live;
    // This runs detached, with no caller to tell the author, so a failed read ends here with a log
    // line and a toast.
    try {
        QCoro::Task<QList<BookForeshadowEntity>> reading =
            TBBookForeshadow(WriterSession::capture()).findForeshadowList(book, std::nullopt, false, std::nullopt, false);
        live = co_await std::move(reading);
    } catch (...) {
        LogUtil::e(QStringLiteral("读取伏笔列表失败: bookId=%1, error=%2")
                       .arg(book, core::describeException(std::current_exception())));
        toast(QStringLiteral("关联失败，请稍后重试"));
        co_return;
    }
    const QList<BookForeshadowEntity> list = candidates(live, payoffMode);
    // In payoff mode the list can be empty although the book has foreshadows, none of them
    // planted; hence the separate message.
    if (list.isEmpty()) {
        toast(payoffMode ? QStringLiteral("暂无可回收的伏笔") : QStringLiteral("暂无可关联的伏笔"));
        co_return;
    }
    // Both lists are filled in the same order, so the index chosen among the labels picks the id.
    // Only ids go to the next step: applyChoice reads the row again instead of writing back a copy
    // that aged while the dialog was open.
    QStringList labels;
    QStringList ids;
    for (const auto &f : list) {
        labels.append(candidateLabel(f));
        ids.append(f.id);
    }
    auto self = std::make_shared<ForeshadowSelectionActionService>(m_hooks);
    m_hooks.choose(payoffMode ? QStringLiteral("选择要回收的伏笔") : QStringLiteral("选择要关联的伏笔"), labels,
                   [self, ids, chapterId, payoffMode, snapshot](int index) {
                       // An index outside the list ends the chain with nothing changed, and guards
                       // the access to ids below.
                       if (index < 0 || index >= ids.size()) return;
                       // The step holds the service until it has finished.
                       auto run = [](std::shared_ptr<ForeshadowSelectionActionService> self, QString id, QString chapter,
                                     bool payoff, ForeshadowAnchorSnapshot snapshot) -> QCoro::Task<> {
                           QCoro::Task<> applying = self->applyChoice(id, chapter, payoff, snapshot);
                           co_await std::move(applying);
                       };
                       core::spawnDetached(run(self, ids[index], chapterId, payoffMode, snapshot),
                                           QStringLiteral("ForeshadowSelectionActionService.applyChoice"));
                   });
}

// Sets one side of the foreshadow, plant or payoff, and leaves the other side's text, offset,
// prefix and suffix as read. The event and the success toast come only after the update has
// reported a changed row.
QCoro::Task<> ForeshadowSelectionActionService::applyChoice(QString foreshadowId, QString chapterId, bool payoffMode,
                                                            ForeshadowAnchorSnapshot snapshot)
{
    try {
        // One mapper serves the read and the update, so both use the session captured here, before
        // the first wait.
        TBBookForeshadow mapper(WriterSession::capture());
        const QString id = resolved(QStringLiteral("foreshadow"), foreshadowId);
        QCoro::Task<std::optional<BookForeshadowEntity>> reading = mapper.findForeshadow(id);
        std::optional<BookForeshadowEntity> found = co_await std::move(reading);
        // A foreshadow moved to the trash (or erased) since the list was shown is
        // refused: an anchor set there would sit unseen in the trash.
        if (!found || found->deletedAt != 0 || found->expunged == 1) {
            toast(QStringLiteral("伏笔不存在或已删除"));
            co_return;
        }
        BookForeshadowEntity f = *found;
        // The ids in the row itself are resolved as well, because the entity is written back with
        // them and the event below carries its book id.
        f.bookId = resolved(QStringLiteral("book"), f.bookId);
        f.plantChapterId = resolved(QStringLiteral("chapter"), f.plantChapterId);
        f.payoffChapterId = resolved(QStringLiteral("chapter"), f.payoffChapterId);
        const QString chapter = resolved(QStringLiteral("chapter"), chapterId);
        if (payoffMode) {
            f.payoffChapterId = chapter;
            f.payoffText = snapshot.text;
            f.payoffOffsetHint = snapshot.offset;
            f.payoffPrefix = snapshot.prefix;
            f.payoffSuffix = snapshot.suffix;
            // Setting a payoff position also completes the foreshadow; doing it again moves the
            // completion time to now.
            f.status = 2;
            f.completedAt = core::Clock::instance().nowMs();
        } else {
            f.plantChapterId = chapter;
            f.plantText = snapshot.text;
            f.plantOffsetHint = snapshot.offset;
            f.plantPrefix = snapshot.prefix;
            f.plantSuffix = snapshot.suffix;
            // Only status 0 is raised. A foreshadow at status 2 keeps its status and completion
            // time when its plant position moves.
            if (f.status == 0) f.status = 1;
        }
        QCoro::Task<qint64> updating = mapper.updateForeshadow(f);
        // Zero means that no row was updated, so the foreshadow went away between the read and the
        // write; no event is fired then.
        if (co_await std::move(updating) == 0) {
            toast(QStringLiteral("伏笔不存在或已删除"));
            co_return;
        }
        eventBus.fire(ForeshadowDataChangedEvent(f.bookId));
        toast(payoffMode ? QStringLiteral("已设置回收位置") : QStringLiteral("已设置埋下位置"));
    } catch (...) {
        LogUtil::e(QStringLiteral("关联伏笔位置失败: foreshadowId=%1, error=%2")
                       .arg(foreshadowId, core::describeException(std::current_exception())));
        toast(QStringLiteral("关联失败，请稍后重试"));
    }
}

// The edit callback may run long after this call, so it captures copies of the editor hook, the
// foreshadow and onSaved instead of `this` or the caller's reference.
void ForeshadowSelectionActionService::showQuickView(const BookForeshadowEntity &foreshadow, std::function<void()> onSaved)
{
    auto openEditor = m_hooks.openEditor;
    const BookForeshadowEntity copy = foreshadow;
    m_hooks.openQuickView(foreshadow, [openEditor, copy, onSaved] {
        // The empty chapter id and missing snapshot open the foreshadow for editing without
        // proposing a new anchor, unlike the call in handleChoice.
        openEditor(copy.bookId, copy, QString(), std::nullopt, onSaved);
    });
}
