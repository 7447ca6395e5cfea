/*
 * Routes each detail request either to an opener set through setOpeners or, when that slot is
 * empty, to the matching built-in dialog. Both slots live in one function-local static, so a
 * replacement applies to every later call in the process.
 */
#include "pages/youth/venues/youth_detail_openers.h"

#include "pages/youth/content/youth_content_detail_dialog.h"
#include "pages/youth/venues/youth_venue_detail_dialog.h"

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

} // namespace

namespace youth_details {

DialogHandle openContent(YouthContentDetailRequest request)
{
    if (const auto &opener = youthDetailOpenerSlots().content) return opener(std::move(request));
    return YouthContentDetailDialog::open(request.contentId, std::move(request.onOpenVenue),
                                          std::move(request.onOpenRights));
}

DialogHandle openVenue(YouthVenueDetailRequest request)
{
    if (const auto &opener = youthDetailOpenerSlots().venue) return opener(std::move(request));
    return YouthVenueDetailDialog::open(request.venueId, std::move(request.onOpenContent),
                                        std::move(request.onFollowChanged));
}

void setOpeners(ContentOpener content, VenueOpener venue)
{
    // Both slots are replaced together: passing a content opener with an empty venue opener also
    // puts the venue dialog back.
    youthDetailOpenerSlots() = {std::move(content), std::move(venue)};
}

} // namespace youth_details
