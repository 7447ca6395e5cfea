/*
 * Runs the catalogue controller against real tables while a fake editor answers for the panes and
 * logs what it is asked. Setup seeds one book and loads it into the fake, a test adjusts the
 * fake's switches, and start() then builds the controller on it. The controller and the tests
 * share the fake's in-memory book, which changes only when it is reloaded or assigned, so direct
 * database writes stay invisible until then. Waiting is done with settle(), which moves virtual
 * time and lets the database answer.
 */
#pragma once

// The catalogue controller on a real writer database with a double for the editor around
// it, shared by the controller's tests.

#include "editor_page/editor_page_fixture.h"
#include "data/account/account.h"
#include "pages/book/catalogue/create/create_outline_dialog.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "utils/id_util.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/book/catalogue/time/book_menu_time_dialog.h"
#include "pages/book/catalogue/time/book_menu_time_logic.h"
#include "pages/book/catalogue/time/book_menu_time_util.h"
#include <QSet>
#include <QTest>

namespace bookmenutest {


using namespace editorpage;

// The editor as the catalogue sees it: the book read from the database, the panes as
// a record of what was asked.
class FakeMenuEditor final : public BookMenuEditor {
public:
    // Handed out by reference through book(), so tests and controller see the same object.
    BookEntity current;
    bool searchTarget = false;
    bool jump = false;
    bool formatIntent = true;
    bool refuseOpen = false;
    // Chapters counted as open in a pane. A test fills this by hand, since opening a chapter does
    // not add to it.
    QSet<QString> shownInPanes;
    // Entries are a verb and an id in the order of the calls. reloadBook() and exitEditor() are
    // not logged here and have their own counters. The entry "reloadBook:" comes from
    // reloadPanesOfBook().
    QStringList calls;
    int reloads = 0;

