/*
 * Declares ten value records of one shape: optional fields, a static key table, fromJson and
 * toJson through that table, and a memberwise comparison. Seven are flat. The other three hold
 * lists of records: a section has its channels, a section's article group has article summaries,
 * and the home has banners, sections and such groups. Element types are declared before the
 * records that list them, an order to keep when adding or moving a record.
 */
#pragma once

// The learning centre's records: the home with its banners, sections, channels and
// newest articles per section, articles (in a list and with their HTML body), books,
// the user's favourites and search hits. Every field may be absent (a missing, null or
// unconvertible key leaves it so); the screens supply their own substitutes where they
// read a field. Lists are strict: a present list that is not an array, or holds a null
// or an element that does not convert, fails the whole record (core::JsonListError).

#include "core/json/json_fields.h"

#include <QString>

#include <QList>

#include <optional>

// A flat record of one favourite. targetType and targetId belong together: the id alone does not
// tell an article from a book. The entry also has an id of its own.
struct LearningFavoriteEntity {
    // A static constexpr member is implicitly inline, so it needs no definition in the source
    // file.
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

    // The table behind fromJson and toJson; a field added above also needs its entry there.
    static const core::JsonFields<LearningFavoriteEntity> &jsonFields();
    static LearningFavoriteEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // Compares every field. An absent optional equals only another absent one, so a missing title
    // and an empty title make two favourites unequal.
    bool operator==(const LearningFavoriteEntity &other) const = default;
};

// An article without its body, also used as the element of
// LearningSectionArticlesEntity::articles.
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
    // Has three states: absent means the reply did not say, which differs from false. Testing the
    // optional itself asks only whether a value is present, so an article with favorited set to
    // false would pass such a test.
    std::optional<bool> favorited;
    std::optional<qint64> viewCount;
    std::optional<qint64> favoriteCount;
    std::optional<QString> publishedAt;

    static const core::JsonFields<LearningArticleSummaryEntity> &jsonFields();
    static LearningArticleSummaryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningArticleSummaryEntity &other) const = default;
};

// Has the summary's fields and contentHtml, but does not derive from the summary. A detail cannot
// be passed where a summary is expected; its fields have to be copied over.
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

// A book as listed. The article records refer to a book by bookId and bookTitle, whereas here its
// own values are in id and title.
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
    // Absent is not zero: a reader that shows a number has to choose what to show when the key was
    // missing.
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

// Nested in LearningSectionEntity::channels, and so declared before it.
struct LearningChannelEntity {
    static constexpr const char *jsonTypeName = "LearningChannelEntity";

    std::optional<qint64> id; // sent as channelId
    std::optional<qint64> sectionId;
    std::optional<QString> channelName;
    std::optional<QString> description;
    std::optional<qint64> sort;

    static const core::JsonFields<LearningChannelEntity> &jsonFields();
    static LearningChannelEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningChannelEntity &other) const = default;
};

// The only record here that contains channels. Because of that list, reading it can throw, which
// the flat records do not do on account of a list.
struct LearningSectionEntity {
    static constexpr const char *jsonTypeName = "LearningSectionEntity";

    std::optional<qint64> id;
    std::optional<QString> sectionCode; // names the section in every section request
    std::optional<QString> sectionName;
    std::optional<QString> description;
    std::optional<QString> coverUrl;
    std::optional<QString> iconKey;
    std::optional<QString> themeColor;
    std::optional<qint64> sort;
    // An absent value means the key was missing or null; a present empty list means the section
    // was sent with no channels. Check the optional before iterating.
    std::optional<QList<LearningChannelEntity>> channels;

    static const core::JsonFields<LearningSectionEntity> &jsonFields();
    static LearningSectionEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningSectionEntity &other) const = default;
};

// The three target fields are independent optionals, and nothing in the record ties them together,
// so each has to be checked before use.
struct LearningBannerEntity {
    static constexpr const char *jsonTypeName = "LearningBannerEntity";

    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> imageUrl;
    std::optional<QString> targetType; // "article" or "book" open a target
    std::optional<qint64> targetId;
    std::optional<QString> targetUrl;
    std::optional<qint64> sort;

    static const core::JsonFields<LearningBannerEntity> &jsonFields();
    static LearningBannerEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningBannerEntity &other) const = default;
};

// One section's share of the home's newest articles. It names its section by id, code and name
// instead of holding a LearningSectionEntity, so the channels have to be looked up in the home's
// sections.
struct LearningSectionArticlesEntity {
    static constexpr const char *jsonTypeName = "LearningSectionArticlesEntity";

    std::optional<qint64> sectionId;
    std::optional<QString> sectionCode;
    std::optional<QString> sectionName;
    std::optional<QList<LearningArticleSummaryEntity>> articles;

    static const core::JsonFields<LearningSectionArticlesEntity> &jsonFields();
    static LearningSectionArticlesEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningSectionArticlesEntity &other) const = default;
};

// The root of the nested records; comparing two homes compares every nested element, in list
// order.
struct LearningHomeEntity {
    static constexpr const char *jsonTypeName = "LearningHomeEntity";

    std::optional<QList<LearningBannerEntity>> banners;
    std::optional<QList<LearningSectionEntity>> sections;
    // A list separate from sections. Nothing here matches the two by position or length, so pair
    // them by section id or code.
    std::optional<QList<LearningSectionArticlesEntity>> latestSections;
    std::optional<qint64> favoriteCount;

    static const core::JsonFields<LearningHomeEntity> &jsonFields();
    // Throws core::JsonListError when a list at any level is malformed, and then no home is
    // returned, not even the lists already read.
    static LearningHomeEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const LearningHomeEntity &other) const = default;
};

// Joins the article and book fields in one record. targetType tells which kind a hit is, so bookId
// or articleCount being present is no substitute for checking it.
struct LearningSearchResultEntity {
    static constexpr const char *jsonTypeName = "LearningSearchResultEntity";

    std::optional<qint64> id;
    std::optional<QString> targetType; // "article" or "book"
    std::optional<qint64> targetId;
    std::optional<qint64> sectionId;
    std::optional<QString> sectionName;
    std::optional<qint64> channelId;
    std::optional<QString> channelName;
    std::optional<qint64> bookId;
    std::optional<QString> bookTitle;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<QString> coverUrl;
    std::optional<bool> favorited;
    std::optional<qint64> articleCount;
    std::optional<qint64> viewCount;
    std::optional<qint64> favoriteCount;
    std::optional<QString> publishedAt;

    static const core::JsonFields<LearningSearchResultEntity> &jsonFields();
    static LearningSearchResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // Covers the counts too, so the same hit fetched again with a higher viewCount compares
    // unequal. Compare targetType and targetId to ask whether two hits lead to the same target.
    bool operator==(const LearningSearchResultEntity &other) const = default;
};
