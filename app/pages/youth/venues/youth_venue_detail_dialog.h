#pragma once

// One youth venue: pictures, name and tags, operator, address with a map link, hours,
// telephone, notice, the contents it offers and its description. Anyone may read it;
// following it needs a login.

#include "entity/youth_home/youth_venue_detail_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

struct YouthVenueDetailDialog {
    static constexpr const char *kTag = "youth_home_venue_detail_dialog";
    static constexpr int kWidth = 920;

    qint64 venueId = 0;
    // A content card of the venue was clicked.
    std::function<void(qint64 contentId)> onOpenContent{};
    // Optional: the new follow state after each successful follow or unfollow.
    std::function<void(bool followed)> onFollowChanged{};

    DialogHandle show() const;

    // The same, built and shown in one call.
    static DialogHandle open(qint64 venueId, std::function<void(qint64 contentId)> onOpenContent,
                             std::function<void(bool followed)> onFollowChanged = {})
    {
        return YouthVenueDetailDialog{venueId, std::move(onOpenContent), std::move(onFollowChanged)}.show();
    }
};

class YouthVenueDetailContent : public YouthDetailBody {
    Q_OBJECT
public:
    YouthVenueDetailContent(qint64 venueId, std::function<void(qint64)> onOpenContent,
                            std::function<void(bool)> onFollowChanged, QWidget *parent = nullptr);
    ~YouthVenueDetailContent() override;

    // The header's follow action (shown once a detail is loaded).
    YouthTextAction *followAction() const { return m_follow; }

    void load();
    void toggleFollow();
    // Opens "tel:<phone>"; when the system cannot, copies the number.
    void call(const QString &phone);
    // Opens the map search for the venue; when the system cannot, copies the text.
    void openMap(const YouthVenueDetailEntity &detail);
    // The map search text: name, city, district and address, empty ones left out.
    static QString mapKeyword(const YouthVenueDetailEntity &detail);

    // ---- State ----
    const std::optional<YouthVenueDetailEntity> &detail() const { return m_detail; }
    bool followed() const { return m_followed; }
    bool followRunning() const { return m_followRunning; }
    int revision() const { return m_revision; }

    // ---- Views (null when not shown) ----
    YouthMediaGallery *gallery() const { return m_gallery; }
    YouthTagWrap *tags() const { return m_tags; }
    YouthInfoSection *infoSection() const { return m_info; }
    // The titles of the content sections shown, in order.
    QStringList contentSectionTitles() const { return m_sectionTitles; }
    QList<YouthContentCard *> contentCards() const { return m_cards; }
    YouthRichText *richText() const { return m_richText; }
    YouthTextAction *mapAction() const { return m_map; }
    YouthTextAction *callAction() const { return m_call; }

private:
    friend struct YouthVenueDetailRuns;
    void rebuild() override;
    void applyFollow();
    void handleLogout() override;

    qint64 m_venueId;
    std::function<void(qint64)> m_onOpenContent;
    std::function<void(bool)> m_onFollowChanged;
    std::optional<YouthVenueDetailEntity> m_detail;
    bool m_followed = false;
    bool m_followRunning = false;
    int m_followGeneration = 0;

    QPointer<YouthTextAction> m_follow;
    YouthMediaGallery *m_gallery = nullptr;
    YouthTagWrap *m_tags = nullptr;
    YouthInfoSection *m_info = nullptr;
    QStringList m_sectionTitles;
    QList<YouthContentCard *> m_cards;
    YouthRichText *m_richText = nullptr;
    YouthTextAction *m_map = nullptr;
    YouthTextAction *m_call = nullptr;
};
