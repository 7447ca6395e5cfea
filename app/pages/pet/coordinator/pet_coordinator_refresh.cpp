// The refresh of the pet's home, the acceptance of every reply that carries a home
// snapshot, the social settings and the read cursors.

#include "pages/pet/coordinator/pet_coordinator.h"

#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/account_request.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/local/writer_session.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_coordinator.h"
#include "data/pet/pet_writing_transport.h"
#include "entity/http/response_entity.h"
#include "pages/pet/coordinator/pet_home_merge.h"
#include "pages/pet/coordinator/pet_observation_queue.h"
#include "pages/pet/coordinator/pet_social_read_queue.h"
#include "core/worker_task.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/state_error.h"

// The home, settings, cursor and observation requests pass through here and so share the
// coordinator's cancel token. The status is not looked at: a refusal comes back as an ordinary
// reply, and the caller has to run `requireSuccess` on it.
QCoro::Task<ResponseEntity> PetCoordinator::send(API api, core::Json body, core::Json query)
{
    QCoro::Task<ResponseEntity> sending =
        accountRequest(std::move(api), {.data = std::move(body), .query = std::move(query), .cancelToken = m_cancelToken});
    co_return co_await sending;
}

// Only status 200 passes. The home, settings and cursor paths call this after their session check,
// so a refusal that arrives for an ended session raises nothing.
void PetCoordinator::requireSuccess(const ResponseEntity &reply)
{
    if (reply.status == 200) return;
    throw StateError(reply.message.isEmpty() ? QString::fromUtf8(kServiceUnavailable) : reply.message);
}

QString PetCoordinator::errorText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type inside an exception_ptr is found. Only a StateError carries
        // text meant for the author; anything else becomes the general message.
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
    }
    return QString::fromUtf8(kNotUpdated);
}

// One refresh runs at a time: a call made meanwhile joins it and gets the same result. The work is
// detached, so it goes on even if the first caller drops its task. Failures come back as false,
// with the text left in `m_error` by `runRefresh`.
QCoro::Task<bool> PetCoordinator::refresh()
{
    if (!ready()) co_return false;
    core::Completer<bool> running;
    if (m_refreshInFlight) {
        running = *m_refreshInFlight;
    } else {
        // Joining a running refresh is allowed during an action, starting one is not: its home
        // request could overlap the action's write.
        if (m_acting) co_return false;
        const quint64 serial = ++m_refreshSerial;
        // The slot is filled before `runRefresh` is called, because a QCoro task starts at once
        // and that one notifies listeners before its first wait. A listener that calls `refresh`
        // from there must find the slot and join.
        m_refreshInFlight = running;
        auto driving = [](QCoro::Task<bool> work, core::Completer<bool> done, quint64 serial) -> QCoro::Task<> {
            bool result = false;
            try {
                result = co_await std::move(work);
            } catch (...) {
            }
            PetCoordinator &self = PetCoordinator::instance();
            // Cleared before the completion below, so a waiter that refreshes again starts a new
            // run rather than joining the finished one. The serial guards a newer run: if run 3
            // ends while the serial is already 4, the slot belongs to run 4 and stays.
            if (self.m_refreshSerial == serial) self.m_refreshInFlight.reset();
            done.complete(result);
        };
        core::spawnDetached(driving(runRefresh(), running, serial), QStringLiteral("PetCoordinator.refresh"));
    }
    co_return co_await running;
}

// Saves what is still being typed, synchronizes it, then reads the notice and the count of waiting
// words. False means that the session changed during a wait, which shows no error; a failure is
// thrown and marks the home stale in `runRefresh`.
QCoro::Task<bool> PetCoordinator::syncWriting(Check check, qint64 userId)
{
    QCoro::Task<> flushing = PendingSaveUtil::flushAll();
    co_await flushing;
    if (!check()) co_return false;
    QCoro::Task<bool> synchronizing = PetWritingCoordinator::instance().synchronizeAfterSave();
    const bool synchronized = co_await synchronizing;
    if (!check()) co_return false;
    PetCoordinator &self = instance();
    self.m_writingNotice = HiveUtil().preferenceString(PetWritingTransport::noticeKey(userId));
    QCoro::Task<qint64> counting = TBPetOutbox(WriterSession::capture()).pendingWords(userId);
    const qint64 words = co_await counting;
    if (!check()) co_return false;
    self.m_pendingWords = words;
    // Thrown only after the notice and the word count are taken over, so both are current even
    // though the refresh fails here.
    if (!synchronized) throw StateError(QString::fromUtf8(kWritingUnconfirmed));
    co_return true;
}

