// The data sync dialog against the fake service and a real account database: its
// figures, the storage requests and their order, the fragment cleanup, an account
// switch, and the storage notice that leads to it.

#include "sync_ui_support.h"

#include "core/async.h"
#include "widget/sync/data_sync_dialog.h"
#include "widget/sync/data_sync_logic.h"
#include "widget/sync/sync_handle_widget.h"
#include "widget/sync/sync_storage_dialog.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using syncui::SyncUiTest;

namespace {

constexpr const char *kStoragePath = "/app/sync/storage";
constexpr const char *kClearPath = "/app/sync/clearFragment";

fake::Reply storageReply(const nlohmann::ordered_json &data)
{
    return fake::Reply::envelope(200, QStringLiteral("ok"), data);
}

// Starts each test logged in as user 1. The tests route the storage request themselves, since what
// the service answers, and when, is what they are about.
class DataSync : public SyncUiTest {
protected:
    void SetUp() override
    {
        SyncUiTest::SetUp();
        // The dialog's own sync button asks whether the cloud is ahead.
        service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(200, QStringLiteral("ok"), 0));
        login(1);
    }
    // Looks the dialog up by its tag on each call, so a closed one reads as nullptr. Tests use
    // that to tell whether it is open.
    DataSyncDialogView *view() const
    {
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(DataSyncDialog::kTag));
        return h.isOpen() ? dynamic_cast<DataSyncDialogView *>(h.content()) : nullptr;
    }
    // Opens the dialog and waits for its first figures (and storage reply, unless held).
    DataSyncDialogView *open(bool waitStorage = true)
    {
        // The figures come from the database and the storage from the service, independently,
        // hence the two waits. Pass false when the reply is held or refused, because storage()
        // then stays empty and the second wait could not succeed.
        DataSyncDialog::show();
        advance(300);
        DataSyncDialogView *v = view();
        EXPECT_NE(v, nullptr);
        // The ASSERT macros of gtest need a function that returns void, so this one returns
        // nullptr and leaves the stop to the caller.
        if (!v) return nullptr;
        waitFor([&] { return figuresRead(v); }, "the figures");
        if (waitStorage) waitFor([&] { return v->logic()->storage().has_value(); }, "the storage reply");
        return v;
    }
    // The serial row shows a number once the figures were read (the first read creates
    // the row, so a number is always there afterwards).
    bool figuresRead(DataSyncDialogView *v) { return v->logic()->lastSyncUsn() == expectedUsn; }
    // Counts every storage request the service has recorded, so a caller compares with a number
    // taken earlier.
    int storageRequests() const
    {
        int n = 0;
        for (const fake::Request &r : service->requests())
            if (r.path == QLatin1String(kStoragePath)) ++n;
        return n;
    }

    // The serial figuresRead() waits for. The default 0 fits a database where the first read
    // creates the row; a test that inserts its own row must set this before open(), as the first
    // test does with 42.
    qint64 expectedUsn = 0;
};

} // namespace

