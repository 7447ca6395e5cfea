/*
 * Lists the chapters in sync conflict in one tagged dialog and resolves them one by one or as a
 * batch. A single shared state links the parts: show() creates it, loadConflictList fills its
 * chapters from the local database, and changed() makes the panel rebuild its rows. Row taps and
 * the two buttons start detached coroutines that hold the state by value, so it can outlive the
 * dialog. Dismissal therefore clears `shown`, and the coroutines look at that flag before they
 * touch the screen again. The callbacks handed to buttons, the engine and the event bus hold weak
 * references.
 */
#include "widget/sync/conflict_chapter_list_dialog.h"

#include "core/async.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/sync/conflict_chapter_dialog.h"
#include "widget/two_line_row_list.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

// The list's state: the chapters in conflict, a running resolution, and whether the
// dialog is still on screen.
struct ConflictListState {
    // Replaced as a whole by a load that succeeds; a failed load leaves the former rows. The
    // entities are shared pointers, so an identity repair can edit them in place.
    QList<ChapterEntityPtr> chapters;
    // True from the start of a batch resolution until its status is back. It blocks a second
    // batch, not the opening of a single chapter.
    bool busy = false;
    // Starts true, before the layer is up, and is cleared once, on dismissal.
    bool shown = true;
    // Set by the panel's constructor and emptied on dismissal, so it is null before the panel is
    // built and after the dialog closes.
    std::function<void()> onChanged;
    EventSubscription conflictSubscription;
    // The key under which the repair listener is registered and later removed. It belongs to the
    // state, so its address stays valid until the state goes.
    std::unique_ptr<QObject> repairOwner = std::make_unique<QObject>();

    // A load that ends after dismissal still stores its chapters, but stops here instead of
    // calling a panel that may be gone.
    void changed()
    {
        if (shown && onChanged) onChanged();
    }
};

void conflictListToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("ConflictChapterListDialog"));
}

