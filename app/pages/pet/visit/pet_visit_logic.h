#pragma once

// One visit to a friend's courtyard: loads the friend's visit snapshot, records the day's
// visit once the scene is shown and idle, offers the four social actions (a snack, a game
// together, a gift from the own backpack, an encouragement for a pet that is gone) and
// answers each with a short reaction. The snapshot stays fresh across the server's
// midnight (UTC+8) and, while the friend's pet boards, once a minute while shown.
//
// Every wait notes the account session: once it ends the logic ends for good, closes
// its own prompt or gift panel and sends nothing more. Actions run through the pet
// coordinator, one at a time for the whole pet. UI thread only.

#include "core/clock.h"
#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_social_records.h"
#include "pages/pet/kit/pet_change_source.h"
#include "pages/pet/visit/pet_visit_quotes.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRequestGuard;
class CancelToken;
class PetCoordinatorApi;
struct PetHomeEntity;

class PetVisitLogic : public PetChangeSource, public std::enable_shared_from_this<PetVisitLogic> {
public:
    static constexpr const char *kTagPrefix = "pet.scene.visit.confirm.";
    static constexpr const char *kStale = "小院暂未更新";
    static constexpr const char *kUnreachable = "小院暂未连上";
    static constexpr qint64 kReactionMs = 4000;
    static constexpr qint64 kBoardingPollMs = 60000;

    // The friend's snapshot; throws StateError with the service's message on a refusal.
    using Fetch = std::function<QCoro::Task<PetVisitEntity>(qint64 userId, std::shared_ptr<CancelToken> cancel)>;
    // The paid snack's prompt; true only when the author confirmed.
    using Confirm = std::function<QCoro::Task<bool>(PetFeedQuote quote, QString tag)>;
    // The gift panel; the quote the author confirmed, none when closed.
    using GiftPanel = std::function<QCoro::Task<std::optional<PetGiftQuote>>(PetVisitEntity visit,
                                                                              QList<PetItemEntity> items, QString tag)>;
    using Timer = std::function<core::TimerHandle(qint64 ms, std::function<void()> fn)>;

    // What the logic uses of its surroundings; tests replace any of them.
    struct Services {
        PetCoordinatorApi *coordinator = nullptr;     // none: the process's coordinator
        std::function<qint64()> sessionGeneration;   // none: the account's
        Fetch fetch;                                 // none: fetchVisit
        Confirm confirm;                             // none: nothing is confirmed
        GiftPanel gift;                              // none: no gift is chosen
        std::function<void(const QString &tag)> dismiss; // none: nothing
        std::function<void(const QString &text)> toast;  // none: the application's toast
        Timer timer;                                 // none: the process scheduler's one-shot
        std::function<void(std::function<void()>)> post; // none: the process scheduler's post
    };

    static std::shared_ptr<PetVisitLogic> create(qint64 targetUserId);
    static std::shared_ptr<PetVisitLogic> create(qint64 targetUserId, Services services);
    ~PetVisitLogic();
    PetVisitLogic(const PetVisitLogic &) = delete;
    PetVisitLogic &operator=(const PetVisitLogic &) = delete;

    // GET /app/pet/social/visit/<userId>.
    static QCoro::Task<PetVisitEntity> fetchVisit(qint64 userId, std::shared_ptr<CancelToken> cancel);

    // ---- guards ----
    bool valid() const;
    bool active() const;
    bool canAct() const;
    bool canFeed() const;
    bool canPlay() const;
    bool canGift() const;
    bool canEncourage() const;

    // ---- operations ----
    QCoro::Task<> load(bool recordVisit = false);
    QCoro::Task<> refresh();
    void refreshIfNeeded();
    void setActivity(std::optional<bool> foreground, std::optional<bool> visible);
    // Set by the dialog host: whether any panel of the courtyard covers the visit.
    void setCovered(bool covered);
    QCoro::Task<> feed();
    QCoro::Task<> play();
    QCoro::Task<> gift();
    QCoro::Task<> encourage();
    void finish(int reaction);
    void dispose();

    // ---- state ----
    qint64 targetUserId() const { return m_targetUserId; }
    qint64 generation() const { return m_generation; }
    const QString &confirmTag() const { return m_confirmTag; }
    const std::optional<PetVisitEntity> &visit() const { return m_visit; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool refreshing() const { return m_refreshing; }
    // Its own prompt or gift panel is open, or the host said a panel covers the visit.
    bool covered() const { return m_ownCover || m_hostCover; }
    bool ended() const { return m_ended; }
    bool disposed() const { return m_disposed; }
    bool dayRefreshDue() const { return m_dayDue; }
    bool boardingRefreshDue() const { return m_boardingDue; }
    bool visitPending() const { return m_visitPending; }
    bool boardingPollRunning() const { return m_boardingTimer.isActive(); }
    // Why the last load failed; the snapshot before it, when there was one, stays.
    const QString &error() const { return m_error; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &animation() const { return m_animation; }
    bool duo() const { return m_duo; }
    int reaction() const { return m_reaction; }
    PetCoordinatorApi &coordinator() const { return *m_coordinator; }
    const std::optional<PetHomeEntity> &home() const;
    // The own pet boards / the friend's pet boards.
    bool ownBoarding() const;
    bool friendBoarding() const { return m_visit && m_visit->friendEntity.boarding; }

private:
    PetVisitLogic(qint64 targetUserId, Services services);
    void attach();
    void changed();
    void notify();
    void end();
    QCoro::Task<> run(QString action, core::Json args = core::Json::object(), bool quiet = false);
    void react(const QString &message, std::optional<QString> animation, bool duo = false);
    void clear();
    void scheduleVisit();
    void scheduleDayRefresh(qint64 serverTime);
    void scheduleBoardingRefresh();
    // While the feed or gift prompt is open the visit is busy, the own pet covered and the
    // reactions cleared; closing it lets the refreshes that waited run.
    void openPromptCover();
    void closePromptCover();
    bool eitherNeedsCare() const;
    void toast(const QString &text) const;

    const qint64 m_targetUserId;
    Services m_services;
    PetCoordinatorApi *m_coordinator;
    qint64 m_generation = 0;
    std::unique_ptr<AccountRequestGuard> m_guard;
    QString m_confirmTag;
    std::shared_ptr<CancelToken> m_cancel;

    std::optional<PetVisitEntity> m_visit;
    bool m_loading = false;
    bool m_busy = false;
    bool m_foreground = true;
    bool m_visible = true;
    bool m_ownCover = false;  // the paid-snack prompt or the gift panel
    bool m_hostCover = false; // any panel of the courtyard session (the dialog host)
    bool m_visitPending = false;
    bool m_ended = false;
    bool m_dayDue = false;
    bool m_boardingDue = false;
    bool m_ownBoarding = false;
    bool m_refreshing = false;
    bool m_disposed = false;
    QString m_error;
    std::optional<QString> m_message;
    std::optional<QString> m_animation;
    bool m_duo = false;
    int m_reaction = 0;
    core::TimerHandle m_messageTimer;
    core::TimerHandle m_animationTimer;
    core::TimerHandle m_dayTimer;
    core::TimerHandle m_boardingTimer;

    PetChangeNotifier::Subscription m_coordinatorSubscription;
};