// Seeds dirty and clean rows side by side, so the figures must come from the dirty column: groups
// 1 of 2, books 2 of 2, chapters 3 of 4.
TEST_F(DataSync, ShowsTheSerialTheStorageAndTheDirtyRowsOfTheDatabase)
{
    service->route("GET", QString::fromLatin1(kStoragePath), storageReply({{"usedSP", 120}, {"totalSP", 500}, {"expungedSP", 7}}));
    exec(QStringLiteral("INSERT INTO book_sync(lastSyncUsn) VALUES(42)"));
    exec(QStringLiteral("INSERT INTO book_group(id, dirty) VALUES('g1', 1), ('g2', 0)"));
    exec(QStringLiteral("INSERT INTO book(id, name, dirty) VALUES('b1', '长安', 1), ('b2', '雪中', 1)"));
    // c3 is both dirty and in conflict and still counts as waiting for upload; c4 is not dirty and
    // does not count.
    exec(QStringLiteral("INSERT INTO book_chapter(id, bookId, title, dirty, conflict) VALUES"
                        "('c1', 'b1', '第一章', 1, 0), ('c2', 'b1', '第二章', 1, 0), ('c3', 'b1', '第三章', 1, 1),"
                        "('c4', 'b1', '第四章', 0, 0)"));
    exec(QStringLiteral("INSERT INTO book_statistic(id, dirty) VALUES('s1', 1)"));
    exec(QStringLiteral("INSERT INTO book_character_relation(id, dirty) VALUES('r1', 1)"));
    expectedUsn = 42;

    DataSyncDialogView *v = open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rowValue(QStringLiteral("同步序列号")), QStringLiteral("42"));
    EXPECT_EQ(v->rowValue(QStringLiteral("云盘空间")), QStringLiteral("120SP/500SP"));
    EXPECT_EQ(v->rowValue(QStringLiteral("碎片数据")), QStringLiteral("7SP"));
    EXPECT_TRUE(v->rowHasAction(QStringLiteral("碎片数据")));
    const QList<QPair<QString, QString>> pending = {
        {QStringLiteral("分组信息"), QStringLiteral("1条")},
        {QStringLiteral("书籍信息"), QStringLiteral("2条")},
        {QStringLiteral("章节信息"), QStringLiteral("3条")},
        {QStringLiteral("码字信息"), QStringLiteral("1条")},
        {QStringLiteral("角色关系"), QStringLiteral("1条")},
    };
    // The comparison covers the order too, and would fail on an extra row for a table with nothing
    // to upload.
    EXPECT_EQ(v->pendingRows(), pending);
    EXPECT_LE(v->cardRect().width(), DataSyncDialog::kMaxWidth);
    // The dialog grows with its rows (up to its height limit) rather than scroll one.
    advance(0);
    auto *scroll = v->findChild<QScrollArea *>(QStringLiteral("dataSyncPendingScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->height(), 4 * DataSyncDialogView::kRowHeight);

    // After a sync that uploaded everything the list is empty.
    for (const char *table : {"book_group", "book", "book_chapter", "book_statistic", "book_character_relation"})
        exec(QStringLiteral("UPDATE %1 SET dirty = 0").arg(QLatin1String(table)));
    // The dialog reads its figures again when a sync ends, so the cleared rows show after this
    // event.
    fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    waitFor([&] { return v->pendingRows().isEmpty(); }, "the figures after the sync");

    // The information icon explains fragments.
    click(v->findChild<QWidget *>(QStringLiteral("dataSyncInfo")));
    StandardDialogFrame *intro = frame(QString::fromLatin1(DataSyncDialog::kFragmentIntroTag));
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(titleOf(intro), QStringLiteral("碎片数据介绍"));
    EXPECT_EQ(button(intro, "alertConfirm")->text(), QStringLiteral("我知道了"));
    click(button(intro, "alertConfirm"));
    EXPECT_EQ(frame(QString::fromLatin1(DataSyncDialog::kFragmentIntroTag)), nullptr);

    // Opening it again shows the one dialog.
    DataSyncDialog::show();
    DataSyncDialog::show();
    advance(300);
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    EXPECT_EQ(view(), v);

    // A click beside it does not close it; its close button and Escape do.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {10, 10});
    advance(300);
    ASSERT_EQ(view(), v);
    click(v->findChild<QWidget *>(QStringLiteral("dataSyncClose")));
    EXPECT_EQ(view(), nullptr);
    // view() is empty as soon as the icon is clicked; the extra time lets the closing run out
    // before the dialog is opened anew.
    advance(300);
    v = open();
    ASSERT_NE(v, nullptr);
    // QTest sends the key straight to the given widget, so it is aimed where the focus is, or at
    // the dialog when nothing has focus.
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : v;
    QTest::keyClick(focused, Qt::Key_Escape);
    advance(300);
    EXPECT_EQ(view(), nullptr) << "Escape left the dialog open";
}

// Each figure falls back to a dash by itself: with a text for usedSP and 100 for totalSP the row
// reads -SP/100SP. A missing key, a null and a text are treated alike.
TEST_F(DataSync, MissingFiguresReadAsADash)
{
    struct Case {
        const char *name;
        nlohmann::ordered_json data;
        QString storage;
        QString fragments;
    };
    const Case cases[] = {
        {"no expungedSP", {{"usedSP", 3}, {"totalSP", 100}}, QStringLiteral("3SP/100SP"), QStringLiteral("-SP")},
        {"nothing", nlohmann::ordered_json::object(), QStringLiteral("-SP/-SP"), QStringLiteral("-SP")},
        {"not numbers", {{"usedSP", "many"}, {"totalSP", 100}, {"expungedSP", nullptr}}, QStringLiteral("-SP/100SP"),
         QStringLiteral("-SP")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("GET", QString::fromLatin1(kStoragePath), storageReply(c.data));
        DataSyncDialogView *v = open();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->rowValue(QStringLiteral("云盘空间")), c.storage);
        EXPECT_EQ(v->rowValue(QStringLiteral("碎片数据")), c.fragments);
        // Without closing, show() would bring back the same dialog with the storage reply of the
        // previous case.
        closeAll();
    }

    // A refused request leaves the dashes.
    service->route("GET", QString::fromLatin1(kStoragePath), fake::Reply::envelope(500, QStringLiteral("服务器繁忙")));
    DataSyncDialogView *v = open(false);
    ASSERT_NE(v, nullptr);
    // There is no value to wait for after a refusal, so the count of ended requests marks the
    // moment to look.
    waitFor([&] { return v->logic()->storageRequestsEnded() == 1; }, "the refused request");
    EXPECT_EQ(v->rowValue(QStringLiteral("云盘空间")), QStringLiteral("-SP/-SP"));
}

// Releases two held replies in the reverse order of their requests. The newer one with 20SP is
// taken first, and the older one with 10SP, arriving later, must not replace it.
TEST_F(DataSync, OnlyTheReplyToTheNewestStorageRequestIsShown)
{
    service->route("GET", QString::fromLatin1(kStoragePath), fake::Reply::hold());
    DataSyncDialogView *v = open(false);
    ASSERT_NE(v, nullptr);
    waitFor([&] { return service->heldReplies().size() == 1; }, "the first request");

    // A sync ends while the first request runs: a second one goes out.
    fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    waitFor([&] { return service->heldReplies().size() == 2; }, "the second request");
    service->heldReplies()[1]->release(storageReply({{"usedSP", 20}, {"totalSP", 500}, {"expungedSP", 2}}));
    waitFor([&] { return v->logic()->storage().has_value(); }, "the second reply");
    service->heldReplies()[0]->release(storageReply({{"usedSP", 10}, {"totalSP", 500}, {"expungedSP", 1}}));
    // The older reply arrives and is dropped.
    waitFor([&] { return v->logic()->storageRequestsEnded() == 2; }, "the first reply");
    EXPECT_EQ(v->rowValue(QStringLiteral("云盘空间")), QStringLiteral("20SP/500SP"));
    EXPECT_EQ(v->logic()->storageRequestSerial(), 2);
}

// The account changes while the request is on its way. User 1's reply is well formed, so it is the
// changed account that has to keep it off the screen.
TEST_F(DataSync, AReplyOfAnEarlierAccountIsDropped)
{
    service->route("GET", QString::fromLatin1(kStoragePath), fake::Reply::hold());
    DataSyncDialogView *v = open(false);
    ASSERT_NE(v, nullptr);
    waitFor([&] { return service->heldReplies().size() == 1; }, "the request");
    login(2);
    service->heldReplies()[0]->release(storageReply({{"usedSP", 10}, {"totalSP", 500}, {"expungedSP", 1}}));
    // The wait shows that the reply was handled; without it the empty storage below could just
    // mean that nothing had arrived.
    waitFor([&] { return v->logic()->storageRequestsEnded() == 1; }, "the reply");
    EXPECT_FALSE(v->logic()->storage().has_value());
    EXPECT_EQ(v->rowValue(QStringLiteral("云盘空间")), QStringLiteral("-SP/-SP"));
}

// Runs the same steps for an accepted and a refused cleanup in one open dialog. Either way the
// action must come back, a toast appear and the storage be loaded again.
TEST_F(DataSync, ACleanupHidesItsActionUntilItEndsAlsoWhenItFails)
{
    service->route("GET", QString::fromLatin1(kStoragePath), storageReply({{"usedSP", 120}, {"totalSP", 500}, {"expungedSP", 7}}));
    DataSyncDialogView *v = open();
    ASSERT_NE(v, nullptr);
    struct Case {
        const char *name;
        fake::Reply reply;
        QString toast;
    };
    const Case cases[] = {
        {"done", fake::Reply::envelope(200, QStringLiteral("ok")), QStringLiteral("清理完成，可重新同步")},
        {"refused", fake::Reply::envelope(500, QStringLiteral("云端繁忙，请稍后再试")), QStringLiteral("云端繁忙，请稍后再试")},
    };
    // Released replies stay in the service's list, so this is the index of the current case's
    // reply: 0 in the first, 1 in the second.
    int held = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hold lets the test look at the dialog while the cleanup runs; the case's own reply
        // is handed over at the release.
        service->route("POST", QString::fromLatin1(kClearPath), fake::Reply::hold());
        v->confirmClearFragment();
        advance(300);
        StandardDialogFrame *confirm = frame(QString::fromLatin1(DataSyncDialog::kClearFragmentsTag));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(titleOf(confirm), QStringLiteral("清理云端碎片"));
        EXPECT_EQ(button(confirm, "alertConfirm")->text(), QStringLiteral("清理"));
        click(button(confirm, "alertConfirm"));
        waitFor([&] { return service->heldReplies().size() == held + 1; }, "the cleanup request");
        EXPECT_TRUE(v->logic()->isClearing());
        EXPECT_FALSE(v->rowHasAction(QStringLiteral("碎片数据")));

        // A second confirmation while it runs is not offered.
        v->confirmClearFragment();
        advance(300);
        EXPECT_EQ(frame(QString::fromLatin1(DataSyncDialog::kClearFragmentsTag)), nullptr);

        // Taken before the release, because the reload may follow at once and would otherwise be
        // counted already.
        const int requestsBefore = storageRequests();
        service->heldReplies()[held]->release(c.reply);
        ++held;
        waitFor([&] { return !v->logic()->isClearing(); }, "the end of the cleanup");
        EXPECT_TRUE(v->rowHasAction(QStringLiteral("碎片数据")));
        ASSERT_TRUE(DialogLayer::currentToast().isOpen());
        waitFor([&] { return storageRequests() == requestsBefore + 1; }, "the storage reload");
        advance(3000); // the toast goes
    }
}