// Repairs missing conflict data first and reads afterwards, so the rows reflect the repaired
// tables. The state comes in by value because the coroutine suspends: a reference could dangle by
// the time it resumes.
QCoro::Task<> loadConflictList(std::shared_ptr<ConflictListState> state)
{
    SyncUtil &engine = SyncUtil::instance();
    try {
        QCoro::Task<int> repairing = engine.repairMissingConflictData();
        co_await std::move(repairing);
        ChapterListFilter filter;
        filter.isConflict = true;
        // The session is captured after the repair has finished, so the read is tied to the
        // session in use at that point and not to one from before the wait.
        QCoro::Task<QList<ChapterEntityPtr>> reading = TBChapter(WriterSession::capture()).findChapterList(filter);
        state->chapters = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The database session was replaced during the load. That ends it quietly, without an
        // error in the log, and the rows stay as they were.
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("读取冲突章节失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        // Leaves before the engine's flag is set: a read that failed must not pass for an empty
        // list, which would report that there are no conflicts.
        co_return;
    }
    // Set from the list just read even when the dialog has closed meanwhile, since `shown` matters
    // for drawing and not for the engine's flag.
    engine.setIsExistsConflict(!state->chapters.isEmpty());
    state->changed();
}

// Resolves the whole list, then reloads it. A status with a failure text shows its toast and skips
// the reload, as nothing changed.
QCoro::Task<> resolveConflictList(std::shared_ptr<ConflictListState> state, bool keepLocal)
{
    if (state->busy) co_return;
    state->busy = true;
    // No chapter id is passed, which makes this the batch form of the resolution.
    QCoro::Task<ChapterConflictResolutionStatus> resolving = conflict_dialog::resolveWithLoading(keepLocal, std::nullopt);
    const ChapterConflictResolutionStatus status = co_await std::move(resolving);
    // Released before the `shown` check, so neither of the exits below leaves the state marked as
    // busy.
    state->busy = false;
    if (!state->shown) co_return;
    if (const std::optional<QString> failure = conflict_dialog::failureText(status)) {
        conflictListToast(*failure);
        co_return;
    }
    QCoro::Task<> reloading = loadConflictList(state);
    co_await std::move(reloading);
    // Comes after the reload, so the toast does not appear over rows that are about to vanish.
    if (status == ChapterConflictResolutionStatus::noConflict) conflictListToast(QStringLiteral("没有需要解决的冲突"));
}

// Turns down a running batch or an empty list before asking anything. The busy check is repeated
// in resolveConflictList, because time passes while the confirmation is open.
void askToResolveConflictList(const std::shared_ptr<ConflictListState> &state, bool keepLocal)
{
    if (state->busy) return;
    if (state->chapters.isEmpty()) {
        conflictListToast(QStringLiteral("没有需要解决的冲突"));
        return;
    }
    const QString title = keepLocal ? QStringLiteral("全部保留本地版本") : QStringLiteral("全部替换为云端版本");
    const QString text = keepLocal ? QStringLiteral("批量操作，保留本地版本会删除云端版本，是否确认操作？")
                                   : QStringLiteral("批量操作，替换为云端版本会删除本地版本，是否确认操作？");
    // The confirmation does not keep the state alive; if the state has gone by the time the user
    // confirms, nothing is started.
    const std::weak_ptr<ConflictListState> weak = state;
    conflict_dialog::confirm(title, text, [weak, keepLocal] {
        if (auto current = weak.lock())
            core::spawnDetached(resolveConflictList(current, keepLocal), QStringLiteral("ConflictChapterListDialog.resolve"));
    });
}

// Reads the two versions by the same id from two tables and opens their comparison. The id is a
// copy, so a reload that replaces the chapters during the waits cannot invalidate it.
QCoro::Task<> openConflictChapter(std::shared_ptr<ConflictListState> state, QString chapterId)
{
    SyncUtil &engine = SyncUtil::instance();
    // One captured session serves both reads, so the two versions come from the same database
    // session.
    const WriterSession session = WriterSession::capture();
    QCoro::Task<std::optional<ChapterEntity>> readingLocal = TBChapter(session).findChapter(chapterId);
    const std::optional<ChapterEntity> local = co_await std::move(readingLocal);
    QCoro::Task<std::optional<ChapterEntity>> readingCloud = TBChapterConflict(session).findChapter(chapterId);
    std::optional<ChapterEntity> cloud = co_await std::move(readingCloud);
    // A missing cloud copy is fetched again only when the local chapter exists; without a local
    // chapter there is nothing to compare, and the repair below takes over.
    if (local && !cloud) {
        QCoro::Task<SyncConflictCopyFetch> fetching = engine.recoverMissingConflictChapter(chapterId);
        cloud = (co_await std::move(fetching)).chapter;
    }
    // For example, local found, cloud absent and the fetch without a chapter: the data is
    // repaired, the list reloads and a toast asks for a new sync.
    if (!local || !cloud) {
        LogUtil::e(QStringLiteral("冲突章节数据异常: ") + chapterId);
        QCoro::Task<int> repairing = engine.repairMissingConflictData();
        co_await std::move(repairing);
        // Detached, so the toast does not wait for the reload.
        core::spawnDetached(loadConflictList(state), QStringLiteral("ConflictChapterListDialog.reload"));
        conflictListToast(QStringLiteral("已修复异常冲突数据，请重新同步"));
        co_return;
    }
    // The list may have been closed during the reads; a comparison must not open without it.
    if (!state->shown) co_return;
    const std::weak_ptr<ConflictListState> weak = state;
    // The comparison calls this after a resolution. Once the list is closed or its state gone, it
    // returns without a reload.
    ConflictChapterDialog(*local, *cloud, [weak]() -> QCoro::Task<> {
        auto current = weak.lock();
        if (!current || !current->shown) co_return;
        QCoro::Task<> reloading = loadConflictList(current);
        co_await std::move(reloading);
    }).show();
}

// The rows, or a word when there are none, over the two buttons.
class ConflictChapterListPanel : public QWidget {
public:
    explicit ConflictChapterListPanel(std::shared_ptr<ConflictListState> state) : m_state(std::move(state))
    {
        setObjectName(QStringLiteral("conflictChapterListPanel"));
        setAttribute(Qt::WA_TranslucentBackground);
        const std::weak_ptr<ConflictListState> weak = m_state;
        auto *content = new QWidget;
        m_stack = new QStackedLayout(content);
        m_rows = new TwoLineRowList({.rowHeight = ConflictChapterListDialog::kRowHeight, .titlePx = 14, .subtitlePx = 12},
                                    [weak](int row) {
                                        auto current = weak.lock();
                                        // The index is checked against the present list: row 3 of
                                        // a list that now holds 3 chapters is ignored.
                                        if (!current || row < 0 || row >= current->chapters.size()) return;
                                        core::spawnDetached(openConflictChapter(current, current->chapters[row]->id.value()),
                                                            QStringLiteral("ConflictChapterListDialog.open"));
                                    });
        m_rows->setObjectName(QStringLiteral("conflictChapterRows"));
        m_rows->setAccessibleName(QStringLiteral("章节冲突列表"));
        m_stack->addWidget(m_rows);
        m_empty = new QLabel(QStringLiteral("暂无冲突章节"));
        m_empty->setObjectName(QStringLiteral("conflictChapterEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setFont(ThemeUtil::uiFont(13));
        QPalette emptyPalette = m_empty->palette();
        emptyPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
        m_empty->setPalette(emptyPalette);
        m_stack->addWidget(m_empty);

        auto *keepLocal = new StandardDialogButton(QStringLiteral("保留本地版本"), &ThemeUtil::titleColor, [weak] {
            if (auto current = weak.lock()) askToResolveConflictList(current, true);
        });
        keepLocal->setObjectName(QStringLiteral("conflictListKeepLocal"));
        auto *takeCloud = new StandardDialogButton(QStringLiteral("替换为云端版本"), &ThemeUtil::errorColor, [weak] {
            if (auto current = weak.lock()) askToResolveConflictList(current, false);
        });
        takeCloud->setObjectName(QStringLiteral("conflictListTakeCloud"));
        auto *frame = new StandardDialogFrame(
            {.title = QStringLiteral("章节冲突列表"),
             .content = content,
             .onClose =
                 [] {
                     core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(ConflictChapterListDialog::kTag)),
                                         QStringLiteral("ConflictChapterListDialog.close"));
                 },
             .actions = {keepLocal, takeCloud},
             .windowFit = StandardDialogFrame::WindowFit{.width = ConflictChapterListDialog::kMaxWidth,
                                                         .height = conflict_dialog::dialogHeight(),
                                                         .maxHeight = ConflictChapterDialog::kMaxHeight}});
        frame->setObjectName(QStringLiteral("conflictChapterListDialog"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);

        // The state can outlive the panel, as running coroutines hold it. The QPointer turns null
        // when the panel is destroyed, where a plain `this` would dangle.
        QPointer<ConflictChapterListPanel> self(this);
        m_state->onChanged = [self] {
            if (self) self->apply();
        };
        // Draws what the state holds already. With no chapters yet, the empty text stands until
        // the first load arrives.
        apply();
    }

private:
    // Rebuilds the rows in the order of `chapters`. The tap handler relies on this: a row's index
    // is its chapter's index.
    void apply()
    {
        QList<TwoLineRow> rows;
        rows.reserve(m_state->chapters.size());
        for (const ChapterEntityPtr &chapter : std::as_const(m_state->chapters)) {
            // A chapter without a title gives an empty first line. The second joins count and
            // time: 1200 words start it with "1200字", then two spaces and the update time.
            rows.append(TwoLineRow{chapter->title.optional().value_or(QString()).trimmed(),
                                   QString::number(chapter->wordCount) + QStringLiteral("字  ")
                                       + TimeUtil::dateTimeStr(chapter->updatedAt)});
        }
        m_rows->setRows(rows);
        // The cast gives both branches the common type QWidget *, without which the conditional
        // would not compile.
        m_stack->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(m_empty) : m_rows);
    }

    std::shared_ptr<ConflictListState> m_state;
    QStackedLayout *m_stack = nullptr;
    TwoLineRowList *m_rows = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace

void ConflictChapterListDialog::show()
{
    const QString tag = QString::fromLatin1(kTag);
    if (DialogLayer::isShowing(tag)) return;
    auto state = std::make_shared<ConflictListState>();
    const std::weak_ptr<ConflictListState> weak = state;
    // Swaps replaced ids inside the loaded chapters without a database read, so a row tapped after
    // a repair asks for its chapter by the new id.
    SyncUtil::instance().registerIdentityRepairListener(
        state->repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            auto current = weak.lock();
            if (!current) return;
            for (const ChapterEntityPtr &chapter : std::as_const(current->chapters))
                conflict_dialog::replaceIdentity(*chapter, result);
            current->changed();
        }));
    // The subscription lives in the state while the handler refers back to it weakly; a strong
    // capture would let the handler keep the state alive.
    state->conflictSubscription = eventBus.on<ConflictDataUpdateEvent>([weak](const ConflictDataUpdateEvent &) {
        auto current = weak.lock();
        if (current && current->shown)
            core::spawnDetached(loadConflictList(current), QStringLiteral("ConflictChapterListDialog.reload"));
    });
    DialogLayer::show({.builder = [state](const DialogHandle &) -> QWidget * { return new ConflictChapterListPanel(state); },
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = tag,
                       .clickMaskDismiss = false,
                       .backDismiss = true,
                       .onDismiss =
                           [state] {
                               // Cleared first, so a coroutine that resumes from now on finds the
                               // dialog closed. Then the panel callback and both registrations go.
                               state->shown = false;
                               state->onChanged = nullptr;
                               state->conflictSubscription.cancel();
                               // Dismissal may come when the engine no longer exists, so its
                               // existence is checked before instance() is used.
                               if (SyncUtil::exists())
                                   SyncUtil::instance().unregisterIdentityRepairListener(state->repairOwner.get());
                           }});
    // Started after the layer is requested: the dialog does not wait for the database, and the
    // rows follow when the read is done.
    core::spawnDetached(loadConflictList(state), QStringLiteral("ConflictChapterListDialog.load"));
}
