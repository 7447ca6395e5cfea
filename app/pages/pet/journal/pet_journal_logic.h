#pragma once

// The courtyard journal's pages: keepsake memories ("memories"), the memories of one
// story chapter ("stories") and the pet's diary days ("daily"), fetched page by page from
// GET /app/pet/journal. Lives as long as the journal panel. Only the newest load of the
// current listing may change the lists: a section switch, an account switch and
// disposal end a load's currency, and such a load ends silently. A failed load keeps
// the pages already shown and says why in `error` ("请联网后重试", "日记暂未更新").
// When the memories have been seen the logic raises the journal's read cursor through
// the coordinator, once per larger snapshot. UI thread only.
//
//   auto logic = PetJournalLogic::create();
//   co_await logic->load();              // the first page of "memories"
//   co_await logic->select("daily");     // another listing, from its first page

#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "pages/pet/kit/pet_change_source.h"
#include "pages/pet/kit/pet_fetch_services.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRequestGuard;
class CancelToken;
class PetCoordinatorApi;

class PetJournalLogic : public PetChangeSource, public std::enable_shared_from_this<PetJournalLogic> {
public:
    static constexpr const char *kOffline = "请联网后重试";
    static constexpr const char *kNotUpdated = "日记暂未更新";

    // One request's data (benchmarks answer without a service); throws like _request.
    using Fetch = std::function<QCoro::Task<core::Json>(core::Json query, std::shared_ptr<CancelToken> cancel)>;
    // A fetch of none: _request.
    using Services = PetFetchServices<Fetch>;

    static std::shared_ptr<PetJournalLogic> create();
    static std::shared_ptr<PetJournalLogic> create(Services services);
    ~PetJournalLogic();
    Q_DISABLE_COPY(PetJournalLogic)

    // One request to the journal: a first page (empty "cursor") refreshes the home first
    // and fails with "请联网后重试" when that refresh answers false; a status other than
    // 200 fails with "日记暂未更新". Failures are StateErrors; a request that is no longer
    // current (session changed, coordinator not ready, cancelled) fails with another error.
    static QCoro::Task<core::Json> _request(PetCoordinatorApi &coordinator, std::function<qint64()> session,
                                            core::Json query, std::shared_ptr<CancelToken> cancelToken);

    bool valid() const;
    const QString &kind() const { return m_kind; }
    const QString &chapter() const { return m_chapter; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool hasMore() const { return m_hasMore; }
    const QString &error() const { return m_error; }
    const QString &nextCursor() const { return m_nextCursor; }
    qint64 snapshot() const { return m_snapshot; }
    qint64 readCursor() const { return m_readCursor; }
    const std::optional<PetProgressEntity> &progress() const { return m_progress; }
    const QList<PetMemoryEntity> &memories() const { return m_memories; }
    const QList<PetDiaryDayEntity> &days() const { return m_days; }
    bool disposed() const { return m_disposed; }
    bool closed() const { return m_closed; }
    PetCoordinatorApi &coordinator() const { return *m_coordinator; }

    // The first page, or with `more` the next one (only after a page that said hasMore).
    // Never throws.
    QCoro::Task<> load(bool more = false);
    // Switches to "memories", "daily" or "stories" (with a chapter) and loads its first
    // page; the same listing or an unknown kind does nothing.
    QCoro::Task<> select(QString kind, QString chapterCode = QString());
    // The list has been shown: records the observation "diary" and reports the read
    // cursor of the memories.
    void viewed();
    // Closes the logic for good once the session it served has ended.
    void syncSession();
    void dispose();

private:
    explicit PetJournalLogic(Services services);
    void notify() { m_changes.notify(); }
    // Reads the whole reply first, then applies it; throws when it cannot be read
    // (nothing applied then).
    void apply(const core::Json &data, bool more);

    Services m_services;
    PetCoordinatorApi *m_coordinator;
    qint64 m_generation = 0;
    std::unique_ptr<AccountRequestGuard> m_guard;
    std::shared_ptr<CancelToken> m_cancelToken;
    QString m_kind = QStringLiteral("memories");
    QString m_chapter;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_hasMore = false;
    QString m_error;
    QString m_nextCursor;
    qint64 m_snapshot = 0;
    qint64 m_readCursor = 0;
    std::optional<PetProgressEntity> m_progress;
    QList<PetMemoryEntity> m_memories;
    QList<PetDiaryDayEntity> m_days;
    bool m_disposed = false;
    bool m_closed = false;
};

// The journal position of a reply: the integer as sent (a 64-bit value never passes
// through a double); a fractional number gives its integer part; none for anything else.
std::optional<qint64> petJournalInteger(const core::Json &value);
