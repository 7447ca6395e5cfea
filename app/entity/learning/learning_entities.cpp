/*
 * Holds the key tables of the learning records and the conversions built on them. Each jsonFields
 * pairs JSON keys with members, and the macro below defines the matching fromJson and toJson,
 * which both work through that table. Records that contain other records, such as the home with
 * its sections and their channels, name the list as an ordinary field, and the table reads the
 * elements. A strict list that fails inside such a record ends the reading of the outer one too.
 */
#include "entity/learning/learning_entities.h"

// Defines Type::fromJson and Type::toJson. It belongs at namespace scope and needs no semicolon,
// since both definitions end in a brace. The unqualified jsonFields() finds the static member of
// Type, so each record uses its own table. When read throws for a bad list, the local record is
// lost and the caller gets no partly filled one.
#define SORV_LEARNING_RECORD_IO(Type)                                                                                 \
    Type Type::fromJson(const core::Json &map)                                                                          \
    {                                                                                                                   \
        Type record;                                                                                                    \
        jsonFields().read(record, map);                                                                                 \
        return record;                                                                                                  \
    }                                                                                                                   \
    core::Json Type::toJson() const { return jsonFields().write(*this); }

// The pattern of all the tables here: a member missing from the chain would still compile, but
// would be neither read nor written, so the struct and its table must change together.
const core::JsonFields<LearningFavoriteEntity> &LearningFavoriteEntity::jsonFields()
{
    using E = LearningFavoriteEntity;
    // A function-local static is initialised once, on the first call, and C++ makes that
    // initialisation thread-safe. Returning a reference therefore costs nothing on later calls and
    // stays valid until the program's statics are destroyed.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("targetType", &E::targetType)
                                   .field("targetId", &E::targetId)
                                   .field("title", &E::title)
                                   .field("summary", &E::summary)
                                   .field("coverUrl", &E::coverUrl)
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionName", &E::sectionName)
                                   .field("channelId", &E::channelId)
                                   .field("channelName", &E::channelName)
                                   .field("createdAt", &E::createdAt);
    return fields;
}
// Without this line the two members declared in the struct would have no definition, and their use
// would fail at link time.
SORV_LEARNING_RECORD_IO(LearningFavoriteEntity)

