/*
 * Prepares data and runs asynchronous work for tests that derive from the fixture. The free
 * functions build foreshadows of book b1 in memory; the static helpers write and read rows through
 * the mappers and hand back plain results. Coroutines of the screens go through finish(), which
 * starts them detached and relies on waitFor() to keep timers and events moving until a result
 * arrives.
 */
#pragma once

// The foreshadow screens' fixture: a window with a dialog layer on virtual time, a real
// writer database with a book's chapters and foreshadows, and waits that let both the
// database threads (real time) and the dialogs (virtual time) move on.

#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"

#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_chapter.h"
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDeadlineTimer>
#include <QDir>

namespace foreshadowtest {

// Leaves both anchors empty and does not match them to the status, so callers add plantAt or
// payOffAt where the status calls for them.
inline BookForeshadowEntity foreshadow(const QString &id, qint64 status, const QString &title, const QString &note)
{
    BookForeshadowEntity f;
    f.id = id;
    f.bookId = QStringLiteral("b1");
    f.title = title;
    f.note = note;
    f.status = status;
    return f;
}

inline void plantAt(BookForeshadowEntity &f, const QString &chapterId, const QString &text, const QString &prefix,
                    const QString &suffix, qint64 hint)
{
    f.plantChapterId = chapterId;
    f.plantText = text;
    f.plantPrefix = prefix;
    f.plantSuffix = suffix;
    f.plantOffsetHint = hint;
}

// Sets no surrounding text, unlike plantAt, and leaves status and completedAt to the caller.
inline void payOffAt(BookForeshadowEntity &f, const QString &chapterId, const QString &text, qint64 hint)
{
    f.payoffChapterId = chapterId;
    f.payoffText = text;
    f.payoffOffsetHint = hint;
}

class ForeshadowFixture : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // Must come first, since the base class provides the window and host that are resized
        // next.
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    void TearDown() override
    {
        // Dialogs are dismissed while their window still exists. The editor and account are
        // installed through static calls, so both are reset to keep them from reaching the next
        // test.
        dbtest::run(DialogLayer::dismissAll(false));
        ForeshadowChapterNavigation::installEditor(nullptr);
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }

    // The defaults give a live chapter; a nonzero deletedAt or expunged makes one that is marked
    // as gone. The title is built from the id, so c1 becomes “第c1章”.
    static void addChapter(const QString &id, const QString &content, qint64 deletedAt = 0, qint64 expunged = 0)
    {
        ChapterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b1");
        c.title = QStringLiteral("第%1章").arg(id);
        c.content = content;
        c.deletedAt = deletedAt;
        c.expunged = expunged;
        dbtest::run(TBChapter(dbtest::unscoped()).createChapter(c));
    }
    static void store(BookForeshadowEntity f) { dbtest::run(TBBookForeshadow(dbtest::unscoped()).createForeshadow(f)); }
    static std::optional<BookForeshadowEntity> stored(const QString &id)
    {
        return dbtest::run(TBBookForeshadow(dbtest::unscoped()).findForeshadow(id));
    }
    static qint64 rows(const QString &bookId = QStringLiteral("b1"))
    {
        return dbtest::run(TBBookForeshadow(dbtest::unscoped()).findForeshadowList(bookId)).size();
    }

    // Virtual time and the event loop move on until `done` holds.
    bool waitFor(const std::function<bool()> &done)
    {
        // The database threads answer in real time, the dialogs move on virtual time.
        QDeadlineTimer deadline(10000);
        // Gives up after ten seconds of real time. The condition runs again on every round and
        // once more at the end, so it must be cheap and free of side effects.
        while (!done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return done();
    }
    // On a timeout the expectation fails but the test goes on with T{}, so T must be default
    // constructible and copyable. A task that throws never fills the result and ends in the same
    // timeout.
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        // Shared because the detached runner may outlive this call after a timeout. A void task
        // stores an int as its mark of completion.
        auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<T>, int, T>>>();
        // Captures nothing: task and result are passed by value and live in the coroutine frame,
        // so the runner does not depend on this local lambda.
        auto runner = [](QCoro::Task<T> t, decltype(result) out) -> QCoro::Task<> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->emplace(0);
            } else {
                out->emplace(co_await std::move(t));
            }
        };
        core::spawnDetached(runner(std::move(task), result), QStringLiteral("foreshadow test"));
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        if constexpr (!std::is_void_v<T>) return result->value_or(T{});
    }
    static QString toastText()
    {
        // Gives an empty string when the current toast's content is not an AppHudToast.
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        // Lets running animations play out in virtual time before the window is grabbed.
        advance(400);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }
    void useDarkTheme(bool dark)
    {
        // switchThemeMode toggles, so it is called only when the mode differs; otherwise asking
        // for the current theme would leave it.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
};

} // namespace foreshadowtest
