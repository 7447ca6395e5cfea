#pragma once

// A community user's profile: the card on the left (avatar, nickname and badges, chips,
// joined days, region, bio, the follow button, counters and relation rows) and, beside
// it, the user's activity in tabs (posts, comments; on the own profile favourites and
// liked posts) with the feed's filter menu. Everything it does runs through
// CircleUserProfileLogic; the view re-applies that state after each change.

#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CircleActionButton;
class CircleCommunityDialogs;
class CircleUserProfileLogic;
class DialogHandle;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

class CircleUserProfileDialog {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    static constexpr const char *kStatsTagPrefix = "circle_user_profile_stats_dialog_";
    static constexpr const char *kClosingNote = "从用户主页可以继续查看帖子、评论和关系列表。";
    static constexpr const char *kEmptyBio = "这个人还没有留下简介。";
    static constexpr const char *kUnavailable = "用户资料不可查看";

    CircleUserProfileDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, qint64 userId,
                            std::function<void()> onChanged = {}, TopicCallback onTopicSelected = {});

    // Opens the neighbouring screens.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    DialogHandle show() const;
    static QString tagFor(qint64 userId);

    // "男" for "1"/"male", "女" for "2"/"female", else empty.
    static QString _genderText(const std::optional<QString> &gender);
    // The trimmed bio, or the empty-bio note.
    static QString _bioText(const std::optional<QString> &bio);
    // A relation row's count: the short count above 0, else "-".
    static QString relationCount(std::optional<qint64> count);

    qint64 userId = 0;
    std::function<void()> onChanged;
    TopicCallback onTopicSelected;
};

// A small titled card shown over a profile ("获赞与收藏", "更多操作"): the icon in the
// accent colour, the title, a close button, and the rows under them.
class CircleProfileInfoDialog {
public:
    QString title;
    QString icon;
    QString dialogTag;
    // Builds the rows when the card is made.
    std::function<QList<QWidget *>()> rows;

    // Centred over black at 22 %, closed by a mask click.
    DialogHandle show() const;
    QWidget *build() const;
};

// The dialog's content.
class CircleUserProfileContent : public QWidget, private CircleRetainedRows {
    Q_OBJECT
public:
    CircleUserProfileContent(const CircleUserProfileDialog &params, QWidget *parent = nullptr);
    ~CircleUserProfileContent() override;

    CircleUserProfileLogic &logic() const { return *m_logic; }
    const std::shared_ptr<CircleUserProfileLogic> &logicPtr() const { return m_logic; }

    void _showReceivedStats();
    void _showMoreActions();
    void _showFilterMenu(QWidget *anchor);

    // ---- introspection (tests, benchmarks) ----
    // The top bar's buttons by label ("刷新", "更多", "关闭"); null when absent.
    QWidget *topBarButton(const QString &label) const;
    // The follow button's label; empty when it is not shown.
    QString followButtonText() const;
    QWidget *followButton() const;
    // The relation rows' labels and counts, in order.
    QList<QPair<QString, QString>> relationRows() const;
    // The counter tiles' labels and numbers, in order.
    QList<QPair<QString, QString>> metricTiles() const;
    // Every text the profile panel shows now.
    QStringList panelTexts() const;
    // Taps the relation row with that label.
    bool tapRelationRow(const QString &label);
    QStringList tabLabels() const;
    void tapTab(int index);
    QWidget *filterButton() const;
    // The empty-state text of the list, or empty.
    QString listMessage() const;
    bool listSpinnerShown() const;
    // The footer's text ("没有更多了") or "加载更多" when the button shows, or empty.
    QString footerText() const;
    CircleRetainedSliverList *list() const { return m_list; }
    int shownRowCount() const { return rowCount(); }

private:
    // ---- the rows source ----
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    QString rowKind(int row) const override;
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    void apply();
    // The (label, value) of every `name` widget of the panel.
    QList<QPair<QString, QString>> panelPairs(const QString &name, const char *labelProperty, const QString &valueName) const;
    QVBoxLayout *buildFrame();
    void applyTopBar();
    void applyPanel();
    QWidget *makePanel();
    QWidget *profileBlock();
    QWidget *makeRelationRow(const QString &icon, const QString &label, std::optional<qint64> count,
                             std::function<void()> action);
    void applyActivity();
    void applyFilterBar();
    QWidget *makeFooter();
    QString panelSignature() const;

    std::shared_ptr<CircleUserProfileLogic> m_logic;
    qint64 m_userId = 0;
    QHBoxLayout *m_topButtons = nullptr;
    QWidget *m_more = nullptr;
    QVBoxLayout *m_panelHost = nullptr;
    QWidget *m_panel = nullptr;
    QScrollArea *m_panelScroll = nullptr;
    QString m_panelSignature;
    QHBoxLayout *m_tabRow = nullptr;
    QList<CircleActionButton *> m_tabs;
    QWidget *m_filter = nullptr;
    QString m_tabSignature;
    QVBoxLayout *m_listHost = nullptr;
    CircleListStateSlot m_listState;
    CircleRetainedSliverList *m_list = nullptr;
    QString m_footerSignature;
    qint64 m_listIdentity = 0;
    QList<std::shared_ptr<CirclePostEntity>> m_rowPosts;
};
