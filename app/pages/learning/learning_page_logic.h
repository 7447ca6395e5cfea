#pragma once

// The learning tab's state and loading: the home record, the section and channel the
// user picked, that section's books and its current page of standalone articles, and
// the flags behind the spinners. It decides which reply may change the screen: every
// load runs under the page's account check (session, user, newest request of its kind)
// and section loads also under a generation with the section and channel they were
// sent for. Nothing is asked for before the learning tab is first shown.
//
// A section without a code is never asked for: it shows as an empty section.

#include "data/account/account_request_guard.h"
#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include "widget/account/account_refresh_binding.h"
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class AccountRefreshBinding;
class EventSubscription;
class QWidget;
struct ResponseEntity;

class LearningPageLogic : public QObject, public std::enable_shared_from_this<LearningPageLogic> {
    Q_OBJECT
public:
    static constexpr int kLearningTabIndex = 4;
    static constexpr const char *kHomeLoadFailed = "学习资料加载失败";
    static constexpr const char *kMalformedReply = "服务器响应格式异常";

    // `host` is the page: the account binding belongs to it and the state counts as
    // mounted while it lives.
    static std::shared_ptr<LearningPageLogic> create(QWidget *host);
    ~LearningPageLogic() override;
    void dispose();
    bool isMounted() const;

    // ---- state ----
    const std::optional<LearningHomeEntity> &home() const { return m_home; }
    // Why the home could not be had, while no home is held (cleared by a home that loads
    // and by an account change).
    const std::optional<QString> &homeError() const { return m_homeError; }
    const std::optional<LearningSectionEntity> &selectedSection() const { return m_selectedSection; }
    std::optional<qint64> selectedChannelId() const { return m_selectedChannelId; }
    const QList<LearningBookSummaryEntity> &sectionBooks() const { return m_sectionBooks; }
    const QList<LearningArticleSummaryEntity> &sectionArticles() const { return m_sectionArticles; }
    const std::optional<PageEntity> &articlePage() const { return m_articlePage; }
    bool homeLoading() const { return m_homeLoading; }
    bool sectionLoading() const { return m_sectionLoading; }
    bool homeRequested() const { return m_homeRequested; }
    bool homeRequestInFlight() const { return m_homeRequestInFlight; }
    int requestGeneration() const { return m_requestGeneration; }
    const std::optional<QString> &loadedSectionCode() const { return m_loadedSectionCode; }
    std::optional<qint64> loadedChannelId() const { return m_loadedChannelId; }
    // The section view has something to show.
    bool sectionHasContent() const;
    AccountRefreshBinding *binding() const { return m_binding.data(); }

    // ---- operations ----
    // The home, then the selected section (the refresh button, the dialogs' change callback).
    QCoro::Task<> refresh();
    QCoro::Task<> loadHome();
    QCoro::Task<> loadSection(LearningSectionEntity section, bool restoreChannelOnFailure = false);
    QCoro::Task<> loadArticles(int page);
    // Fire-and-forget forms for the screen.
    void startRefresh();
    void startLoadArticles(int page);
    // None: the home view. The section shown now reloads from page 1, all channels.
    void selectSection(std::optional<LearningSectionEntity> section);
    void changeChannel(std::optional<qint64> channelId);
    // A switch to the learning tab: the home's first load, after the frame.
    void ensureHomeLoaded();
    bool isCurrentSectionRequest(std::optional<qint64> channelId, int generation, const QString &sectionCode) const;
    // What a successful load puts on screen (also used by the benchmarks).
    void applyHome(LearningHomeEntity home);
    void applySectionContent(QList<LearningBookSummaryEntity> books, QList<LearningArticleSummaryEntity> articles,
                             PageEntity page);

    // ---- replies ----
    static std::optional<QList<LearningBookSummaryEntity>> parseSectionBooks(const ResponseEntity &reply);
    static std::optional<std::pair<QList<LearningArticleSummaryEntity>, PageEntity>>
    parseSectionArticles(const ResponseEntity &reply);
    // The reply's message when it is a refusal with a message, else `fallback`.
    static QString sectionLoadError(const ResponseEntity &reply, const QString &fallback);

    // The account binding's hooks (public for tests).
    void onAccountInvalidated();

signals:
    void changed();

private:
    LearningPageLogic() = default;
    AccountRequestGuard::Check accountRequest(const QString &key);
    bool accountRefreshPending() const;

    QPointer<QWidget> m_host;
    QPointer<AccountRefreshBinding> m_binding;
    std::unique_ptr<EventSubscription> m_tabSwitch;
    bool m_disposed = false;

    std::optional<LearningHomeEntity> m_home;
    std::optional<QString> m_homeError;
    std::optional<LearningSectionEntity> m_selectedSection;
    std::optional<qint64> m_selectedChannelId;
    QList<LearningBookSummaryEntity> m_sectionBooks;
    QList<LearningArticleSummaryEntity> m_sectionArticles;
    std::optional<PageEntity> m_articlePage;
    bool m_homeLoading = true;
    bool m_sectionLoading = false;
    bool m_homeRequested = false;
    bool m_homeRequestInFlight = false;
    int m_requestGeneration = 0;
    std::optional<QString> m_loadedSectionCode;
    std::optional<qint64> m_loadedChannelId;
};
