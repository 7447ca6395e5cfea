#pragma once

// One youth content item in full (a service, a voucher or an activity) with its single
// action: claim a service or voucher exactly once, or open the registration form of an
// activity. A claim's request number is on disk before the request leaves and is reused
// until the server has answered; after a success `YouthContentChangedEvent` is fired
// and the new right opens.

#include "widget/dialog_layer/dialog_layer.h"

#include <functional>

struct YouthContentDetailDialog {
    static constexpr const char *kTag = "youth_home_content_detail_dialog";
    static constexpr int kWidth = 900;

    qint64 contentId = 0;
    // Open a venue's detail (the caller decides whether to close this dialog first).
    std::function<void(qint64 venueId)> onOpenVenue{};
    // Leave the detail flow and show the rights list.
    std::function<void()> onOpenRights{};

    DialogHandle show() const;

    // The same, built and shown in one call.
    static DialogHandle open(qint64 contentId, std::function<void(qint64 venueId)> onOpenVenue,
                             std::function<void()> onOpenRights)
    {
        return YouthContentDetailDialog{contentId, std::move(onOpenVenue), std::move(onOpenRights)}.show();
    }
};
