#pragma once

// "关注的场所": the venues the signed-in user follows, eight a page. A card opens the
// venue's detail; the list is reloaded when that closes only if the venue's follow
// state ended up other than the card showed.

#include "entity/youth_home/youth_venue_summary_entity.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_pager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class YouthVenueCard;

struct YouthFollowDialog {
    static constexpr const char *kTag = "youth_home_follow_dialog";
    static constexpr int kWidth = 820;

    // Handed to every venue detail opened from the list.
    std::function<void(qint64 contentId)> onOpenContent{};

    DialogHandle show() const;
};

class YouthFollowContent : public YouthListBody<YouthVenueSummaryEntity> {
    Q_OBJECT
public:
    explicit YouthFollowContent(std::function<void(qint64)> onOpenContent, QWidget *parent = nullptr);

    void load(int page);
    void openVenue(const YouthVenueSummaryEntity &venue);

    // ---- Views ----
    QList<YouthVenueCard *> cards() const { return m_cards; }

private:
    friend struct YouthFollowRuns;
    void rebuild() override;

    std::function<void(qint64)> m_onOpenContent;

    QList<YouthVenueCard *> m_cards;
};