const core::JsonFields<LearningArticleSummaryEntity> &LearningArticleSummaryEntity::jsonFields()
{
    using E = LearningArticleSummaryEntity;
    // This table also serves the elements of LearningSectionArticlesEntity::articles, so a key
    // changed here changes the articles on the home as well.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionName", &E::sectionName)
                                   .field("channelId", &E::channelId)
                                   .field("channelName", &E::channelName)
                                   .field("bookId", &E::bookId)
                                   .field("bookTitle", &E::bookTitle)
                                   .field("title", &E::title)
                                   .field("summary", &E::summary)
                                   .field("favorited", &E::favorited)
                                   .field("viewCount", &E::viewCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("publishedAt", &E::publishedAt);
    // The reference is to the shared static, so callers use it in place and need no copy.
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningArticleSummaryEntity)

const core::JsonFields<LearningArticleDetailEntity> &LearningArticleDetailEntity::jsonFields()
{
    using E = LearningArticleDetailEntity;
    // Repeats the thirteen keys of the article summary and adds contentHtml. The two tables are
    // independent, so a key meant for both kinds of article has to be added twice.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionName", &E::sectionName)
                                   .field("channelId", &E::channelId)
                                   .field("channelName", &E::channelName)
                                   .field("bookId", &E::bookId)
                                   .field("bookTitle", &E::bookTitle)
                                   .field("title", &E::title)
                                   .field("summary", &E::summary)
                                   .field("favorited", &E::favorited)
                                   .field("viewCount", &E::viewCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("publishedAt", &E::publishedAt)
                                   .field("contentHtml", &E::contentHtml);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningArticleDetailEntity)

const core::JsonFields<LearningBookSummaryEntity> &LearningBookSummaryEntity::jsonFields()
{
    using E = LearningBookSummaryEntity;
    // Differs from the article summary by having coverUrl and articleCount and no bookId or
    // bookTitle.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionName", &E::sectionName)
                                   .field("channelId", &E::channelId)
                                   .field("channelName", &E::channelName)
                                   .field("title", &E::title)
                                   .field("summary", &E::summary)
                                   .field("coverUrl", &E::coverUrl)
                                   .field("articleCount", &E::articleCount)
                                   .field("favorited", &E::favorited)
                                   .field("viewCount", &E::viewCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("publishedAt", &E::publishedAt);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningBookSummaryEntity)

const core::JsonFields<LearningChannelEntity> &LearningChannelEntity::jsonFields()
{
    using E = LearningChannelEntity;
    // The channel's own number is read from "id" here, while articles, books, favourites and
    // search hits carry theirs under "channelId". A channel map has no section name, only the
    // sectionId.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("sectionId", &E::sectionId)
                                   .field("channelName", &E::channelName)
                                   .field("description", &E::description)
                                   .field("sort", &E::sort);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningChannelEntity)

const core::JsonFields<LearningSectionEntity> &LearningSectionEntity::jsonFields()
{
    using E = LearningSectionEntity;
    // channels is a list of records, unlike the other keys. A missing key leaves it absent, []
    // gives a present empty list, and a list such as [{...}, null] makes the reading of the
    // section throw.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("sectionCode", &E::sectionCode)
                                   .field("sectionName", &E::sectionName)
                                   .field("description", &E::description)
                                   .field("coverUrl", &E::coverUrl)
                                   .field("iconKey", &E::iconKey)
                                   .field("themeColor", &E::themeColor)
                                   .field("sort", &E::sort)
                                   .field("channels", &E::channels);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningSectionEntity)

const core::JsonFields<LearningBannerEntity> &LearningBannerEntity::jsonFields()
{
    using E = LearningBannerEntity;
    // targetType, targetId and targetUrl are read independently of each other. A banner with a
    // type but no id is accepted here, so whoever opens the target has to check the combination.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("title", &E::title)
                                   .field("imageUrl", &E::imageUrl)
                                   .field("targetType", &E::targetType)
                                   .field("targetId", &E::targetId)
                                   .field("targetUrl", &E::targetUrl)
                                   .field("sort", &E::sort);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningBannerEntity)

const core::JsonFields<LearningSectionArticlesEntity> &LearningSectionArticlesEntity::jsonFields()
{
    using E = LearningSectionArticlesEntity;
    // The elements of articles are converted by LearningArticleSummaryEntity. The section is
    // described by its id, code and name alone, not by a nested section record.
    static const auto fields = core::JsonFields<E>()
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionCode", &E::sectionCode)
                                   .field("sectionName", &E::sectionName)
                                   .field("articles", &E::articles);
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningSectionArticlesEntity)

const core::JsonFields<LearningHomeEntity> &LearningHomeEntity::jsonFields()
{
    using E = LearningHomeEntity;
    // The top of the nesting: sections lead to channels, and latestSections lead to articles. One
    // null among the channels of a single section therefore fails the whole home, banners
    // included. A missing list merely stays absent.
    static const auto fields = core::JsonFields<E>()
                                   .field("banners", &E::banners)
                                   .field("sections", &E::sections)
                                   .field("latestSections", &E::latestSections)
                                   .field("favoriteCount", &E::favoriteCount);
    return fields;
}
// The JsonListError of a list at any depth leaves through this fromJson, so a caller reading the
// home has to expect it.
SORV_LEARNING_RECORD_IO(LearningHomeEntity)

const core::JsonFields<LearningSearchResultEntity> &LearningSearchResultEntity::jsonFields()
{
    using E = LearningSearchResultEntity;
    // Holds every key of the article summary and of the book summary, plus targetType and
    // targetId, so one record can describe either kind of hit. Keys that do not apply to a hit can
    // simply be missing. id and targetId are separate keys, and neither stands in for the other
    // when one is absent.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("targetType", &E::targetType)
                                   .field("targetId", &E::targetId)
                                   .field("sectionId", &E::sectionId)
                                   .field("sectionName", &E::sectionName)
                                   .field("channelId", &E::channelId)
                                   .field("channelName", &E::channelName)
                                   .field("bookId", &E::bookId)
                                   .field("bookTitle", &E::bookTitle)
                                   .field("title", &E::title)
                                   .field("summary", &E::summary)
                                   .field("coverUrl", &E::coverUrl)
                                   .field("favorited", &E::favorited)
                                   .field("articleCount", &E::articleCount)
                                   .field("viewCount", &E::viewCount)
                                   .field("favoriteCount", &E::favoriteCount)
                                   .field("publishedAt", &E::publishedAt);
    return fields;
}
// This record has no list field, so a missing or unconvertible key leaves one member absent and
// does not fail the hit.
SORV_LEARNING_RECORD_IO(LearningSearchResultEntity)

SORV_REGISTER_JSON_RECORD(LearningFavoriteEntity)
SORV_REGISTER_JSON_RECORD(LearningArticleSummaryEntity)
SORV_REGISTER_JSON_RECORD(LearningArticleDetailEntity)
SORV_REGISTER_JSON_RECORD(LearningBookSummaryEntity)
SORV_REGISTER_JSON_RECORD(LearningChannelEntity)
SORV_REGISTER_JSON_RECORD(LearningSectionEntity)
SORV_REGISTER_JSON_RECORD(LearningBannerEntity)
SORV_REGISTER_JSON_RECORD(LearningSectionArticlesEntity)
SORV_REGISTER_JSON_RECORD(LearningHomeEntity)
SORV_REGISTER_JSON_RECORD(LearningSearchResultEntity)
