#pragma once

// The writing side of rich comments: a composer text (emoji as edit tokens, mentions as
// "@nick" stretches) becomes a document of typed parts, its request form and the body
// that creates a comment; and the display sequence that puts every sticker on a line of
// its own. The document records and their reading rule live with the comment records.

#include "entity/circle/circle_comment_entity.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A mention inside a composer text: [start, end) in UTF-16 code units holds `text`
// ("@" and the nickname; the space typed after it is not part of it).
struct CircleCommentMentionRange {
    int start = 0;
    int end = 0;
    qint64 userId = 0;
    QString text;

    CircleCommentMentionRange shift(int delta) const { return {start + delta, end + delta, userId, text}; }
    bool operator==(const CircleCommentMentionRange &) const = default;
};

// An uploaded image as a comment request names it.
struct CircleCommentImageReference {
    QString qiniuKey;
    qint64 width = 0;
    qint64 height = 0;
};

// What creates a comment. Without rich comments only postId, parentId and content go.
struct CircleCommentCreateRequest {
    qint64 postId = 0;
    qint64 parentId = 0; // 0: a comment on the post itself
    QString content;     // trimmed when written
    bool richEnabled = false;
    QString clientRequestId;
    std::optional<CircleCommentRichContentEntity> richContent;
    std::optional<QString> uploadSessionId;
    QList<CircleCommentImageReference> images;
};

// The document of a composer text: mention ranges in order (one starting before the
// end of the previous one, or running past the text, is left out), the stretches
// between them cut at the catalogue's tokens; a token becomes an emoji part when its
// code is supported, else a text part. Version 1; an empty text has no parts.
CircleCommentRichContentEntity circleCommentDocument(const QString &text, const QList<CircleCommentMentionRange> &ranges,
                                                     const QSet<QString> &supportedCodes);
// A part's JSON form without the keys whose value is null.
core::Json circleCommentPartJson(const CircleCommentPartEntity &part);
// {"version": 1, "parts": [...]} of a document, parts without null keys.
core::Json circleCommentRequestContent(const CircleCommentRichContentEntity &document);
// The body of POST /app/circle/comment, keys in the order the service reads them.
core::Json circleCommentCreateBody(const CircleCommentCreateRequest &request);
// A random version-4 UUID in its 36-character hyphenated form.
QString circleCommentClientRequestId();

// The parts of a document in order with line-break parts ("\n" text parts) put where a
// sticker must stand on its own line. `hasLeadingContent`: the view put something on
// the first line already (a reply's prefix).
QList<CircleCommentPartEntity> circleCommentDisplayParts(const QList<CircleCommentPartEntity> &parts,
                                                         bool hasLeadingContent);
