#pragma once

// Where every youth screen opens a content's or a venue's detail. The screens hand the
// callbacks of their flow down with the request; by default the content and venue
// detail dialogs open, and a test can put its own openers in.

#include "widget/dialog_layer/dialog_layer.h"

#include <QtGlobal>

#include <functional>

struct YouthContentDetailRequest {
    qint64 contentId = 0;
    // The content asks for its venue.
    std::function<void(qint64 venueId)> onOpenVenue{};
    // The content asks for the user's rights (after a claim, say).
    std::function<void()> onOpenRights{};
};

struct YouthVenueDetailRequest {
    qint64 venueId = 0;
    std::function<void(qint64 contentId)> onOpenContent{};
    // The follow state the venue reports after a change; optional.
    std::function<void(bool followed)> onFollowChanged{};
};

namespace youth_details {
inline constexpr const char *kContentTag = "youth_home_content_detail_dialog";
inline constexpr const char *kVenueTag = "youth_home_venue_detail_dialog";

using ContentOpener = std::function<DialogHandle(YouthContentDetailRequest)>;
using VenueOpener = std::function<DialogHandle(YouthVenueDetailRequest)>;

DialogHandle openContent(YouthContentDetailRequest request);
DialogHandle openVenue(YouthVenueDetailRequest request);

// Replaces the openers (an empty one puts the built-in one back).
void setOpeners(ContentOpener content, VenueOpener venue);
} // namespace youth_details