QCoro::Task<bool> PetCoordinator::runRefresh()
{
    const Check check = sessionCheck();
    const qint64 userId = *m_userId;
    // User and generation are taken before the first wait; the end of the refresh compares them to
    // see whether the session it started in still owns the flags.
    const qint64 generation = m_generation;
    m_loading = true;
    m_error.clear();
    notify();
    bool result = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> steps = refreshSteps(check, userId);
        result = co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }
    PetCoordinator &self = instance();
    // A failure that arrives when the session check no longer holds leaves `m_stale` and `m_error`
    // alone; the caller just gets false.
    if (failure && check()) {
        self.m_stale = true;
        self.m_error = errorText(failure);
        LogUtil::e(QStringLiteral("宠物刷新失败: ") + core::describeException(failure), QStringLiteral("PetCoordinator.refresh"),
                   false);
    }
    // `loading` belongs to this session: it ends with the refresh even when the check
    // failed for a moment (a readiness dip inside the session, a retried guest merge).
    if (self.ownsSession(userId, generation)) {
        self.m_loading = false;
        self.scheduleBoardingRefresh();
        self.notify();
        // Reached after failed refreshes as well, so queued read cursors do not depend on the home
        // having been read.
        self.flushReadQueues();
        if (check()) {
            self.observe(QStringLiteral("mode"));
            // `record` returns early for a mode already noted, without flushing. This flush gives
            // events left over from a failed send another try after each refresh.
            if (self.m_observations)
                core::spawnDetached(self.m_observations->flush(), QStringLiteral("PetCoordinator.observations"));
        }
    }
    co_return result;
}

// The order matters: first the writing, then an action still unresolved, then the home. A home
// read earlier could lack the effect of either. The feedback of the resolved action is not used
// here, since the home read next shows its result.
QCoro::Task<bool> PetCoordinator::refreshSteps(Check check, qint64 userId)
{
    QCoro::Task<bool> writing = syncWriting(check, userId);
    const bool writingHeld = co_await writing;
    if (!writingHeld) co_return false;
    QCoro::Task<std::optional<PetActionFeedbackEntity>> resolving = instance().resolvePending(check);
    co_await resolving;
    if (!check()) co_return false;
    PetCoordinator &self = instance();
    // The query and the catalogue flag are kept as sent, so that the test after the reply can
    // compare them with the state of that moment.
    const core::Json query = self.m_presence.query(self.m_foreground);
    const bool catalogRead = self.m_catalogVisible;
    QCoro::Task<bool> reading = readHome(check, catalogRead, query);
    const bool read = co_await reading;
    if (!read || !check()) co_return false;
    // Confirmed by the service: whatever an action's snapshot left behind is caught up.
    instance().m_stale = false;
    instance().m_error.clear();
    instance().m_snapshotBehind = false;
    // The courtyard opened, or a catalogue panel did, while the request was out.
    const bool courtyardNow = instance().m_presence.needsFollowUp(query, instance().m_foreground);
    // If the first request went out without "courtyard" and a scene appeared before the reply, a
    // second read carries the flag. There is one follow-up at most; a change during it waits for a
    // later refresh. Should it throw, `runRefresh` sets the stale flag again.
    if (courtyardNow || (instance().m_catalogVisible && !catalogRead)) {
        const core::Json query2 = instance().m_presence.query(instance().m_foreground);
        QCoro::Task<bool> following = readHome(check, instance().m_catalogVisible, query2);
        const bool readAgain = co_await following;
        if (!readAgain) co_return false;
    }
    co_return true;
}

