// How the book-tree steps' progress reads on the floating sync card
// (build/shots/sync_book_tree_*.png).

#include "book_tree_support.h"

#include "data/sync/sync_push_book_tree.h"
#include "widget/sync/sync_progress_floating_widget.h"

#include <QDir>

using namespace booktreetest;

using BookTreeProgress = BookTreeTest;

// Each shot gets a fresh card, sends it a started event and then a syncing event with the stage
// and message, and compares the card's two texts with what went in. The expected texts come from
// SyncPushBookTree itself, so a change of wording there does not fail this test; text the card
// alters does.
TEST_F(BookTreeProgress, TheCardShowsTheStepsTexts)
{
    struct Shot {
        const char *name;
        QString stage;
        QString message;
    };
    const QList<Shot> shots = {
        {"orphan_check", QString::fromUtf8(SyncPushBookTree::kOrphanCheckStage),
         SyncPushBookTree::orphanCheckProgress(3, 12, 4821)},
        {"chapter_batches", QString::fromUtf8(SyncPushBookTree::kChapterUploadStage),
         SyncPushBookTree::chapterBatchesAnnouncement(5000)},
    };
    // QPixmap::save creates no folders, so the shot folder has to exist before the loop. mkpath
    // also succeeds when it is already there.
    QDir().mkpath(QStringLiteral(SORV_SHOTS_DIR));
    for (const Shot &s : shots) {
        SCOPED_TRACE(s.name);
        SyncProgressFloatingWidget card;
        card.show();
        eventBus.fire(SyncStateUpdateEvent(QStringLiteral("开始同步"), SyncStatus::started));
        SyncStateUpdateDetails more;
        more.syncProgressStage = s.stage;
        more.syncDataDirection = SyncDataDirection::push;
        more.syncDataIdList = QStringList{QStringLiteral("c1")};
        eventBus.fire(SyncStateUpdateEvent(s.message, SyncStatus::syncing, more));
        // Moves the clock 20 ms past the slide, so that the texts are read and the picture is
        // taken after it has run its length.
        vt->advance(SyncProgressFloatingWidget::kSlideMs + 20);
        EXPECT_EQ(card.titleText(), s.stage);
        EXPECT_EQ(card.detailText(), s.message);
        const QString path = QStringLiteral(SORV_SHOTS_DIR "/sync_book_tree_%1.png").arg(QString::fromLatin1(s.name));
        EXPECT_TRUE(card.grab().save(path));
    }
}
