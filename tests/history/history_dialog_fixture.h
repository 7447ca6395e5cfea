#pragma once

// The chapter history dialog over the history fixture's database: a chapter "c1" whose
// text is "当前正文", a window with the dialog layer, and the dialog opened on it.

#include "history_test_support.h"

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/history/chapter_history_dialog.h"
#include "pages/book/history/history_bars.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_entry_list.h"
#include "pages/book/history/history_format.h"
#include "pages/book/history/history_reading_area.h"
#include "pages/book/history/history_settings_dialog.h"
#include "pages/book/history/replay_preview.h"
#include "pages/book/history/replay_timeline.h"
#include "widget/accessible_info.h"
#include "widget/custom_switch.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QGuiApplication>

namespace historytest {

class HistoryDialogFixture : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
        resizeWindow({1150, 800});
    }

    void TearDown() override
    {
        if (gate) gate->complete();
        HistoryFixture::TearDown();
    }

    // Holds the database in a transaction of its own until `releaseDatabase`: whatever
    // the dialog reads meanwhile waits.
    void holdDatabase()
    {
        gate.emplace();
        core::Completer<void> opened;
        auto body = [gate = *gate, opened](WriterTransaction) mutable -> QCoro::Task<> {
            opened.complete();
            co_await gate;
        };
        held = std::make_unique<uitest::Tracked>(TBBase::runTransaction(body, {.session = WriterSession::capture()}));
        run(opened.future());
    }

    void releaseDatabase()
    {
        gate->complete();
        waitFor([this] { return held->done(); });
        gate.reset();
    }

    // The window painted for real, then what waits for the next frame.
    void drawn()
    {
        QCoreApplication::processEvents();
        window->repaint();
        vt->runPending();
        QCoreApplication::sendPostedEvents();
    }

    void resizeWindow(QSize size)
    {
        window->resize(size);
        host->setGeometry(QRect(QPoint(), size));
        QCoreApplication::sendPostedEvents();
    }

    static void insertVersion(const QString &title, const QString &content, qint64 at)
    {
        exec(QStringLiteral("INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                            "VALUES('c1',?,?,?,?,?)"),
             core::sqlArgs(title, content, qint64(content.size()), at, at));
    }

    // Opens the dialog for the stored chapter and waits for its first page.
    ChapterHistoryPanel *openDialog()
    {
        pane = std::make_shared<RestoringPane>(storedChapter(QStringLiteral("c1")));
        const ChapterHistoryDialog dialog(pane->request());
        dialogTag = dialog.tag();
        handle = dialog.show();
        advance(250);
        panel = static_cast<ChapterHistoryPanel *>(handle.content());
        EXPECT_TRUE(panel);
        controller = panel->controller();
        settleController();
        return panel;
    }

    // Lets the database answer until no operation runs, then lets Qt lay out.
    void settleController()
    {
        waitFor([this] { return !controller->isBusy(); });
        advance(16);
    }

    HistoryBackupPreview *preview() const { return panel->readingArea()->backupPreview(); }

    qint64 newestVersionId() const
    {
        return scalar(QStringLiteral("SELECT id FROM book_chapter_history WHERE chapterId='c1' "
                                     "ORDER BY createdAt DESC, id DESC LIMIT 1"));
    }

    std::optional<core::Completer<void>> gate;
    std::unique_ptr<uitest::Tracked> held;
    DialogHandle handle;
    QString dialogTag;
    ChapterHistoryPanel *panel = nullptr;
};

} // namespace historytest
