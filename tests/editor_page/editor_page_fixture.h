#pragma once

// The editor page on a seeded guest database (a real SQLite file in the test's folders):
// a main window with the dialog layer, the app-wide editor configuration, virtual time,
// and a double for the window and navigation around the editor.

#include "await.h"
#include "log_capture.h"
#include "quiet_editor_config.h"
#include "virtual_time.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_session.h"
#include "pages/book/book_editor_page.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/highlights/editor_highlight_logic.h"
#include "entity/book/book_entity.h"
#include "data/search/book_search_loader.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"
#include "platform/hot_key_util.h"
#include "pages/book/panes/editor_body_widget.h"
#include "pages/book/panes/editor_pane_layout_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace editorpage {

// The configuration's neighbours: nobody logged in, nothing to play or keep awake.
using QuietConfigNeighbours = testenv::QuietEditorConfigNeighbours;

// The window and navigation around the editor, recorded.
class RecordingNeighbours final : public BookEditorNeighbours {
public:
    QString route = QStringLiteral("/bookEditor");
    int backs = 0;
    bool preventClose = true;
    bool dirty = false;
    int syncStarts = 0;
    int syncRuns = 0;
    int destroys = 0;
    QStringList steps;

    QString currentRoute() const override { return route; }
    void back() override
    {
        ++backs;
        steps << QStringLiteral("back");
        route = QStringLiteral("/");
    }
    bool isPreventClose() const override { return preventClose; }
    QCoro::Task<> waitForGuestMigration() override { co_return; }
    QCoro::Task<bool> hasDirtyData() override { co_return dirty; }
    void startSyncBeforeExit() override { ++syncStarts; }
    QCoro::Task<> runSyncBeforeExit() override
    {
        ++syncRuns;
        steps << QStringLiteral("sync");
        co_return;
    }
    QCoro::Task<> destroyWindow() override
    {
        ++destroys;
        steps << QStringLiteral("destroy");
        co_return;
    }
    bool canOpenLocalContent() const override { return true; }
};

inline ChapterEntity chapterRecord(const QString &id, const QString &bookId, const QString &title,
                                   const QString &content, qint64 lastInputPosition = -1, qint64 sort = 0)
{
    ChapterEntity c;
    c.id = id;
    c.bookId = bookId;
    c.title = title;
    c.content = content;
    c.lastInputPosition = lastInputPosition;
    c.sort = sort;
    return c;
}

// A chapter of `lines` paragraphs, long enough to scroll.
inline QString longChapterText(int lines = 120)
{
    QString text;
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("\u3000\u3000第%1段。夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。\n").arg(i);
    return text;
}

class EditorPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        config = EditorConfigLogic::registerGlobal(std::make_shared<QuietConfigNeighbours>());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        neighbours = std::make_shared<RecordingNeighbours>();
    }

    void TearDown() override
    {
        if (page) page->tearDown();
        pump();
        window.reset();
        vt->runPending();
    }

    // ---- the database ------------------------------------------------------------------
    static WriterSession session() { return WriterSession::unscoped(); }

    void seedBook(const QString &id, const QString &name, const QString &recentChapterId = {})
    {
        BookEntity book;
        book.id = id;
        book.name = name;
        book.recentChapterId = recentChapterId;
        testenv::await(TBBook(session()).createBook(book));
    }
    void seedVolume(const QString &id, const QString &bookId, const QString &title, qint64 sort = 0)
    {
        VolumeEntity volume;
        volume.id = id;
        volume.bookId = bookId;
        volume.title = title;
        volume.sort = sort;
        testenv::await(TBVolume(session()).createVolume(volume));
    }
    void seedChapter(ChapterEntity chapter)
    {
        testenv::await(TBChapter(session()).createChapter(chapter));
    }
    std::optional<ChapterEntity> storedChapter(const QString &id)
    {
        return testenv::await(TBChapter(session()).findChapter(id));
    }
    std::optional<BookEntity> storedBook(const QString &id)
    {
        return testenv::await(TBBook(session()).findBook(id, false));
    }
    BookEntity liveBook(const QString &id)
    {
        BookFindOptions live;
        live.isDeleted = false;
        live.isExpunged = false;
        const auto book = testenv::await(TBBook(session()).findBook(id, true, live));
        EXPECT_TRUE(book.has_value()) << id.toStdString();
        return book.value_or(BookEntity{});
    }

    // ---- the page ----------------------------------------------------------------------
    BookEditorPage::Options pageOptions()
    {
        BookEditorPage::Options options;
        options.neighbours = neighbours;
        options.paneServices = paneServices;
        options.isWindowFocused = [this] { return windowFocused; };
        return options;
    }

    // Puts the app in the light or dark appearance and closes the open page, so the next
    // page is built in it (screens in both appearances).
    void switchAppearanceClosingPage(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        if (page) {
            page->tearDown();
            delete page;
            page = nullptr;
        }
    }

    // Opens the editor on the book as the route would, and lets its start run.
    void openPage(const QString &bookId)
    {
        openPageWith(QVariant::fromValue(liveBook(bookId)));
    }
    void openPageWith(const QVariant &arguments)
    {
        page = new BookEditorPage(arguments, pageOptions());
        host->setPage(page);
        page->show();
        pump();
    }

    std::shared_ptr<BookEditorLogic> editor() const { return Get::find<BookEditorLogic>(); }
    std::shared_ptr<EditorBodyTabManagerLogic> manager() const { return Get::find<EditorBodyTabManagerLogic>(); }
    std::shared_ptr<EditorBodyTabLogic> tab(const QString &paneId = QStringLiteral("pane_1")) const
    {
        return Get::find<EditorBodyTabLogic>(paneId);
    }
    EditorBodyWidget *paneView(const QString &paneId = QStringLiteral("pane_1")) const
    {
        return page->paneLayout()->paneWidget(paneId);
    }
    std::shared_ptr<EditorFishingReminderLogic> reminder() const { return Get::find<EditorFishingReminderLogic>(); }

    // Lets the database threads answer, Qt deliver what it posted and the frames run,
    // until `done` holds (or, without a condition, until nothing is left to do).
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        QDeadlineTimer deadline(limitMs);
        int idle = 0;
        while (true) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            vt->runPending();
            if (done && done()) return true;
            if (!done && ++idle > 20) return true;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
        }
    }
    // Moves virtual time on (animations, timers) and delivers what it caused.
    void advance(qint64 ms)
    {
        for (qint64 spent = 0; spent < ms; spent += 16) {
            vt->advance(std::min<qint64>(16, ms - spent));
            QCoreApplication::sendPostedEvents();
        }
        pump();
    }
    // Runs a task to its end while the event loop and the frames keep going.
    template<typename T>
    T run(QCoro::Task<T> &&task)
    {
        return testenv::await(std::move(task));
    }

    // Focuses the active pane's body and types there as an input method commits it.
    void typeIntoChapter(const QString &text)
    {
        paneView()->focusBody();
        pump();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(paneView()->bodyField(), &commit);
        pump();
    }

    bool showsChapter(const QString &chapterId, const QString &paneId = QStringLiteral("pane_1")) const
    {
        return Get::isRegistered<EditorBodyTabLogic>(paneId) && tab(paneId)->currentChapterId() == chapterId;
    }
    // Every text of the open dialogs: titles, messages and button labels.
    static QStringList dialogTexts()
    {
        QStringList texts;
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (!h.content()) continue;
            // The kit's widgets have no meta-object of their own: told apart by their type.
            for (QWidget *w : h.content()->findChildren<QWidget *>()) {
                if (auto *title = dynamic_cast<OverflowTooltipText *>(w)) texts << title->text();
                else if (auto *message = dynamic_cast<ParagraphWidget *>(w)) texts << message->shownLines().join(QString());
                else if (auto *button = dynamic_cast<QAbstractButton *>(w)) texts << button->text();
            }
        }
        return texts;
    }
    // The message of the toast on screen ("" when none is).
    static QString toastText()
    {
        const DialogHandle toast = DialogLayer::currentToast();
        if (auto *hud = toast.content() ? qobject_cast<QWidget *>(toast.content()) : nullptr) {
            if (auto *message = dynamic_cast<AppHudToast *>(hud)) return message->message();
            if (auto *inner = hud->findChild<AppHudToast *>()) return inner->message();
        }
        return QString();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<EditorConfigLogic> config;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    BookEditorPage *page = nullptr;
    std::shared_ptr<RecordingNeighbours> neighbours;
    std::function<EditorPaneServices()> paneServices;
    bool windowFocused = true;
    testenv::LogCapture logs;
};

} // namespace editorpage
