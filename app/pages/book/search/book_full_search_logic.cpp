/*
 * Runs the full-text search of the open book and holds the list the panel shows. A keyword goes
 * from setKeyword or startLoadData into m_waiting, and a single runSearches coroutine takes it
 * from there, refreshes the text snapshot, scans it in a worker and publishes rows through notify.
 * m_generation ties the asynchronous parts together: each new request, reset or close raises it,
 * and work begun under an older number drops its result. Once m_closed is set, the entry points do
 * nothing.
 */
#include "pages/book/search/book_full_search_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/worker_task.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "utils/log_util.h"

#include <QObject>

namespace {

// Empty when no editor is registered or its book has no id yet.
QString fullSearchEditorBookId()
{
    if (!Get::isRegistered<BookEditorLogic>()) return {};
    const auto &id = Get::find<BookEditorLogic>()->book().id.optional();
    return id.value_or(QString());
}

// Maps the ids to their current values, because a chapter copied earlier may carry ids that a
// repair has since replaced. Unset ids and an empty volume id are skipped, so they stay as they
// are.
void fullSearchResolveChapter(ChapterEntity &chapter)
{
    const SyncUtil &sync = SyncUtil::instance();
    if (chapter.id.isSet()) chapter.id = sync.resolveIdentity(QStringLiteral("chapter"), chapter.id.value());
    if (chapter.bookId.isSet()) chapter.bookId = sync.resolveIdentity(QStringLiteral("book"), chapter.bookId.value());
    if (!chapter.volumeId.isEmpty()) chapter.volumeId = sync.resolveIdentity(QStringLiteral("volume"), chapter.volumeId);
}

} // namespace

BookFullSearchLogic::BookFullSearchLogic() : m_repairOwner(std::make_unique<QObject>()) {}

BookFullSearchLogic::~BookFullSearchLogic()
{
    onClose();
}

// Registration waits for this hook because weak_from_this only works once a shared_ptr owns the
// object, which is not yet so in the constructor. m_repairOwner is the key the listener is removed
// by; it is null after onClose, so a late call registers nothing.
void BookFullSearchLogic::onInit()
{
    if (!m_repairOwner) return;
    const std::weak_ptr<BookFullSearchLogic> weak = weak_from_this();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &repair) {
            if (const auto logic = weak.lock()) logic->applyIdentityRepair(repair);
        }));
}

// Runs from the locator hook and again from the destructor; m_closed turns the second call into a
// no-op. The listener is unregistered before its owner object is destroyed, since the owner's
// address is the key.
void BookFullSearchLogic::onClose()
{
    if (m_closed) return;
    m_closed = true;
    ++m_generation;
    m_spinStop.cancel();
    m_spinning = false;
    m_waiting.reset();
    if (m_repairOwner) {
        SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
        m_repairOwner.reset();
    }
    m_snapshot->release();
    m_focusField = {};
    m_changes.dispose();
}

bool BookFullSearchLogic::isShown() const
{
    return Get::isRegistered<RightSidebarLogic>()
           && Get::find<RightSidebarLogic>()->currentPanel() == FeaturePanelType::fullSearch;
}

void BookFullSearchLogic::switchFullSearchPanel()
{
    if (m_closed) return;
    if (isShown()) {
        resetFullSearchPanel();
    } else {
        // The field may not exist yet, as the toggle below can be what brings the view up. So
        // m_focusField is looked up when the frame callback runs, not captured here.
        const std::weak_ptr<BookFullSearchLogic> weak = weak_from_this();
        core::Scheduler::instance().nextFrame([weak] {
            if (const auto logic = weak.lock(); logic && logic->m_focusField) logic->m_focusField();
        });
    }
    if (Get::isRegistered<RightSidebarLogic>()) Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::fullSearch);
}

void BookFullSearchLogic::closePanel()
{
    resetFullSearchPanel();
    // Checked first, since toggling a panel that is not shown would open it.
    if (isShown()) Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::fullSearch);
}

void BookFullSearchLogic::resetFullSearchPanel()
{
    if (m_closed) return;
    // Makes a search in flight discard its rows. That coroutine still runs to its next check, so
    // m_running stays true for a while after a reset.
    ++m_generation;
    m_waiting.reset();
    stopSpinner();
    m_keyword.clear();
    m_selectedChapterId.reset();
    m_results.clear();
    // A new snapshot: a search still reading fills the old one, which nobody keeps.
    m_snapshot = std::make_shared<BookTextSnapshot>();
    notify();
}

void BookFullSearchLogic::setKeyword(const QString &text)
{
    // Unchanged text starts nothing; a repeat of the same search has to come through
    // startLoadData.
    if (m_closed || text == m_keyword) return;
    m_keyword = text;
    startLoadData();
}

void BookFullSearchLogic::startLoadData()
{
    if (m_closed) return;
    ++m_generation;
    if (m_keyword.isEmpty()) {
        m_waiting.reset();
        m_results.clear();
        stopSpinner();
        notify();
        return;
    }
    m_spinStop.cancel();
    m_spinning = true;
    m_spinStartedAt = core::Clock::instance().monotonicMs();
    m_waiting = m_keyword;
    notify();
    // A running loop picks up m_waiting by itself, so a second coroutine is never started beside
    // it.
    if (!m_running) core::spawnDetached(runSearches(shared_from_this()), QStringLiteral("BookFullSearchLogic.search"));
}

