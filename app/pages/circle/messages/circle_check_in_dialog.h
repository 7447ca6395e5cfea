#pragma once

// The community's daily check-in: the status (runs of days, total, longest, rank), the
// check-in button, the missed dates that can be made up for points, and the two
// rankings (consecutive and total days) with the own position. Only one is open at a
// time; a guest gets the login instead.

#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AccountRefreshBinding;
class QAbstractButton;
class CircleCommunityDialogs;
class EventSubscription;
class QHBoxLayout;
class QVBoxLayout;
struct ResponseEntity;

class CircleCheckInDialog {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    static constexpr const char *kTag = "circle_check_in_dialog";
    static constexpr const char *kConfirmTag = "circle_check_in_makeup_confirm_dialog";
    static constexpr qint64 kDefaultMakeupCost = 10;
    static constexpr const char *kJumpTarget = "circleCheckIn";

    explicit CircleCheckInDialog(std::shared_ptr<CircleCommunityDialogs> dialogs,
                                 std::optional<CircleCheckInStatusEntity> initialStatus = std::nullopt,
                                 std::function<void()> onChanged = {}, TopicCallback onTopicSelected = {});

    // Opens the login and the neighbouring screens.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    // Nothing while one is open or the session is not ready; the login for a guest.
    void show() const;
    static bool isShowing();
    // "circleCheckIn" jumps (the points centre's check-in task) open the dialog.
    static void registerJumpTarget(std::shared_ptr<CircleCommunityDialogs> dialogs);

    // "确认消耗 <cost> 积分补签 <date> 吗？补签不会获得签到奖励。"
    static QString makeupQuestion(qint64 cost, const QString &date);
    static qint64 makeupCost(const std::optional<CircleCheckInStatusEntity> &status);
    // The rank badge's text: the number, or "-" for 0 or none.
    static QString rankText(std::optional<qint64> rankNo);

    std::optional<CircleCheckInStatusEntity> initialStatus;
    std::function<void()> onChanged;
    TopicCallback onTopicSelected;
};

// One ranked user: the rank badge, avatar, nickname and badges, the second line and the
// value of the selected ranking.
class CircleCheckInRankRow : public CirclePlacedRow<QWidget> {
public:
    static constexpr int kHeight = 64;
    explicit CircleCheckInRankRow(QWidget *parent = nullptr);
    void bind(const CircleCheckInRankItemEntity &item, bool continuous, std::function<void(qint64)> openProfile);
    QString badgeText() const;
    const QString &line() const { return m_line; }
    const QString &value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void placeChildren() override;

    CircleCheckInRankItemEntity m_item;
    QString m_line;
    QString m_value;
    CircleUserIdentity m_identity;
};

class CircleCheckInContent : public QWidget, private CircleRetainedRows {
    Q_OBJECT
public:
    explicit CircleCheckInContent(CircleCheckInDialog params, QWidget *parent = nullptr);
    ~CircleCheckInContent() override;

    void _loadStatus();
    void _loadRank();
    void _refreshAll();
    void _submit(std::optional<QString> makeupDate = std::nullopt);
    void _confirmMakeup(const QString &date, qint64 cost);
    void _openUserProfile(qint64 userId);
    void _handleChildChanged();
    void selectRankType(const QString &type);
    void onAccountRefresh();
    void onAccountInvalidated();

    // ---- state and introspection (tests, benchmarks) ----
    const std::optional<CircleCheckInStatusEntity> &status() const { return m_status; }
    const std::optional<CircleCheckInRankEntity> &rank() const { return m_rank; }
    const QString &rankType() const { return m_rankType; }
    bool statusLoading() const { return m_statusLoading; }
    bool rankLoading() const { return m_rankLoading; }
    bool checkingIn() const { return m_checkingIn; }
    const std::optional<QString> &makeupDateInFlight() const { return m_makeupDate; }
    QAbstractButton *mainButton() const;
    // The make-up pills by date.
    QList<QAbstractButton *> makeupPills() const;
    QStringList statusTexts() const;
    // The own position line ("我的排名 第 3 名" / "我的排名 未上榜"), or empty.
    QString myRankText() const;
    QString rankMessage() const;
    CircleRetainedSliverList *rankList() const { return m_rankList; }
    // Builds the ranking panel anew from `rank` (benchmarks).
    void applyRank(const CircleCheckInRankEntity &rank);

    void takeStatus(const ResponseEntity &reply, qint64 generation);
    void takeRank(const ResponseEntity &reply, qint64 generation, const QString &type);

private:
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    void rebuild();
    void applyStatusPanel();
    QWidget *makeStatusPanel();
    void applyRankPanel();
    void onCheckInChanged(const std::shared_ptr<const CircleCheckInStatusEntity> &status, qint64 generation);

    CircleCheckInDialog m_params;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;
    AccountRefreshBinding *m_binding = nullptr;
    std::unique_ptr<EventSubscription> m_subscription;
    std::optional<CircleCheckInStatusEntity> m_status;
    std::optional<CircleCheckInRankEntity> m_rank;
    QString m_rankType = QStringLiteral("continuous");
    qint64 m_statusGeneration = 0;
    qint64 m_rankGeneration = 0;
    bool m_statusLoading = false;
    bool m_rankLoading = true;
    bool m_checkingIn = false;
    std::optional<QString> m_makeupDate;
    qint64 m_rankRevision = 0;

    QVBoxLayout *m_statusHost = nullptr;
    QWidget *m_statusPanel = nullptr;
    QString m_statusSignature;
    QHBoxLayout *m_rankTabs = nullptr;
    QString m_rankTabSignature;
    QVBoxLayout *m_rankBody = nullptr;
    CircleListStateSlot m_rankState;
    CircleRetainedSliverList *m_rankList = nullptr;
    QWidget *m_myRank = nullptr;
    QString m_myRankSignature;
};
