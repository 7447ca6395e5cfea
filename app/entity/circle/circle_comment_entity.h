#pragma once

// A comment of a post, or a reply under one, with its images and its rich content
// (text, emoji and mentions). The comment's own reader keeps a rich content document
// only when it is one this client can show, and reads at most 9 images; neither ever
// fails the comment.

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_record.h"

#include <QList>
#include <QString>

#include <optional>

struct CircleCommentImageEntity {
    std::optional<qint64> id;
    std::optional<QString> resourceId;
    std::optional<QString> qiniuKey;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> sizeBytes;
    std::optional<bool> imageAvailable;

    SORV_CIRCLE_RECORD(CircleCommentImageEntity)
};

struct CircleCommentPartEntity {
    std::optional<QString> type; // "text", "emoji" or "mention"
    std::optional<QString> text;
    std::optional<QString> code; // "<pack>/<name>" of an emoji
    std::optional<qint64> userId;

    // A text part with its text (empty allowed), an emoji with its code, or a mention
    // of a user id above 0 with its shown text.
    bool isValid() const;

    SORV_CIRCLE_RECORD(CircleCommentPartEntity)
};

struct CircleCommentRichContentEntity {
    static constexpr qint64 kVersion = 1;
    static constexpr qsizetype kMaxParts = 2000;

    std::optional<qint64> version;
    QList<CircleCommentPartEntity> parts;

    SORV_CIRCLE_RECORD(CircleCommentRichContentEntity)
};

struct CircleCommentEntity {
    static constexpr qsizetype kMaxImages = 9;
    // Replies under replies deeper than this fail the comment, as an unreadable reply
    // would: the service nests one level, and a hostile chain must not exhaust the
    // stack of the reader.
    static constexpr int kMaxReplyDepth = 8;

    std::optional<qint64> id;
    std::optional<qint64> postId;
    std::optional<qint64> parentId;
    std::optional<qint64> rootId;
    std::optional<qint64> floorNo;
    std::optional<QString> content;
    std::optional<CircleCommentRichContentEntity> richContent;
    QList<CircleCommentImageEntity> images;
    std::optional<CircleAuthorEntity> author;
    std::optional<CircleAuthorEntity> replyToUser;
    std::optional<qint64> supportCount;
    std::optional<qint64> opposeCount;
    std::optional<qint64> myReaction; // 1 support, -1 oppose, 0 or absent none
    std::optional<bool> redPacketClaimed;
    std::optional<qint64> redPacketGold;
    std::optional<bool> deleted;
    std::optional<bool> top;
    QList<CircleCommentEntity> replies;
    std::optional<QString> createdAt;

    // The document of a "richContent" value when this client shows it: an object of
    // version 1 whose "parts" is an array of at most 2000 parts, every one valid.
    static std::optional<CircleCommentRichContentEntity> readRichContent(const core::Json &value);
    // The first 9 elements of an "images" array that read as images.
    static QList<CircleCommentImageEntity> readImages(const core::Json &value);

    // Every key by the common rules but "richContent" and "images" (read apart).
    SORV_CIRCLE_RECORD(CircleCommentEntity)
};
