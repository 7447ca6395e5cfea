/*
 * Lets a test play the coordinator's part: it sets public fields that the getters hand straight
 * back, while the overridden actions log their arguments for the test to read afterwards. Writing
 * a field tells nobody, so a test that changes state under a live listener calls notify itself.
 * Settings, actions, overlay changes and notice dismissals notify on their own, whereas refreshes
 * and read marks only record. The gate holds back act alone.
 */
#pragma once

// A scripted pet coordinator for the scene's controllers: its flags and home are plain
// fields, `notify` tells the listeners, and each action is recorded and answered by
// `answer` (feedback, none, or a thrown error), at once or when the test completes
// `gate`.

#include "core/async.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "utils/state_error.h"

#include <QList>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <QStringList>

class FakePetCoordinator final : public PetCoordinatorApi {
public:
    bool isReady = true;
    std::optional<PetHomeEntity> homeValue;
    bool isLoading = false;
    bool isActing = false;
    bool isStale = false;
    QString errorText;
    bool pendingAction = false;
    QString clock;

    // Social settings saved (the home's social summary follows unless `settingsError`).
    QList<PetSocialSettings> savedSettings;
    std::optional<QString> settingsError;
    QCoro::Task<> updateSocialSettings(PetSocialSettings settings) override
    {
        savedSettings.append(settings);
        // The attempt is already logged, so a rejected save still appears in savedSettings, but
        // the home stays as it was and no listener runs.
        if (settingsError) throw StateError(*settingsError);
        // With no home set, the save still succeeds and notifies.
        if (homeValue) {
            homeValue->social.allowVisits = settings.allowVisits;
            homeValue->social.allowFeed = settings.allowFeed;
            homeValue->social.allowGifts = settings.allowGifts;
            homeValue->social.noticeEnabled = settings.noticeEnabled;
        }
        notify();
        co_return;
    }
    QList<qint64> socialCursors;
    QList<qint64> journalCursors;
    QCoro::Task<> markSocialRead(qint64 cursor) override
    {
        // Cursors are kept in call order, repeats included, and the home's own state is left
        // untouched.
        socialCursors.append(cursor);
        co_return;
    }
    QCoro::Task<> markJournalRead(qint64 cursor) override
    {
        journalCursors.append(cursor);
        co_return;
    }

    QList<QPair<QString, core::Json>> sent;
    int refreshes = 0;
    // What an action answers; by default feedback naming the action.
    std::function<std::optional<PetActionFeedbackEntity>(const QString &action)> answer;
    // When set, actions wait for it.
    std::optional<core::Completer<void>> gate;

    bool ready() const override { return isReady; }
    const std::optional<PetHomeEntity> &home() const override { return homeValue; }
    bool loading() const override { return isLoading; }
    bool acting() const override { return isActing; }
    bool stale() const override { return isStale; }
    QString error() const override { return errorText; }
    bool hasPendingAction() const override { return pendingAction; }
    QString clockNotice() const override { return clock; }

    bool refreshResult = true;
    QCoro::Task<bool> refresh() override
    {
        // Counts the call and returns the scripted result; homeValue and the loading flag do not
        // move.
        ++refreshes;
        co_return refreshResult;
    }
    QCoro::Task<std::optional<PetActionFeedbackEntity>> act(QString action, core::Json payload) override
    {
        sent.append({action, payload});
        // Listeners hear of the busy state before the gate is awaited, so a test can inspect it
        // while the action hangs.
        isActing = true;
        notify();
        if (gate) {
            // The local copy keeps this action on the completer it started with, even if the test
            // clears or replaces gate meanwhile.
            const core::Completer<void> waiting = *gate;
            co_await waiting;
        }
        // Cleared before answer runs, so an answer that throws does not leave the coordinator
        // acting.
        isActing = false;
        notify();
        if (answer) co_return answer(action);
        PetActionFeedbackEntity feedback;
        feedback.action = action;
        co_return feedback;
    }
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        return changes.listen(std::move(listener));
    }
    void notify() { changes.notify(); }
    void observe(const QString &kind) override { observed << kind; }
    void setCourtyardVisible(const void *scene, bool visible) override
    {
        // Scenes are kept by address and never dereferenced; showing one twice still counts once,
        // and hiding an unknown one does nothing.
        if (visible) courtyards.insert(scene);
        else courtyards.remove(scene);
    }
    QString mode = QStringLiteral("shown");
    bool right = true;
    double x = 1.0;
    double y = 0.55;
    bool overlayFails = false;
    QString overlayMode() const override { return mode; }
    bool overlayRight() const override { return right; }
    double overlayX() const override { return x; }
    double overlayY() const override { return y; }
    QCoro::Task<> setOverlay(QString m, std::optional<bool> r, std::optional<double> nx,
                             std::optional<double> ny) override
    {
        // An unknown mode returns before anything changes: no save counted, no notification.
        if (m != QLatin1String("shown") && m != QLatin1String("edge") && m != QLatin1String("hidden")) co_return;
        mode = m;
        // An absent value keeps the current one; positions are clamped, so 1.4 becomes 1.0 and
        // -0.2 becomes 0.0.
        if (r) right = *r;
        if (nx) x = std::clamp(*nx, 0.0, 1.0);
        if (ny) y = std::clamp(*ny, 0.0, 1.0);
        ++overlaySaves;
        notify();
        // Thrown last, so a failed save has already moved the overlay, raised overlaySaves and
        // notified.
        if (overlayFails) throw std::runtime_error("disk full");
    }
    int overlaySaves = 0;
    QStringList observed;

    bool catalog = false;
    QList<bool> catalogRequests; // every setCatalogVisible, in order
    qint64 pending = 0;
    QString notice;
    QStringList dismissedNotices;
    bool catalogLoaded() const override { return catalog; }
    // Only logs the request; catalogLoaded changes when the test sets catalog.
    void setCatalogVisible(bool visible) override { catalogRequests << visible; }
    qint64 pendingWords() const override { return pending; }
    QString writingNotice() const override { return notice; }
    QCoro::Task<> dismissWritingNotice(QString text) override
    {
        dismissedNotices << text;
        // A dismissal of some other text is logged but leaves the current notice standing.
        if (notice == text) notice.clear();
        notify();
        co_return;
    }
    QSet<const void *> courtyards;

    // A hatched, healthy pet with `gold` points.
    static PetHomeEntity hatched(qint64 gold)
    {
        PetHomeEntity home;
        home.status = QStringLiteral("healthy");
        home.gold = gold;
        home.pet.hatchedAt = 1700000000000;
        return home;
    }

private:
    PetChangeNotifier changes;
};
