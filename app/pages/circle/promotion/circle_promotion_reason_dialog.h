#pragma once

// Asks a community manager why a running points promotion of a post ends, before the
// post is hidden, sunk, limited or deleted by a manager (asked whether or not the post
// is being promoted): "platform" (the rest of the points go back) or "violation".

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class CirclePromotionReasonDialog {
public:
    static constexpr const char *kTag = "circle_promotion_end_reason";
    // The chosen reason, or none when the dialog closed without one.
    static QCoro::Task<std::optional<QString>> choose();
};
