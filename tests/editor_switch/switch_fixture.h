#pragma once

// The editor page with the writing lock on (a willing kiosk channel), a guest whose
// account layer is ready, and a way for a test to act in the middle of a pane's load:
// `duringLoad`, when set, runs once inside the next chapter load of any pane (where a
// book switch waits between its two reads of the new book).

#include "editor_page/editor_page_fixture.h"
#include "restored_account.h"

#include "willing_kiosk.h"
#include "data/account/account.h"
#include "data/local/writer_db.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "platform/audio_util.h"

#include <sqlite3.h>

#include <QFile>

namespace switchtest {

using namespace editorpage;

// A character layer that highlights nothing; its refresh (part of every chapter load)
// runs the test's hook once when one is set.
class HookedCharacterLayer final : public EditorCharacterHighlighter {
public:
    explicit HookedCharacterLayer(std::function<QCoro::Task<>()> *hook) : m_hook(hook) {}
    QCoro::Task<> refresh(bool) override
    {
        if (!m_hook || !*m_hook) co_return;
        std::function<QCoro::Task<>()> hook = std::move(*m_hook);
        *m_hook = {};
        QCoro::Task<> running = hook();
        co_await std::move(running);
    }
    void reset() override {}
    void dispose() override { m_hook = nullptr; }
    void replaceIdentities(const EditorIdMap &, const EditorIdMap &, const EditorIdMap &, const EditorIdMap &) override {}

private:
    std::function<QCoro::Task<>()> *m_hook;
};

class SwitchTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        kiosk = std::make_shared<testenv::WillingKiosk>();
        core::DesktopKioskModePlatform::setInstance(kiosk);
        AudioUtil::setPlayer([](const QString &) {});
        account = Account::instancePtr();
        account->setTokenStore(std::make_shared<testenv::MemoryTokenStore>());
        run(account->loadCache());
        paneServices = [this] {
            EditorPaneServices services;
            services.characterHighlighterFactory = [this](EditorCharacterHighlighter::Params) {
                return std::make_shared<HookedCharacterLayer>(&duringLoad);
            };
            return services;
        };
    }
    void TearDown() override
    {
        duringLoad = {};
        EditorPageTest::TearDown();
    }

    std::shared_ptr<EditorTopBarLogic> topBar() const { return Get::find<EditorTopBarLogic>(); }

    // The writing lock on, as the author starts it.
    void lock()
    {
        topBar()->startLock(LockAppModel{LockAppType::wordCount, 1000});
        ASSERT_TRUE(pump([&] { return topBar()->canSwitchBook(); }));
    }

    // A statement through a connection of its own to the guest database: another writer
    // than the editor's.
    static void writeFromOutside(const QString &sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(WriterDB::databasePath(0)).constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    QStringList registeredPanes(int upTo = 8) const
    {
        QStringList panes;
        for (int n = 1; n <= upTo; ++n) {
            const QString id = QStringLiteral("pane_%1").arg(n);
            if (Get::isRegistered<EditorBodyTabLogic>(id)) panes << id;
        }
        return panes;
    }

    std::shared_ptr<testenv::WillingKiosk> kiosk;
    std::shared_ptr<Account> account;
    std::function<QCoro::Task<>()> duringLoad;
};

} // namespace switchtest
