// The unsynced-content tip, and the screens of the sync views in both appearances
// (build/shots/sync_ui_*.png).

#include "sync_ui_support.h"

#include "data/local/local_data_progress.h"
#include "widget/sync/data_sync_dialog.h"
#include "widget/sync/data_sync_logic.h"
#include "widget/sync/dirty_tip_widget.h"
#include "widget/account/guest_login_tip.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/sync/sync_feedback_host.h"
#include "widget/sync/sync_handle_widget.h"
#include "widget/sync/sync_progress_floating_widget.h"
#include "widget/sync/sync_storage_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using syncui::SyncUiTest;

namespace {

class DirtyTip : public SyncUiTest {};

// A top bar as the bookshelf lays it out: a title, the tip and the button.
QWidget *topBar(QWidget *parent, int style = SyncHandleWidget::kDesktopStyle)
{
    // With a null parent the caller takes over the bar by adding it to a layout. The title, tip
    // and button need no parent, as the row layout gives them the bar as theirs.
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("testTopBar"));
    bar->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 8, 24, 8);
    auto *title = new QLabel(QStringLiteral("码字台"));
    title->setFont(ThemeUtil::uiFont(18, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(new DirtyTipWidget);
    row->addWidget(new SyncHandleWidget({.style = style}));
    bar->setGeometry(0, 0, 1150, 56);
    bar->show();
    return bar;
}

} // namespace

TEST_F(DirtyTip, InvitesAGuestToLogInAndTellsAnAuthorOfUnsyncedChanges)
{
    QStringList loginOpened;
    // Records the tag in place of opening a login dialog, so the click at the end can be checked.
    SyncFeedbackActions::setLoginDialogOpener([&](const QString &tag) { loginOpened << tag; });
    auto *tip = new DirtyTipWidget(page);
    tip->show();
    struct Row {
        const char *name;
        std::function<void()> arrange;
        DirtyTipWidget::Mode mode;
        QString text;
    };
    // The rows run in order on one widget, each starting from the state the one before it left, so
    // they cannot be reordered freely.
    const Row rows[] = {
        {"guest without content", [] {}, DirtyTipWidget::Mode::none, {}},
        {"guest with books", [this] { engine()._setGuestContent(true); }, DirtyTipWidget::Mode::guest,
         QStringLiteral("登录后，可备份数据到云端")},
        {"guest while the account is not ready", [this] {
             // Guest content was turned on in the row before and not taken back, so it is the
             // session flag that empties the tip here.
             neighbours->sessionReady = false;
             fire(AccountSessionReadyEvent(neighbours->sessionGeneration()));
         },
         DirtyTipWidget::Mode::none, {}},
        {"logged in with uploads pending", [this] {
             neighbours->sessionReady = true;
             engine().setIsExistsDirty(true);
             login(1);
             fire(LoginSuccessEvent());
         },
         DirtyTipWidget::Mode::dirty, QStringLiteral("有内容未云备份")},
        {"after a successful sync", [this] { engine().setIsExistsDirty(false); }, DirtyTipWidget::Mode::none, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        r.arrange();
        advance(0);
        EXPECT_EQ(tip->mode(), r.mode);
        EXPECT_EQ(tip->text(), r.text);
        // The clickable part exists exactly when there is something to say: nullptr in mode none,
        // a widget for guest and dirty.
        EXPECT_EQ(tip->tip() != nullptr, r.mode != DirtyTipWidget::Mode::none);
    }

    // The link opens the data sync dialog; the guest tip the login dialog.
    engine().setIsExistsDirty(true);
    advance(0);
    click(tip->tip());
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(DataSyncDialog::kTag)));
    closeAll();
    logout();
    // Set again after the logout, because a change of session clears the stored guest value.
    engine()._setGuestContent(true);
    advance(0);
    ASSERT_EQ(tip->mode(), DirtyTipWidget::Mode::guest);
    click(tip->tip());
    // A list with one entry also shows that the click on the unsynced tip did not go to the login
    // dialog.
    EXPECT_EQ(loginOpened, QStringList{QStringLiteral("account-login")});
}

class SyncScreens : public SyncUiTest {};

