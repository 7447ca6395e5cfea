/*
 * Builders for map JSON feed a test fixture that stores rows in the test database, opens the
 * editor page on them and records what the page reports. A test stores its rows first, calls open,
 * changes the tree through the controller, moves virtual time with advance, then turns the real
 * event loop until the write has ended and reads the row back. Toasts, confirmations and opened
 * records reach the fixture through callbacks set in open, so a test compares its lists and
 * counters with what it expects.
 */
#pragma once

// A mind map editor page on a real database file, real engine controller and canvas,
// offscreen, on virtual time. The database threads answer in real time: waits for them
// turn the event loop without moving virtual time, so the autosave delay is exact.

#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"
#include "running_task.h"

#include "core/async.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_toolbar.h"
#include "pages/book/mind_maps/editor/book_mind_map_editor_widget.h"
#include "utils/pending_save_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QDeadlineTimer>
#include <QVBoxLayout>

namespace mmtest {

// The extra text goes in unchanged after the topic, so it must be empty or begin with a comma, as
// the results of binding and children do. Ids and topics are not escaped, so they must not hold
// quotes or backslashes.
inline QString node(const QString &id, const QString &topic, const QString &extra = {})
{
    return QStringLiteral(R"({"id":"%1","topic":"%2"%3})").arg(id, topic, extra);
}

inline QString binding(const QString &type, const QString &target, const QString &label)
{
    return QStringLiteral(R"(,"binding":{"type":"%1","targetId":"%2","label":"%3"})").arg(type, target, label);
}

// An empty list still gives a "children":[] member; callers that want a leaf pass node no extra at
// all.
inline QString children(const QStringList &nodes)
{
    return QStringLiteral(R"(,"children":[%1])").arg(nodes.join(QLatin1Char(',')));
}

// The root is a whole object made by node and goes in without quotes, while the style is a plain
// word put between quotes.
inline QString document(const QString &root, const QString &style = QStringLiteral("minimal"))
{
    return QStringLiteral(R"({"schemaVersion":1,"template":"blank","style":"%1","data":{"nodeData":%2,"direction":"side"}})")
        .arg(style, root);
}

class EditorFixture : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1100, 720);
        host->resize(window->size());
        account = dbtest::installAccount();
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        // storeMap puts its maps in b1 and storeChapter does so by default, so the book has to
        // exist before a test body runs.
        storeBook(QStringLiteral("b1"));
        // The event's content is ignored, so the count covers changes to any map. Tests compare it
        // with an earlier value.
        dataChanges = eventBus.on<MindMapDataChangedEvent>([this](const MindMapDataChangedEvent &) { ++dataChanged; });
    }
    // The page goes first, with its last write, while the window and the account source are still
    // in place; the source is taken away last.
    void TearDown() override
    {
        closeEditor();
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }

    static void storeBook(const QString &id, const QString &markerJson = {})
    {
        BookEntity book;
        book.id = id;
        book.name = QStringLiteral("书");
        book.mindMapMarkerJson = markerJson;
        dbtest::run(TBBook(dbtest::unscoped()).createBook(book));
    }
    static void storeChapter(const QString &id, const QString &title, qint64 type = 0,
                             const QString &bookId = QStringLiteral("b1"), qint64 deletedAt = 0)
    {
        ChapterEntity chapter;
        chapter.id = id;
        chapter.bookId = bookId;
        chapter.title = title;
        chapter.type = type;
        chapter.deletedAt = deletedAt;
        dbtest::run(TBChapter(dbtest::unscoped()).createChapter(chapter));
    }
    static void storeMap(const QString &id, const QString &documentJson, const QString &title = QStringLiteral("人物关系"))
    {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = QStringLiteral("b1");
        map.title = title;
        map.documentJson = documentJson;
        dbtest::run(TBBookMindMap(dbtest::unscoped()).createMindMap(map));
    }
    // Reads the row anew from the database, so a test sees what was written and not what the page
    // holds. Most callers dereference the result unchecked and must name a stored row.
    static std::optional<BookMindMapEntity> stored(const QString &id)
    {
        return dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMap(id));
    }
    static void exec(const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql)); }

    // Turns the event loop (database answers, posted work) without moving virtual time.
    bool waitReal(const std::function<bool()> &done, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // The condition must hold on four turns in a row: idle goes 1, 2, 3, 4 and 4 > 3 returns.
        // A false turn starts the count again, and a condition that is simply true lets the loop
        // settle.
        for (int idle = 0; !deadline.hasExpired();) {
            vt->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) {
                // A few quiet turns more, so answers already on their way arrive.
                if (++idle > 3) return true;
            } else {
                idle = 0;
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            }
        }
        return done();
    }

    // Closes the page and waits for its last write, so that nothing of it reaches the
    // next case.
    void closeEditor()
    {
        if (!editor) return;
        // A strong pointer here would itself keep the logic alive, and the wait for it to expire
        // could not succeed.
        std::weak_ptr<BookMindMapEditorLogic> closing = editor->logic();
        editor.reset();
        EXPECT_TRUE(waitReal([&] { return closing.expired(); }));
    }

    // A page replacing an open one does not wait for it (as the book editor does not).
    BookMindMapEditorWidget *open(const QString &id, BookMindMapEditorWidget::Hooks hooks = {})
    {
        // Defaults fill in just the hooks a test left empty. This one reads syncRunning when
        // asked, so a test may change the flag after opening.
        if (!hooks.isSyncRunning) hooks.isSyncRunning = [this] { return syncRunning; };
        if (!hooks.openRecord)
            hooks.openRecord = [this](ChapterEntity record) -> QCoro::Task<bool> {
                opened << record.id;
                co_return true;
            };
        // The new page is built before the assignment destroys the old one, so both exist for a
        // moment.
        editor = std::make_unique<BookMindMapEditorWidget>(id, std::move(hooks));
        page->layout()->addWidget(editor.get());
        logic()->toast = [this](const QString &message) { toasts << message; };
        logic()->confirmDelete = [this](const QString &tag, const QString &title, const QString &text,
                                        std::function<void()> onConfirm) {
            confirmTags << tag;
            confirmations << title + QStringLiteral("|") + text;
            // Nothing is confirmed here: the test decides by calling pendingConfirm, which a later
            // confirmation replaces.
            pendingConfirm = std::move(onConfirm);
        };
        EXPECT_TRUE(waitReal([this] { return !logic()->isLoading(); }));
        return editor.get();
    }
    // The accessors below go through editor and need an open page; after closeEditor the pointer
    // is null.
    const std::shared_ptr<BookMindMapEditorLogic> &logic() const { return editor->logic(); }
    mind_map::MindMapController &controller() const { return *logic()->controller(); }
    MindMapToolbarButton *button(const QString &name) const { return editor->toolbar()->button(name); }
    QString statusText() const { return editor->toolbar()->statusChip()->text(); }
    // Lets a started write end.
    bool writeEnds()
    {
        // Also true when no write had begun, so tests check the status or the stored row as well.
        return waitReal([this] { return !logic()->hasSaveInFlight(); });
    }
    void fireSync(SyncStatus status, std::optional<SyncDataCategory> category = {},
                  std::optional<QStringList> ids = {})
    {
        SyncStateUpdateDetails more;
        more.syncDataCategory = category;
        more.syncDataIdList = ids;
        eventBus.fire(SyncStateUpdateEvent(QString(), status, more));
        waitReal([] { return true; });
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    // Members are destroyed in reverse order, so the lists below would go before this page, whose
    // callbacks write to them. TearDown closes it earlier for that reason.
    std::unique_ptr<BookMindMapEditorWidget> editor;
    EventSubscription dataChanges;
    int dataChanged = 0;
    bool syncRunning = false;
    QStringList toasts;
    QStringList confirmations;
    QStringList confirmTags;
    QStringList opened;
    std::function<void()> pendingConfirm;
};

} // namespace mmtest