QCoro::Task<bool> PetCoordinator::readHome(Check check, bool catalog, core::Json query)
{
    // Taken before the request leaves, so `_accept` can tell whether the account changed while the
    // reply was on its way.
    const qint64 revision = Account::instance().userRevision();
    QCoro::Task<ResponseEntity> asking = instance().send(catalog ? API::petCatalog() : API::petHome(), core::Json(), query);
    const ResponseEntity reply = co_await asking;
    if (!check()) co_return false;
    requireSuccess(reply);
    // Not a StateError, so the author sees the general message while this detail goes to the log.
    if (!reply.data.is_object()) throw std::runtime_error("pet home reply is not an object");
    QCoro::Task<> accepting = instance()._accept(reply.data, revision, check);
    co_await accepting;
    co_return true;
}

QCoro::Task<> PetCoordinator::cacheHome(qint64 userId, PetHomeEntity home)
{
    // The cache's text of a catalogue-size home takes milliseconds to write out: a worker
    // makes it. Only the newest home held is stored; a text that comes back after a newer
    // one was taken is dropped, as that one is on its way.
    const quint64 serial = ++instance().m_homeCacheSerial;
    // The worker writes into this variable of the coroutine frame, which stays in place while the
    // coroutine waits for it.
    std::string text;
    QCoro::Task<> writing = core::runInWorker([&text, home = std::move(home)] { text = home.toJson().dump(); },
                                              "pet-home-cache");
    co_await writing;
    // With homes 7 and 8 taken shortly after each other, the text of 7 finds the serial at 8 and
    // is not stored.
    if (serial != instance().m_homeCacheSerial) co_return;
    QCoro::Task<> saving = HiveUtil().setString(homeKey(userId), QString::fromStdString(text));
    co_await saving;
}

// Every home snapshot in this file is taken over here: merged, compared by version, adjusted for
// read cursor and gold, held, cached, then announced. `revision` must date from before the
// request. The home in memory changes before the first wait, but listeners hear of it only after
// the cache write, so a failing write reaches the caller without a notification from here.
QCoro::Task<> PetCoordinator::_accept(core::Json reply, qint64 revision, Check check)
{
    if (!check()) co_return;
    PetCoordinator &self = instance();
    const qint64 userId = *self.m_userId;
    // An unreadable reply raises here, before anything held changes.
    PetHomeEntity home = mergePetHome(reply, self.m_home);
    // Only a strictly lower version is old: with 12 held, a reply at 11 keeps the pet's state,
    // while another 12 replaces it.
    if (self.m_home && home.stateVersion < self.m_home->stateVersion) {
        // Older than what is shown: the pet's state stays. The catalogue it carries is the
        // service's offer, not the pet's state, so it is taken over, or a catalogue panel
        // would wait for it for as long as the service's state stays behind the cache.
        if (!reply.contains("outfits")) co_return;
        PetHomeEntity kept = *self.m_home;
        // Copied from the merged home, so a list the reply left out keeps what was already held.
        kept.goods = home.goods;
        kept.outfits = home.outfits;
        kept.nests = home.nests;
        kept.boardingPlans = home.boardingPlans;
        kept.keepsakeRewards = home.keepsakeRewards;
        kept.storyChapters = home.storyChapters;
        self.m_home = kept;
        self.m_catalogLoaded = true;
        QCoro::Task<> keeping = cacheHome(userId, std::move(kept));
        co_await keeping;
        if (!check()) co_return;
        instance().notify();
        co_return;
    }
    // The cursor only rises. With 40 held and a reply saying 35, 40 stays; if the latest entry is
    // 40 the unread count becomes 0, if it is 42 the service's count is kept.
    self.m_readId = std::max(self.m_readId, home.progress.readId);
    home.progress.readId = self.m_readId;
    if (self.m_readId >= home.progress.latestId) home.progress.unreadCount = 0;
    const Account &account = Account::instance();
    if (account.userRevision() != revision && account.user() && account.user()->gold)
        home.gold = *account.user()->gold; // points changed meanwhile: the account's are newer
    self.m_home = home;
    if (reply.contains("outfits")) self.m_catalogLoaded = true;
    // Copied now because `home` is moved into the cache task on the next line.
    const auto gold = home.gold;
    QCoro::Task<> caching = cacheHome(userId, std::move(home));
    co_await caching;
    if (!check()) co_return;
    const std::optional<UserEntity> &user = Account::instance().user();
    // If the account's own gold was taken above, both sides are equal unless it changed during the
    // cache write, and no update is made. The update passes on the revision from before the
    // request.
    if (user && user->gold != gold) {
        QCoro::Task<> updating = Account::instance().updateLocalGold(gold, revision);
        co_await updating;
    }
    if (!check()) co_return;
    instance().scheduleBoardingRefresh();
    instance().notify();
}