// Builds each view, brings it into the wanted state by hand and takes its picture, first light and
// then dark. Flags, events and rows are set directly instead of by a running sync, so the pictures
// do not depend on its timing.
TEST_F(SyncScreens, Screens)
{
    service->route("GET", QStringLiteral("/app/sync/storage"),
                   fake::Reply::envelope(200, QStringLiteral("ok"), {{"usedSP", 486}, {"totalSP", 500}, {"expungedSP", 37}}));
    service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(200, QStringLiteral("ok"), 0));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useDarkMode(dark);
        login(1);
        page->setAutoFillBackground(true);

        // Buttons: desktop rows in their states and the editor tile.
        auto *buttons = new QWidget(page);
        buttons->setGeometry(0, 0, 1150, 800);
        auto *column = new QVBoxLayout(buttons);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        QWidget *bar = topBar(nullptr);
        bar->setFixedSize(600, 56);
        column->addWidget(bar);
        auto *tile = new SyncHandleWidget({.style = SyncHandleWidget::kEditorStyle, .hoverColor = QColor(0xE6EAF0)});
        tile->setFixedSize(SyncHandleWidget::kEditorTileSize);
        column->addWidget(tile);
        buttons->show();
        advance(0);
        engine().setIsExistsDirty(true);
        advance(0);
        shoot(QStringLiteral("buttons_dirty"), buttons);
        SyncStateUpdateDetails more;
        more.errorKind = SyncErrorKind::network;
        // The event is given to the engine and to the bus separately, since it is the test and not
        // the engine that fires it.
        engine()._noteFiredEvent(SyncStateUpdateEvent(QStringLiteral("网络暂时不稳定"), SyncStatus::error, more));
        fire(SyncStateUpdateEvent(QStringLiteral("网络暂时不稳定"), SyncStatus::error, more));
        shoot(QStringLiteral("buttons_failed"), buttons);
        // The unsynced flag and the noted failure are still in place, so the picture shows what
        // the buttons make of all three together.
        engine().setIsExistsConflict(true);
        advance(0);
        shoot(QStringLiteral("buttons_conflict"), buttons);
        engine().setIsExistsConflict(false);
        // Replaces the noted failure, so that the views built next do not start from it.
        engine()._noteFiredEvent(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
        delete buttons;

        // The card over a page.
        auto *shelf = new QWidget;
        auto *shelfColumn = new QVBoxLayout(shelf);
        shelfColumn->setContentsMargins(0, 0, 0, 0);
        shelfColumn->addWidget(topBar(nullptr));
        shelfColumn->addStretch(1);
        auto *syncHost = new SyncFeedbackHost(shelf);
        syncHost->setGeometry(0, 0, 1150, 800);
        // In Qt, setParent() hides the widget, so show() has to come after it.
        syncHost->setParent(page);
        syncHost->show();
        SyncStateUpdateDetails progress;
        // The total of 48 travels with the started event and the batch of 20 pushed ids with the
        // next one, so the card is caught part way.
        progress.syncProgressTotal = 48;
        fire(SyncStateUpdateEvent(QStringLiteral("开始同步"), SyncStatus::started, progress));
        SyncStateUpdateDetails pushed;
        pushed.syncDataIdList = QStringList(20, QStringLiteral("id"));
        pushed.syncDataDirection = SyncDataDirection::push;
        fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing, pushed));
        advance(300);
        shoot(QStringLiteral("card_progress"));
        fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
        advance(300);
        shoot(QStringLiteral("card_done"));
        SyncStateUpdateDetails storage;
        storage.errorKind = SyncErrorKind::storage;
        storage.triggerSource = SyncTriggerSource::automatic;
        fire(SyncStateUpdateEvent(QStringLiteral("云同步空间不足，本机内容已保存，尚未上传的修改仍保留在本机"),
                                  SyncStatus::error, storage));
        advance(300);
        shoot(QStringLiteral("card_storage_notice"));
        // The notice lies above the card; closing it uncovers the card's own error state for the
        // next picture.
        closeAll();
        shoot(QStringLiteral("card_storage_error"));
        delete syncHost;

        // Shows local work in place of a sync, at 120 of 480, which is a quarter.
        auto *overlay = SyncFeedbackHost::overLocalDataProgress(
            LocalDataProgress::make(QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节 120 / 480"), 120, 480),
            page);
        overlay->setGeometry(page->rect());
        overlay->show();
        advance(300);
        shoot(QStringLiteral("card_local_data"));
        delete overlay;

        // The tip and the dialog.
        exec(QStringLiteral("INSERT OR REPLACE INTO book(id, name, dirty) VALUES('b1', '长安', 1)"));
        // The second round logs in as user 1 again and finds these ids in place; a plain INSERT
        // would then fail on the key.
        exec(QStringLiteral("INSERT OR REPLACE INTO book_chapter(id, bookId, title, dirty, conflict) VALUES('c1', 'b1', '第一章', 1, 0)"));
        exec(QStringLiteral("INSERT OR REPLACE INTO book_statistic(id, dirty) VALUES('s1', 1)"));
        engine().setIsExistsDirty(true);
        QWidget *tipBar = topBar(page);
        advance(0);
        shoot(QStringLiteral("tip"), tipBar);
        DataSyncDialog::show();
        advance(300);
        auto *dialog = dynamic_cast<DataSyncDialogView *>(DialogLayer::find(QString::fromLatin1(DataSyncDialog::kTag)).content());
        ASSERT_NE(dialog, nullptr);
        // The storage reply and the rows arrive separately; with just one of them the picture
        // could show dashes or an empty list.
        waitFor([&] { return dialog->logic()->storage().has_value() && !dialog->pendingRows().isEmpty(); }, "the figures");
        shoot(QStringLiteral("dialog"));
        closeAll();
        delete tipBar;
        // Puts back what the next round starts from: no unsynced flag and nobody logged in.
        engine().setIsExistsDirty(false);
        logout();
    }
}
