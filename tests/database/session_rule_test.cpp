// Every mapper, transaction, trash operation and account request carries the account
// session it belongs to: none of them can be made without naming one, and the few
// places that name "no session" on purpose are listed here.

#include "data/http/http.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/mapper/tb_feature_sync_state.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

template<typename... T>
constexpr bool noneDefaultConstructible = (!std::is_default_constructible_v<T> && ...);

// The session-carrying types: none of them has a default.
static_assert(noneDefaultConstructible<WriterSession, WriterTransaction, TBTransactionOptions, HttpRequest>);
static_assert(noneDefaultConstructible<TBBase, TBBook, TBGroup, TBVolume, TBChapter, TBChapterConflict,
                                       TBChapterHistory, TBChapterReplay, TBStatistic, TBCodeWordPlan, TBSync,
                                       TBFeatureSyncState, TBMemoNote, TBMemoGroup, TBMemoAsset, TBBookCharacter,
                                       TBBookCharacterGroup, TBBookCharacterRelation, TBBookCharacterMention,
                                       TBCharacterScanMeta, TBBookForeshadow, TBBookMindMap, TBPetOutbox>);
// ...and each mapper is made from a session or from a transaction.
static_assert(std::is_constructible_v<TBBook, WriterSession> && std::is_constructible_v<TBBook, WriterTransaction>);
static_assert(std::is_constructible_v<TBChapterConflict, WriterSession>
              && std::is_constructible_v<TBChapterConflict, WriterTransaction>);

// The application files that may name WriterSession::unscoped(), each for a reason.
// Work of an account (its books, trash, sync, requests with the token) captures the
// session instead; a new entry here needs the same kind of reason.
const QStringList kUnscopedAllowed = {
    // The definition and the root that every captured scope nests in.
    QStringLiteral("data/local/writer_session.h"),
    QStringLiteral("data/local/writer_db.h"),
    // The retention period is asked of the service without the token: no account.
    QStringLiteral("data/trash_retention_policy.cpp"),
    // Error reports made while nobody was signed in go without any token: no account.
    QStringLiteral("data/analytics/client_error_log_util.cpp"),
};

} // namespace

TEST(SessionRule, OnlyListedApplicationFilesNameTheUnscopedSession)
{
    const QString root = QStringLiteral(SORV_SOURCE_DIR "/app/");
    static const QRegularExpression unscoped(QStringLiteral(R"(\bWriterSession::unscoped\s*\()"));
    QStringList offenders;
    int scanned = 0;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        const QString text = QString::fromUtf8(f.readAll());
        const QString relative = path.mid(root.size());
        if (unscoped.match(text).hasMatch() && !kUnscopedAllowed.contains(relative)) offenders << relative;
    }
    EXPECT_GT(scanned, 100) << "the application sources were not found";
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QStringLiteral(", ")).toStdString();
}

TEST(SessionRule, AnUnscopedHandleIsAlwaysCurrentAndACapturedOneIsScoped)
{
    EXPECT_FALSE(WriterSession::unscoped().isScoped());
    EXPECT_TRUE(WriterSession::unscoped().isCurrent());
    EXPECT_NO_THROW(WriterSession::unscoped().check());
    const WriterSession captured = WriterSession::capture();
    EXPECT_TRUE(captured.isScoped());
    EXPECT_TRUE(captured.isCurrent());
}