QCoro::Task<> PetCoordinator::updateSocialSettings(PetSocialSettings settings)
{
    if (!ready() || m_acting || hasPendingAction()) throw StateError(QStringLiteral("请稍后再试"));
    // Set before any wait, so no new refresh starts and a second call is refused until this one
    // ends.
    m_acting = true;
    notify();
    const Check check = sessionCheck();
    const qint64 userId = *m_userId;
    const qint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        // A refresh already under way ends first, so its snapshot is not taken over during or
        // after this write. The completer is copied because the refresh clears the slot before
        // completing it.
        if (const std::optional<core::Completer<bool>> running = m_refreshInFlight) co_await *running;
        if (check()) {
            const qint64 revision = Account::instance().userRevision();
            const core::Json body{{"allowVisits", settings.allowVisits}, {"allowFeed", settings.allowFeed},
                                  {"allowGifts", settings.allowGifts}, {"noticeEnabled", settings.noticeEnabled}};
            QCoro::Task<ResponseEntity> saving = instance().send(API::petSocialSettings(), body, core::Json());
            const ResponseEntity reply = co_await saving;
            if (check()) {
                requireSuccess(reply);
                if (!reply.data.is_object()) throw StateError(QString::fromUtf8(kNotUpdated));
                QCoro::Task<> accepting = instance()._accept(reply.data, revision, check);
                co_await accepting;
            }
        }
    } catch (...) {
        // Held back until the flag is cleared below, then thrown on to the caller.
        failure = std::current_exception();
    }
    PetCoordinator &self = instance();
    // Tests ownership rather than `check()`: a short loss of readiness would otherwise leave
    // `m_acting` set for the rest of the session.
    if (self.ownsSession(userId, generation)) {
        self.m_acting = false;
        self.notify();
        self.flushReadQueues();
    }
    if (failure) std::rethrow_exception(failure);
}

// Without a ready session the cursor is dropped quietly. Completion means that the queue took it,
// not that the service has it.
QCoro::Task<> PetCoordinator::markJournalRead(qint64 cursor)
{
    if (!ready()) co_return;
    QCoro::Task<> adding = journalReads().add(cursor);
    co_await adding;
}

QCoro::Task<> PetCoordinator::markSocialRead(qint64 cursor)
{
    if (!ready()) co_return;
    QCoro::Task<> adding = socialReads().add(cursor);
    co_await adding;
}

QCoro::Task<bool> PetCoordinator::sendJournalRead(qint64 cursor)
{
    const Check check = sessionCheck();
    QCoro::Task<ResponseEntity> sending = send(API::petJournalRead(), core::Json{{"cursor", cursor}}, core::Json());
    const ResponseEntity reply = co_await sending;
    if (!check()) co_return false;
    requireSuccess(reply);
    PetCoordinator &self = instance();
    // A reply without a numeric "readId" counts as 0, which the maximum below ignores: 40 stays
    // 40.
    qint64 readId = 0;
    if (reply.data.is_object() && reply.data.contains("readId") && reply.data["readId"].is_number())
        readId = reply.data["readId"].get<qint64>();
    self.m_readId = std::max(self.m_readId, readId);
    if (self.m_home) {
        // Only the home in memory changes; the cache gets the new cursor with the next accepted
        // home.
        self.m_home->progress.readId = self.m_readId;
        if (self.m_readId >= self.m_home->progress.latestId) self.m_home->progress.unreadCount = 0;
    }
    self.notify();
    co_return true;
}

