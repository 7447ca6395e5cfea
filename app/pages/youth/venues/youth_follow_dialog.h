#pragma once

// "关注的场所": the venues the signed-in user follows, eight a page. A card opens the
// venue's detail; the list is reloaded when that closes only if the venue's follow
// state ended up other than the card showed.

#include "entity/youth_home/youth_venue_summary_entity.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_pager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class YouthVenueCard;

struct YouthFollowDialog {
    static constexpr const char *kTag = "youth_home_follow_dialog";
    static constexpr int kWidth = 820;

    // Handed to every venue detail opened from the list.
    std::function<void(qint64 contentId)> onOpenContent{};

    DialogHandle show() const;
};

class YouthFollowContent : public QWidget {
    Q_OBJECT
public:
    explicit YouthFollowContent(std::function<void(qint64)> onOpenContent, QWidget *parent = nullptr);
    ~YouthFollowContent() override;
    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
    }

    void load(int page);
    void openVenue(const YouthVenueSummaryEntity &venue);

    // ---- State ----
    const QList<YouthVenueSummaryEntity> &items() const { return m_list.items; }
    int page() const { return m_list.page; }
    int totalPages() const { return m_list.totalPages; }
    int total() const { return m_list.total; }
    bool loading() const { return m_list.loading; }
    bool loginRequired() const { return m_list.loginRequired; }
    const std::optional<QString> &error() const { return m_list.error; }

    // ---- Views ----
    YouthStateView *stateView() const { return m_body.state; }
    QList<YouthVenueCard *> cards() const { return m_cards; }
    YouthPager *pager() const { return m_body.pager; }

private:
    friend struct YouthFollowRuns;
    void handleLogout();
    void rebuild();

    std::function<void(qint64)> m_onOpenContent;
    YouthListState<YouthVenueSummaryEntity> m_list;
    bool m_closing = false;
    int m_generation = 0;
    std::vector<EventSubscription> m_subscriptions;

    YouthPagedList m_body;
    QList<YouthVenueCard *> m_cards;
};
