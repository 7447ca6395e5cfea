/*
 * Opens content and venue details through replaceable openers held in one process-wide slot
 * object. While a slot is empty, the request is dropped and the user gets a toast saying that the
 * detail is unavailable.
 */
#include "pages/youth/utils/youth_detail_openers.h"

#include "core/async.h"
#include "widget/hud_util.h"

namespace {

struct YouthDetailOpenerSlots {
    youth_details::ContentOpener content;
    youth_details::VenueOpener venue;
};

YouthDetailOpenerSlots &youthDetailOpenerSlots()
{
    static YouthDetailOpenerSlots openers;
    return openers;
}

DialogHandle youthDetailUnavailable(const QString &message)
{
    // The toast runs detached because this function is no coroutine and must return its handle at
    // once. The handle returned is a default-constructed one.
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("YouthDetails.unavailable"));
    return {};
}

} // namespace

namespace youth_details {

DialogHandle openContent(YouthContentDetailRequest request)
{
    if (const auto &opener = youthDetailOpenerSlots().content) return opener(std::move(request));
    return youthDetailUnavailable(QStringLiteral("内容详情暂不可用"));
}

DialogHandle openVenue(YouthVenueDetailRequest request)
{
    if (const auto &opener = youthDetailOpenerSlots().venue) return opener(std::move(request));
    return youthDetailUnavailable(QStringLiteral("场所详情暂不可用"));
}

void setOpeners(ContentOpener content, VenueOpener venue)
{
    youthDetailOpenerSlots() = {std::move(content), std::move(venue)};
}

} // namespace youth_details
