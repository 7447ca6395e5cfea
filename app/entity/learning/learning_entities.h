#pragma once

// The learning centre's records that the editor's reference pane reads: a favourite of
// the user, an article in a list, one article with its HTML body, and a book of the
// library. Every field may be absent (a missing, null or unconvertible key leaves it
// so); the screens supply their own substitutes where they read a field.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct LearningFavoriteEntity {
    static constexpr const char *jsonTypeName = "LearningFavoriteEntity";

    std::optional<qint64> id;
    std::optional<QString> targetType; // "article" or "book"
    std::optional<qint64> targetId;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<QString> coverUrl;
    std::optional<qint64> sectionId;
    std::optional<QString> sectionName;
    std::optional<qint64> channelId;
    std::optional<QString> channelName;
    std::optional<QString> createdAt;

    static const core::JsonFields<LearningFavoriteEntity> &jsonFields();
    static LearningFavoriteEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningFavoriteEntity &other) const = default;
};

struct LearningArticleSummaryEntity {
    static constexpr const char *jsonTypeName = "LearningArticleSummaryEntity";

    std::optional<qint64> id;
    std::optional<qint64> sectionId;
    std::optional<QString> sectionName;
    std::optional<qint64> channelId;
    std::optional<QString> channelName;
    std::optional<qint64> bookId; // absent for a standalone article
    std::optional<QString> bookTitle;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<bool> favorited;
    std::optional<qint64> viewCount;
    std::optional<qint64> favoriteCount;
    std::optional<QString> publishedAt;

    static const core::JsonFields<LearningArticleSummaryEntity> &jsonFields();
    static LearningArticleSummaryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningArticleSummaryEntity &other) const = default;
};

struct LearningArticleDetailEntity {
    static constexpr const char *jsonTypeName = "LearningArticleDetailEntity";

    std::optional<qint64> id;
    std::optional<qint64> sectionId;
    std::optional<QString> sectionName;
    std::optional<qint64> channelId;
    std::optional<QString> channelName;
    std::optional<qint64> bookId;
    std::optional<QString> bookTitle;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<bool> favorited;
    std::optional<qint64> viewCount;
    std::optional<qint64> favoriteCount;
    std::optional<QString> publishedAt;
    std::optional<QString> contentHtml;

    static const core::JsonFields<LearningArticleDetailEntity> &jsonFields();
    static LearningArticleDetailEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningArticleDetailEntity &other) const = default;
};

struct LearningBookSummaryEntity {
    static constexpr const char *jsonTypeName = "LearningBookSummaryEntity";

    std::optional<qint64> id;
    std::optional<qint64> sectionId;
    std::optional<QString> sectionName;
    std::optional<qint64> channelId;
    std::optional<QString> channelName;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<QString> coverUrl;
    std::optional<qint64> articleCount;
    std::optional<bool> favorited;
    std::optional<qint64> viewCount;
    std::optional<qint64> favoriteCount;
    std::optional<QString> publishedAt;

    static const core::JsonFields<LearningBookSummaryEntity> &jsonFields();
    static LearningBookSummaryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningBookSummaryEntity &other) const = default;
};
