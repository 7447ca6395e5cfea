#pragma once

// The recorder and backup tests run on the real writer database files of the test's
// private folders, on virtual time, with a main window whose dialog layer shows the
// toasts. The account is the plain session source that the tests drive.

#include "uikit/ui_fixture.h"

#include "await.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/local/account_session_source.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "test_env.h"
#include "utils/business_text_input_formatter.h"
#include "utils/hive_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>

#include <sqlite3.h>

#include <atomic>

namespace replaytest {

template<typename T>
T run(QCoro::Task<T> &&task)
{
    return testenv::await(std::move(task));
}

// Statements run in the current account's database, in the session of the moment.
inline core::SqlRows rows(const QString &sql, core::SqlArgs args = {})
{
    return run(TBBase(WriterSession::capture()).rawQuery(sql, std::move(args)));
}

inline qint64 scalar(const QString &sql, core::SqlArgs args = {})
{
    const auto found = rows(sql, std::move(args));
    return found.empty() ? -1 : found.front().value(0).toInt64();
}

inline void exec(const QString &sql, core::SqlArgs args = {})
{
    run(TBBase(WriterSession::capture()).rawUpdate(sql, std::move(args)));
}

inline void insertChapter(const QString &id, const QString &content = QStringLiteral("正文"))
{
    run(TBBase(WriterSession::capture())
            .rawInsert(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, wordCount, type, "
                                      "sort, usn, conflict, dirty, expunged, createdAt, updatedAt, deletedAt) "
                                      "VALUES(?, 'b1', '', '第一章', ?, ?, 0, 0, 0, 0, 1, 0, 1, 1, 0)"),
                       core::sqlArgs(id, content, qint64(content.size()))));
}

// Turns the current database read-only for this connection (as root, file modes
// would not stop the writes) or writable again.
inline void setReadOnly(bool readOnly)
{
    const QString sql = readOnly ? QStringLiteral("PRAGMA query_only=1") : QStringLiteral("PRAGMA query_only=0");
    run(WriterDB::instance().useCurrentDatabase([sql](WriterDB::Handle db) { return db->execute(sql); },
                                                WriterSession::capture()));
}

// Counts the transactions committed on the current database from now on.
class CommitCounter {
public:
    CommitCounter()
    {
        count() = 0;
        run(WriterDB::instance().useCurrentDatabase([](WriterDB::Handle db) {
            return db->withConnection([](core::SqliteConnection &c) {
                sqlite3_commit_hook(
                    c.handle(),
                    [](void *) {
                        ++count();
                        return 0;
                    },
                    nullptr);
            });
        }, WriterSession::capture()));
    }
    ~CommitCounter()
    {
        run(WriterDB::instance().useCurrentDatabase([](WriterDB::Handle db) {
            return db->withConnection([](core::SqliteConnection &c) { sqlite3_commit_hook(c.handle(), nullptr, nullptr); });
        }, WriterSession::capture()));
    }
    int commits() const { return count(); }

private:
    static std::atomic<int> &count()
    {
        static std::atomic<int> n{0};
        return n;
    }
};

inline TextEditingValue caretAtEnd(const QString &text)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = int(text.size());
    return value;
}

class DatabaseFixture : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        run(HiveUtil::init());
        account = std::make_shared<SimpleAccountSessionSource>();
        AccountSessionSource::install(account);
        // As start-up does: background failures toast through the dialog layer.
        ChapterReplayRecorder::setToastPresenter([](const QString &message) {
            core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("test toast"));
        });
    }

    // Lets the database thread answer: the writes under test run there, in real time.
    // The limit is generous because the large-queue cases write tens of megabytes, which
    // a sanitizer build on a busy machine takes far longer than 20 s to do.
    static void waitFor(const std::function<bool()> &done)
    {
        ASSERT_TRUE(testenv::waitUntil(done, 90000));
    }

    // Advances virtual time in small steps and counts how often a toast with `text`
    // came up on the way.
    int advanceCountingToasts(qint64 ms, const QString &text)
    {
        int shown = 0;
        for (qint64 spent = 0; spent < ms; spent += 100) {
            advance(100);
            const bool visible = toastText() == text;
            if (visible && !toastVisible) ++shown;
            toastVisible = visible;
        }
        return shown;
    }

    static QString toastText()
    {
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }

    void saveShot(const QString &name)
    {
        QDir().mkpath(QStringLiteral(SORV_SHOTS_DIR));
        window->grab().save(QStringLiteral(SORV_SHOTS_DIR "/") + name);
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    bool toastVisible = false;
};

} // namespace replaytest