    BookEntity &book() override { return current; }
    bool hasSearchTarget() const override { return searchTarget; }
    bool isJumpToRecentChapter() const override { return jump; }
    bool isFormatIntent() const override { return formatIntent; }
    QCoro::Task<bool> openChapterInActivePane(QString chapterId) override
    {
        // Logged before the refusal is applied, so a refused opening still appears.
        calls << QStringLiteral("active:") + chapterId;
        co_return !refuseOpen;
    }
    QCoro::Task<bool> openChapterInNewPane(QString chapterId) override
    {
        calls << QStringLiteral("new:") + chapterId;
        co_return !refuseOpen;
    }
    bool activatePaneOf(const QString &chapterId) override
    {
        // Unlike an opening, a failed switch leaves no entry.
        if (!shownInPanes.contains(chapterId)) return false;
        calls << QStringLiteral("switch:") + chapterId;
        return true;
    }
    QCoro::Task<> updateBookRecentChapterId(QString chapterId) override
    {
        calls << QStringLiteral("recent:") + chapterId;
        co_return;
    }
    QCoro::Task<> reloadBook() override
    {
        // Only live rows are read, so whatever went to the trash disappears from the book on
        // reload.
        BookFindOptions live;
        live.isDeleted = false;
        live.isExpunged = false;
        QCoro::Task<std::optional<BookEntity>> find =
            TBBook(WriterSession::unscoped()).findBook(current.id.value(), true, live);
        std::optional<BookEntity> found = co_await std::move(find);
        // A book that is gone leaves the old records in place and is not counted as a reload.
        if (!found) co_return;
        // Which volumes are open is carried over by id, as the fresh records replace the old ones.
        // A volume not known before comes in collapsed.
        QHash<QString, bool> expanded;
        for (const auto &v : current.volumeList) expanded.insert(v->id.value(), v->isExpanded);
        for (const auto &v : found->volumeList) v->isExpanded = expanded.value(v->id.value(), false);
        current = *found;
        ++reloads;
    }
    // Deletions run their step as the pane manager would, unless refused.
    bool refuseDelete = false;
    bool failSave = false;
    int exits = 0;
    QCoro::Task<bool> deleteChapters(QSet<QString> chapterIds, std::function<QCoro::Task<bool>()> step) override
    {
        QStringList ids(chapterIds.cbegin(), chapterIds.cend());
        // A set has no fixed order, so the ids are sorted to make the entry comparable.
        ids.sort();
        calls << QStringLiteral("delete:") + ids.join(QLatin1Char(','));
        // The refusal is logged, but the step does not run, so the database stays untouched.
        if (refuseDelete) co_return false;
        QCoro::Task<bool> running = step();
        // The step's own result is passed on, so a failed database write reads as a failed
        // deletion.
        co_return co_await std::move(running);
    }
    // Runs while the panes are being saved (e.g. the catalogue closing meanwhile).
    std::function<void()> duringSave;
    QCoro::Task<bool> savePendingEdits() override
    {
        calls << QStringLiteral("save");
        // Runs before the answer is given, so the controller finds its state changed when it
        // resumes.
        if (duringSave) duringSave();
        co_return !failSave;
    }
    QCoro::Task<> exitEditor() override
    {
        ++exits;
        co_return;
    }
    QCoro::Task<> reloadPanesShowing(QString chapterId) override
    {
        calls << QStringLiteral("reload:") + chapterId;
        co_return;
    }
    QCoro::Task<> reloadPanesOfBook(QString bookId) override
    {
        calls << QStringLiteral("reloadBook:") + bookId;
        co_return;
    }
    BookMenuFormatOptions format{};
    // Returned afresh on each call, so a test may change the format between two passes.
    BookMenuFormatOptions formatOptions() const override { return format; }
};

class BookMenuLogicTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // b1: volume v1 (c1, c2, c3), volume v2 (c4), loose l1, outlines o1 (kind 3), o2 (kind 5).
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c2"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"), 1);
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷"), 2);
        for (int i = 1; i <= 3; ++i) {
            auto c = chapterRecord(QStringLiteral("c%1").arg(i), QStringLiteral("b1"), QStringLiteral("第%1章").arg(i),
                                   QString(), -1, i);
            // The volume is set after the record is built. Records left without one, such as l1
            // and the outlines, lie outside the volumes.
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
        auto c4 = chapterRecord(QStringLiteral("c4"), QStringLiteral("b1"), QStringLiteral("第4章"), QString(), -1, 1);
        c4.volumeId = QStringLiteral("v2");
        seedChapter(c4);
        seedChapter(chapterRecord(QStringLiteral("l1"), QStringLiteral("b1"), QStringLiteral("楔子"), QString(), -1, 1));
        auto o1 = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("主线"), QString(), -1, 1);
        o1.type = 3;
        seedChapter(o1);
        auto o2 = chapterRecord(QStringLiteral("o2"), QStringLiteral("b1"), QStringLiteral("主角"), QString(), -1, 2);
        o2.type = 5;
        seedChapter(o2);
        fake = std::make_shared<FakeMenuEditor>();
        // Read last, so that the records include all the rows seeded above.
        fake->current = liveBook(QStringLiteral("b1"));
    }
    void TearDown() override
    {
        // The controller closes before the base class takes its surroundings down. A test may have
        // closed it already, so onClose() has to bear a second call.
        if (logic) logic->onClose();
        logic.reset();
        EditorPageTest::TearDown();
    }

    // Building a second controller replaces the first without closing it, which is left to the
    // caller. The listener is attached after onInit(), so rebuilds counts only what happens from
    // here on.
    std::shared_ptr<BookMenuLogic> start()
    {
        logic = std::make_shared<BookMenuLogic>(fake);
        logic->onInit();
        rebuilds = 0;
        subscription = logic->changes().listen([this] { ++rebuilds; });
        return logic;
    }
    // The pointer is shared with the current book. After a reload it refers to an old record, so
    // ask again. An unknown id gives null.
    VolumeEntityPtr volume(const QString &id) const
    {
        for (const auto &v : fake->current.volumeList)
            if (v->id.value() == id) return v;
        return nullptr;
    }
    // Returns a copy, and the id must exist because the lookup is dereferenced unchecked.
    ChapterEntity chapter(const QString &id) const { return *fake->current.getChapterEntity(id); }
    // Tells three outcomes apart: no request, a request for the top, shown as "<top>", and a
    // request for a row. Asking also drops a request that has gone stale.
    static std::optional<QString> pendingRow(BookMenuScrollState &state)
    {
        const auto request = state.pending();
        if (!request) return std::nullopt;
        return request->rowId.value_or(QStringLiteral("<top>"));
    }

    // Moves virtual time on frame by frame (fades, toasts) while the database answers,
    // until `done` holds.
    bool settle(const std::function<bool()> &done)
    {
        // At most 300 frames of 16 ms, or 4.8 seconds of virtual time. The condition is tested
        // before the first step, so one that already holds moves no clock, and once more after the
        // last frame.
        for (int frame = 0; frame < 300; ++frame) {
            if (done()) return true;
            vt->advance(16);
            pump(done, 50);
        }
        return done();
    }

    std::shared_ptr<FakeMenuEditor> fake;
    std::shared_ptr<BookMenuLogic> logic;
    EditorChangeNotifier::Subscription subscription;
    int rebuilds = 0;
};

} // namespace bookmenutest
