#pragma once

// What a post card shows, hashed, for the lists of the profile and the search: a card
// is re-measured and rebound only when this changes.

#include "entity/circle/circle_post_entity.h"

#include <QHash>

inline qint64 circleCardRevision(const CirclePostEntity &post, bool simple)
{
    size_t seed = qHash(simple);
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2); };
    for (const auto *text : {&post.title, &post.summary, &post.content, &post.status, &post.coverImage, &post.publishedAt})
        mix(qHash(text->value_or(QString())));
    for (const auto *flag : {&post.liked, &post.favorited, &post.top, &post.essence, &post.announcement, &post.activity})
        mix(flag->has_value() ? (**flag ? 2 : 1) : 0);
    for (const auto *count : {&post.likeCount, &post.commentCount, &post.viewCount}) mix(qHash(count->value_or(-1)));
    mix(qHash(post.imageList.size()));
    mix(post.topic ? qHash(post.topic->name.value_or(QString())) + 1 : 0);
    mix(post.author ? qHash(post.author->nick.value_or(QString())) ^ qHash(post.author->avatar.value_or(QString())) : 0);
    return static_cast<qint64>(seed & 0x7fffffffffffffffULL);
}
