#pragma once

// The community tab of the main page ("网文社区"): the top bar (title, subtitle, the
// read-only search field, five toolbar buttons), the feed panel (tab chips, the filter
// menu, refresh, the active topic's banner, the post list with the notice card, the
// promoted posts, the cards and the footer) and the side panel (hot topics, then the
// check-in and personal cards, or the login guide). Built once; its state lives in
// CirclePageLogic and is re-applied to the existing widgets after every change.

#include "pages/circle/kit/circle_retained_sliver_list.h"

#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CircleActionButton;
class CircleCommunityDialogs;
class CirclePageLogic;
struct CirclePostListItemOptions;
class CountBadge;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

class CirclePage : public QWidget, private CircleRetainedRows {
public:
    using PostPtr = std::shared_ptr<CirclePostEntity>;
    static constexpr int kCompactWidth = 980;
    static constexpr int kSidePanelWidth = 320;
    static constexpr int kTopicRows = 8;
    // The list's state when its first page could not be loaded.
    static constexpr const char *kLoadErrorTitle = "帖子加载失败";
    static constexpr const char *kRetryLabel = "重新加载";

    // `dialogs` opens the community's other screens; the page hands it on to them.
    explicit CirclePage(std::shared_ptr<CircleCommunityDialogs> dialogs, QWidget *parent = nullptr);
    ~CirclePage() override;

    CirclePageLogic &logic() const { return *m_logic; }

    // ---- what the page shows, as pure rules ----
    static QString sortLabel(const QString &sortType);
    static QString subtitleText(const std::optional<CircleTopicEntity> &topic, const QString &keyword, bool loggedIn,
                                qsizetype postCount, const QString &sortType);
    // The notice rows: the first 3 announcements, then the first 5 top posts, a post whose
    // id was taken already skipped (posts without id never are).
    static QList<PostPtr> pinnedPosts(const QList<PostPtr> &announcements, const QList<PostPtr> &tops);
    // A topic row's heat (heat, else ranking heat, else 0) and the banner's (the reverse).
    static QString rowHeatText(const CircleTopicEntity &topic);
    static QString bannerHeatText(const CircleTopicEntity &topic);

    // ---- introspection (tests) ----
    bool isCompact() const { return m_compact; }
    QLineEdit *searchField() const { return m_search; }
    QWidget *searchClearButton() const { return m_searchClear; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    CountBadge *messageBadge() const { return m_badge; }
    CircleActionButton *toolbarButton(const QString &label) const;
    const QList<CircleActionButton *> &tabChips() const { return m_chips; }
    CircleActionButton *filterButton() const { return m_filter; }
    QWidget *topicBanner() const { return m_banner; }
    CircleRetainedSliverList *postList() const { return m_list; }
    QWidget *sidePanel() const { return m_sideColumn; }
    QWidget *noticeCard() const { return m_noticeCard; }
    QWidget *promotionStrip() const { return m_strip; }
    // The error state of the list (its retry button is "CircleFeedRetry"), or null.
    QWidget *loadErrorState() const;
    const QList<PostPtr> &listedPosts() const { return m_rowPosts; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Regions (the builders run once; apply* re-apply state).
    QWidget *buildTopBar();
    QWidget *buildFilterBar();
    QWidget *buildFeedPanel();
    QWidget *buildSidePanel();
    void scheduleApply();
    void apply();
    void applyTopBar();
    void applyFilterBar();
    void applyBanner();
    void applyList();
    void applySidePanel();
    void updateCompact();
    QWidget *makeListHeader();
    QWidget *makeFooter();
    QWidget *makeLoadErrorState(const QString &reason);
    QWidget *makeNoticeCard(const QList<PostPtr> &pinned);
    QWidget *makePostCard(const PostPtr &post, bool promoted);
    CirclePostListItemOptions cardOptions(const PostPtr &post, bool promoted) const;
    QWidget *makeTopicRankCard();
    QWidget *makeCheckInCard();
    QWidget *makePersonalCard();
    QWidget *makeLoginGuideCard();

    // The post rows of the list.
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    QString rowKind(int row) const override;
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    std::shared_ptr<CirclePageLogic> m_logic;
    bool m_compact = false;
    bool m_applyPending = false;

    QWidget *m_topBar = nullptr;
    QHBoxLayout *m_topRow = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_searchClear = nullptr;
    QList<CircleActionButton *> m_toolbar;
    CountBadge *m_badge = nullptr;

    QList<CircleActionButton *> m_chips;
    CircleActionButton *m_filter = nullptr;

    QVBoxLayout *m_feedColumn = nullptr;
    QPointer<QWidget> m_banner;
    QString m_bannerSignature;
    CircleRetainedSliverList *m_list = nullptr;
    QList<PostPtr> m_rowPosts;
    QString m_headerSignature;
    QString m_footerSignature;
    QPointer<QWidget> m_noticeCard;
    QPointer<QWidget> m_strip;
    qint64 m_listRevision = 0;

    QScrollArea *m_sideScroll = nullptr;
    QWidget *m_sideColumn = nullptr;
    QString m_sideSignature;
};
