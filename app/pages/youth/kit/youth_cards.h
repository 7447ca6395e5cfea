#pragma once

// The list cards of the youth home: a content (service, voucher or activity) and a
// venue. Both are one clickable youth control; a click calls onTap.

#include "entity/youth_home/youth_content_summary_entity.h"
#include "entity/youth_home/youth_venue_summary_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_format.h"

#include <optional>

class CachedImage;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class YouthClampedText;
class YouthTag;
class YouthTagWrap;

// What both cards share: the frame they paint, their tags, and texts put in the theme's
// colours again on every theme change.
class YouthCard : public YouthDesktopAction {
public:
    using YouthDesktopAction::YouthDesktopAction;

    QList<YouthTag *> tags() const;

protected:
    void paintEvent(QPaintEvent *) override;
    // The card's tags, none yet; clicks on them reach the card.
    void startTags();
    // Ends the card's text column: the tags (when there are any), then the room left; the
    // texts take the theme's colours, now and on every theme change.
    void finishColumn(QHBoxLayout *row, QVBoxLayout *column, QWidget *afterTags = nullptr);
    virtual void recolour() = 0;

    YouthTagWrap *m_tags = nullptr;
};

class YouthContentCard : public YouthCard {
    Q_OBJECT
public:
    struct Params {
        YouthContentSummaryEntity content;
        std::function<void()> onTap{};
        // The search dialog and the venue detail: a smaller cover, two title lines, no type tag.
        bool compact = false;
    };

    explicit YouthContentCard(Params params, QWidget *parent = nullptr);

    static QString accessibleLabelFor(const YouthContentSummaryEntity &content);
    // The availability tag's text and tone, when one is shown.
    static std::optional<std::pair<QString, YouthTagTone>> availabilityTag(const YouthContentSummaryEntity &content);
    static QString metaLine(const YouthContentSummaryEntity &content);

    QLabel *pointsLabel() const { return m_points; }
    QLabel *metaLabel() const { return m_meta; }
    YouthClampedText *titleText() const { return m_title; }
    CachedImage *cover() const { return m_cover; }

private:
    void recolour() override;

    Params m_params;
    CachedImage *m_cover = nullptr;
    YouthClampedText *m_title = nullptr;
    QLabel *m_points = nullptr;
    QLabel *m_meta = nullptr;
};

class YouthVenueCard : public YouthCard {
    Q_OBJECT
public:
    struct Params {
        YouthVenueSummaryEntity venue;
        std::function<void()> onTap{};
    };

    explicit YouthVenueCard(Params params, QWidget *parent = nullptr);

    static QString locationLine(const YouthVenueSummaryEntity &venue);
    static QString facilityText(const YouthVenueSummaryEntity &venue);
    static QString countLine(const YouthVenueSummaryEntity &venue);
    static QString accessibleLabelFor(const YouthVenueSummaryEntity &venue);

    YouthTag *statusTag() const { return m_status; }
    QLabel *countLabel() const { return m_count; }

private:
    void recolour() override;

    Params m_params;
    QLabel *m_name = nullptr;
    YouthTag *m_status = nullptr;
    QLabel *m_operator = nullptr;
    QLabel *m_location = nullptr;
    QLabel *m_count = nullptr;
};

// Paints the card frame both cards share (hover fill, border, radius 8).
void paintYouthCardFrame(QPainter &p, const QRect &rect, bool hovered);
