/*
 * Takes the title from the card model, so the detail and the cards agree, and trims the body.
 */
#include "pages/circle/post_detail/circle_post_copy_util.h"

#include "pages/circle/feed/circle_post_card_model.h"

QString CirclePostCopyUtil::displayTitle(const CirclePostEntity &post)
{
    return CirclePostCardModel::displayTitle(post);
}

QString CirclePostCopyUtil::bodyText(const CirclePostEntity &post)
{
    return post.content.value_or(QString()).trimmed();
}
