#include "entity/learning/learning_entities.h"

#define SORV_LEARNING_RECORD_IO(Type)                                                                                 \
    Type Type::fromJson(const core::Json &map)                                                                          \
    {                                                                                                                   \
        Type record;                                                                                                    \
        jsonFields().read(record, map);                                                                                 \
        return record;                                                                                                  \
    }                                                                                                                   \
    core::Json Type::toJson() const { return jsonFields().write(*this); }

const core::JsonFields<LearningFavoriteEntity> &LearningFavoriteEntity::jsonFields()
{
    using E = LearningFavoriteEntity;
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
SORV_LEARNING_RECORD_IO(LearningFavoriteEntity)

const core::JsonFields<LearningArticleSummaryEntity> &LearningArticleSummaryEntity::jsonFields()
{
    using E = LearningArticleSummaryEntity;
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
    return fields;
}
SORV_LEARNING_RECORD_IO(LearningArticleSummaryEntity)

const core::JsonFields<LearningArticleDetailEntity> &LearningArticleDetailEntity::jsonFields()
{
    using E = LearningArticleDetailEntity;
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

SORV_REGISTER_JSON_RECORD(LearningFavoriteEntity)
SORV_REGISTER_JSON_RECORD(LearningArticleSummaryEntity)
SORV_REGISTER_JSON_RECORD(LearningArticleDetailEntity)
SORV_REGISTER_JSON_RECORD(LearningBookSummaryEntity)