// Unlike the journal's, this reply is a whole home and goes through `_accept`, so an older version
// cannot replace the state shown.
QCoro::Task<bool> PetCoordinator::sendSocialRead(qint64 cursor)
{
    const Check check = sessionCheck();
    const qint64 revision = Account::instance().userRevision();
    QCoro::Task<ResponseEntity> sending = send(API::petSocialRead(), core::Json{{"cursor", cursor}}, core::Json());
    const ResponseEntity reply = co_await sending;
    if (!check()) co_return false;
    requireSuccess(reply);
    if (!reply.data.is_object()) throw StateError(QString::fromUtf8(kNotUpdated));
    QCoro::Task<> accepting = instance()._accept(reply.data, revision, check);
    co_await accepting;
    // Asked again because `_accept` returns quietly when the session ends during its waits.
    co_return check();
}

void PetCoordinator::startObservations(qint64 userId, qint64 generation)
{
    // One storage per user outlives the queue built below, so a later session of the same user
    // lines up behind writes still running.
    if (!m_observationStores.contains(userId)) {
        const QString key = observationsKey(userId);
        m_observationStores.insert(userId, std::make_shared<PetObservationStorage>(
                                               [key](QString text) { return HiveUtil().setString(key, text); }));
    }
    const std::shared_ptr<PetObservationStorage> store = m_observationStores.value(userId);
    // The snapshot in memory comes before the stored text, which may lag behind while a write is
    // under way.
    std::optional<core::Json> snapshot = store->latest();
    if (!snapshot) {
        const QString stored = HiveUtil().preferenceString(observationsKey(userId));
        if (!stored.isEmpty()) {
            // Parsing without exceptions yields a value that is no object for broken text, so the
            // queue then starts empty.
            const core::Json json = core::Json::parse(stored.toStdString(), nullptr, false);
            if (json.is_object()) snapshot = json;
            else LogUtil::w(QStringLiteral("宠物访问记录缓存无法读取，已忽略"));
        }
    }
    const Check current = [userId, generation] {
        const PetCoordinator &self = PetCoordinator::instance();
        return self.ready() && self.m_userId == userId && self.m_generation == generation;
    };
    PetObservationQueue::Parts parts;
    parts.sessionCheck = current;
    // Captures nothing: a capture would belong to the lambda object and not to the coroutine
    // frame, and could be gone after the wait.
    parts.send = [](core::Json events) -> QCoro::Task<core::Json> {
        PetCoordinator &self = PetCoordinator::instance();
        const core::Json body{{"deviceId", self._device().toStdString()}, {"events", std::move(events)}};
        QCoro::Task<ResponseEntity> sending = self.send(API::petObservations(), body, core::Json());
        const ResponseEntity reply = co_await sending;
        requireSuccess(reply);
        co_return reply.data;
    };
    // `current()` is evaluated when the save is asked for; it decides whether this snapshot
    // becomes the storage's newest.
    parts.save = [store, current](core::Json snapshot) { return store->save(std::move(snapshot), current()); };
    m_observations = std::make_unique<PetObservationQueue>(std::move(parts), snapshot);
}

void PetCoordinator::observe(const QString &kind)
{
    try {
        if (!ready() || !m_foreground || !m_home || !m_observations) return;
        const PetClock &clock = _clock();
        if (!clock.valid()) return;
        PetObservationQueue::Observation o;
        o.kind = kind;
        o.mode = m_mode;
        o.anchorId = clock.anchorId();
        o.offset = clock.offset();
        o.now = clock.now();
        o.hatched = m_home->pet.hatchedAt > 0;
        // With a threshold of 1000 words, an unhatched pet is eligible at 1000 but not at 999; a
        // hatched one never is.
        o.eligible = !o.hatched && m_home->hatchWords >= m_home->rules.hatchWords;
        // A death is reported only from a confirmed home with no words waiting; otherwise 0. The
        // value is part of the queue's key, so the same sighting is recorded again once the time
        // is known.
        o.deathAt = m_home->status == QLatin1String("dead") && !m_stale && m_pendingWords == 0 ? m_home->pet.diedAt : 0;
        m_observations->record(o);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("宠物访问记录稍后同步: ") + QString::fromUtf8(e.what()));
    }
}