// Two calls to show() share one notice, and the single click on it completes both. The storage is
// at its limit here, 500 of 500.
TEST_F(DataSync, TheStorageNoticeIsSharedAndLeadsToTheDialog)
{
    service->route("GET", QString::fromLatin1(kStoragePath), storageReply({{"usedSP", 500}, {"totalSP", 500}, {"expungedSP", 40}}));
    uitest::Tracked first(SyncStorageDialog::show());
    uitest::Tracked second(SyncStorageDialog::show());
    advance(300);
    const QString tag = QString::fromLatin1(SyncStorageDialog::kTag);
    ASSERT_NE(frame(tag), nullptr);
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    EXPECT_EQ(button(frame(tag), "alertCancel")->text(), QStringLiteral("取消"));
    EXPECT_FALSE(first.done());
    EXPECT_FALSE(second.done());

    click(button(frame(tag), "alertConfirm"));
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(SyncStorageDialog::isPending());
    ASSERT_NE(view(), nullptr) << "数据同步 opens the dialog";
    closeAll();

    // A notice closes itself on an account change, and nobody logged in gets none.
    uitest::Tracked third(SyncStorageDialog::show());
    advance(300);
    ASSERT_NE(frame(tag), nullptr);
    // Nobody clicks the third notice; the account change has to close it and still complete the
    // waiting call.
    login(2);
    advance(300);
    EXPECT_EQ(frame(tag), nullptr);
    EXPECT_TRUE(third.done());
    logout();
    uitest::Tracked fourth(SyncStorageDialog::show());
    // Done before any time passes: with nobody logged in the call is complete on return, and the
    // lines below find no dialog.
    EXPECT_TRUE(fourth.done());
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

// Clicks the icon twice with another dialog above. The second click lands while the first closing
// is under way, which is when a close aimed at the topmost dialog would take the wrong one.
TEST_F(DataSync, TheCloseIconClosesThisDialogOnly)
{
    service->route("GET", QString::fromLatin1(kStoragePath), storageReply({{"usedSP", 1}, {"totalSP", 5}, {"expungedSP", 0}}));
    DataSyncDialogView *v = open();
    ASSERT_NE(v, nullptr);
    auto *close = v->findChild<HoverCloseIcon *>(QStringLiteral("dataSyncClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->size(), QSize(34, 34));
    EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);

    // Another dialog above it stays when the sync dialog's icon is clicked.
    DialogLayer::show({.builder = [](const DialogHandle &) { return new QLabel(QStringLiteral("其他")); },
                       .tag = QStringLiteral("other-dialog")});
    advance(300);
    click(close);
    // The lookup fails at once although the icon can still be clicked. The clock is not moved on
    // before the second click, or the fade would be over.
    EXPECT_EQ(view(), nullptr);
    // A second click while it fades out closes nothing else.
    click(close);
    advance(300);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("other-dialog")).isOpen());
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(DataSyncDialog::kTag)));
}
