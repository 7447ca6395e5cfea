#pragma once

// One youth venue: pictures, name and tags, operator, address with a map link, hours,
// telephone, notice, the contents it offers and its description. Anyone may read it;
// following it needs a login.

#include "widget/dialog_layer/dialog_layer.h"

#include <functional>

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