// Takes a shared_ptr by value so that the object outlives every suspension. After each co_await
// the state may have changed, hence the repeated checks. Example: a search runs under generation 4
// and a key press makes it 5 with a new m_waiting; the old search hits continue, its rows are
// dropped, and the loop takes the new keyword.
QCoro::Task<> BookFullSearchLogic::runSearches(std::shared_ptr<BookFullSearchLogic> self)
{
    self->m_running = true;
    while (!self->m_closed && self->m_waiting) {
        const QString keyword = *self->m_waiting;
        // Emptied before the first suspension, so anything found here later is a newer request.
        self->m_waiting.reset();
        const qint64 generation = self->m_generation;
        const std::shared_ptr<BookTextSnapshot> snapshot = self->m_snapshot;
        try {
            const QString editorBookId = fullSearchEditorBookId();
            const QString bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), editorBookId);
            QCoro::Task<bool> refreshing = snapshot->refresh(WriterSession::capture(), bookId);
            const bool found = co_await std::move(refreshing);
            if (self->m_closed || self->m_generation != generation) continue;
            const BookTextEntries entries = snapshot->entries();
            // Stays empty when the refresh returns false, which publishes an empty list; an
            // exception keeps the old one.
            QList<BookTextHit> hits;
            if (found) {
                // hits is captured by reference: it lives in the coroutine frame, which stays
                // suspended until the worker is done.
                auto scan = [entries, keyword, &hits] { hits = scanBookTexts(*entries, keyword); };
                QCoro::Task<void> scanning = core::runInWorker(std::move(scan));
                co_await std::move(scanning);
            }
            if (self->m_closed || self->m_generation != generation) continue;
            // The editor moved to another book meanwhile: this list belongs to no one.
            if (SyncUtil::instance().resolveIdentity(QStringLiteral("book"), fullSearchEditorBookId()) != bookId) continue;
            QList<BookFullSearchRow> rows;
            rows.reserve(hits.size());
            for (const BookTextHit &hit : hits) {
                BookFullSearchRow row;
                // hit.index is a position in the very entries that were scanned, so both steps
                // must use the same object.
                row.chapter = *entries->at(hit.index).chapter;
                fullSearchResolveChapter(row.chapter);
                row.matchCount = hit.matchCount;
                row.firstMatch = hit.firstMatch;
                row.before = hit.before;
                row.match = hit.match;
                row.after = hit.after;
                rows.append(std::move(row));
            }
            self->m_results = std::move(rows);
            self->notify();
            // Checked after notify, because a listener may have asked for another search, and then
            // the icon has to keep turning.
            if (!self->m_waiting) self->finishSpin(generation);
        } catch (...) {
            LogUtil::e(QStringLiteral("全文搜索失败：") + core::describeException(std::current_exception()), {}, false);
            // The list stays as it was; the icon stops unless a newer keyword waits.
            if (!self->m_closed && self->m_generation == generation && !self->m_waiting) {
                self->stopSpinner();
                self->notify();
            }
        }
    }
    self->m_running = false;
}

// Keeps the icon turning for kMinSpinMs from the start. Started at 5000 and done at 5300, 700 ms
// remain and a timer stops it; done at 6200, the rest is -200 and it stops at once.
void BookFullSearchLogic::finishSpin(qint64 generation)
{
    if (m_closed || m_generation != generation) return;
    const qint64 remaining = m_spinStartedAt + kMinSpinMs - core::Clock::instance().monotonicMs();
    if (remaining <= 0) {
        stopSpinner();
        notify();
        return;
    }
    const std::weak_ptr<BookFullSearchLogic> weak = weak_from_this();
    m_spinStop = core::Scheduler::instance().after(remaining, [weak, generation] {
        const auto logic = weak.lock();
        if (!logic || logic->m_closed || logic->m_generation != generation) return;
        logic->stopSpinner();
        logic->notify();
    });
}

void BookFullSearchLogic::stopSpinner()
{
    m_spinStop.cancel();
    m_spinning = false;
}

// The chapter comes by value and the keyword is copied before the wait, since the list and the
// field can both change while the chapter opens. The find box gets the keyword only after the
// opening has finished.
QCoro::Task<> BookFullSearchLogic::onClickResultItem(ChapterEntity chapter)
{
    const std::shared_ptr<BookFullSearchLogic> self = shared_from_this();
    if (m_closed) co_return;
    fullSearchResolveChapter(chapter);
    const QString keyword = m_keyword;
    if (Get::isRegistered<BookMenuLogic>()) {
        auto menu = Get::find<BookMenuLogic>();
        QCoro::Task<> opening = menu->onLeftClickChapter(chapter);
        co_await std::move(opening);
        if (self->m_closed) co_return;
        menu->autoScrollToChapter(chapter);
    }
    if (Get::isRegistered<EditorSearchBoxLogic>()) Get::find<EditorSearchBoxLogic>()->fullSearchHandle(keyword);
    self->m_selectedChapterId = chapter.id.value();
    self->notify();
}

// Rewrites ids in the listed rows and in the selection, so the highlight stays on its chapter. No
// new search is started; rows still being built get their ids from fullSearchResolveChapter.
void BookFullSearchLogic::applyIdentityRepair(const SyncIdentityRepairResult &repair)
{
    if (m_closed || repair.isEmpty()) return;
    const auto chapters = repair.chapterReplacements();
    const auto books = repair.bookReplacements();
    const auto volumes = repair.volumeReplacements();
    if (m_selectedChapterId && chapters.contains(*m_selectedChapterId)) m_selectedChapterId = chapters.value(*m_selectedChapterId);
    for (BookFullSearchRow &row : m_results) {
        ChapterEntity &c = row.chapter;
        if (c.id.isSet() && chapters.contains(c.id.value())) c.id = chapters.value(c.id.value());
        if (c.bookId.isSet() && books.contains(c.bookId.value())) c.bookId = books.value(c.bookId.value());
        if (volumes.contains(c.volumeId)) c.volumeId = volumes.value(c.volumeId);
    }
    notify();
}
