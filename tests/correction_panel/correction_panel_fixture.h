#pragma once

// The editor page with its side bar, signed in as user 7 of the fake service with
// points and the correction routes, so the correction panel runs against the real
// session over loopback. Virtual time drives the session's poll; the real event loop
// carries the service's replies.

#include "../editor_bars/editor_bars_fixture.h"

#include "restored_account.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_correction.h"
#include "fake_service/fake_service.h"

#include "data/correction/correction_session.h"
#include "data/http/http_settings.h"
#include "pages/book/correction/correction_insertion_marker.h"
#include "pages/book/correction/correction_tier_selector.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/correction/text_smart_correction_widget.h"

namespace correctionpanel {

using namespace editorbars;

constexpr qint64 kUser = 7;

class CorrectionPanelTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        EditorBarsTest::SetUp();
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        correction = std::make_unique<fake::CorrectionService>(*service, *accounts);
        correction->now = [this] { return vt->nowMs(); };
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kUser}, {"nick", "青山"}});
        accounts->setGold(kUser, 12345);
    }
    void TearDown() override
    {
        EditorBarsTest::TearDown();
        account.reset();
        correction.reset();
        accounts.reset();
        service.reset();
    }

    // Signed in, the editor reads the account's own database: the book is seeded there.
    void signIn()
    {
        account = testenv::restoreAccount(kUser, accounts->issueToken(kUser));
        pump();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"));
        const QStringList titles = {QStringLiteral("第一章 雨夜客栈"), QStringLiteral("第二章 青色玉佩"),
                                    QStringLiteral("第三章 故人来信")};
        for (int i = 0; i < titles.size(); ++i) {
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"), titles[i],
                                            longChapterText(i == 0 ? 120 : 20), -1, i);
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
    }

    std::shared_ptr<TextSmartCorrectionLogic> logic() const { return Get::find<TextSmartCorrectionLogic>(); }
    CorrectionSession &session() const { return logic()->session(); }
    TextSmartCorrectionWidget *panel() const { return pageWidget<TextSmartCorrectionWidget>(); }

    // Waits, the real loop turning, until `done` holds.
    bool until(const std::function<bool()> &done) { return pump(done, 10000); }

    // Opens the editor signed in and the panel with the catalogue and balance loaded.
    void openPanel()
    {
        signIn();
        openEditor();
        logic()->switchTextSmartCorrectionPanel();
        ASSERT_TRUE(until([&] {
            return panel() && !session().tiers().isEmpty() && !session().loadingCatalog() && !session().loadingBalance();
        }));
    }

    // Runs a free check of the chapter to a result with `edits` (maps of the service).
    void checkWith(nlohmann::ordered_json edits)
    {
        // Free: the quote costs nothing, so no confirmation is asked.
        correction->setTiers(nlohmann::ordered_json::array(
            {fake::CorrectionService::tier(QStringLiteral("basic"), QStringLiteral("基础档"), 3, 1'000'000, 1'000'000)}));
        core::spawnDetached(session().refreshCatalog(), QStringLiteral("test"));
        ASSERT_TRUE(until([&] { return !session().loadingCatalog() && session().canStart(); }));
        const int tasks = correction->taskCount();
        logic()->onClickCheckBtn();
        ASSERT_TRUE(until([&] { return correction->taskCount() > tasks && session().isPolling(); }));
        correction->succeed(correction->lastTaskId(), std::move(edits));
        pollUntilResult();
    }

    // Lets the session's poll fall due until its result has come.
    void pollUntilResult()
    {
        for (int i = 0; i < 5 && !session().resultValid(); ++i) {
            vt->advance(CorrectionSession::kPollIntervalMs);
            pump([&] { return session().resultValid(); }, 3000);
        }
        ASSERT_TRUE(session().resultValid()) << session().message().toStdString() << " / " << session().statusText().toStdString()
                                             << " / " << (session().task() ? session().task()->status.toStdString() : "no task")
                                             << " polling " << session().isPolling() << " refreshing " << session().refreshing()
                                             << " queries " << correction->countOf(fake::CorrectionService::Call::task)
                                             << " visible " << session().visible();
    }

    static nlohmann::ordered_json edit(const QString &id, int start, int end, const QString &original,
                                       const QString &replacement)
    {
        return {{"id", id.toStdString()},
                {"start", start},
                {"end", end},
                {"original", original.toStdString()},
                {"replacement", replacement.toStdString()},
                {"type", "typo"}};
    }

    QList<RichTextAnnotation> correctionMarks() const
    {
        return tab()->bodyController().layerAnnotations(RichTextEditingController::Correction);
    }

    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::CorrectionService> correction;
    std::shared_ptr<Account> account;
};

} // namespace correctionpanel
