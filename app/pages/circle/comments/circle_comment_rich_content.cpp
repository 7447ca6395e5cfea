#include "pages/circle/comments/circle_comment_rich_content.h"

#include "core/json/json.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

CircleCommentPartEntity circleTextPart(const QString &text)
{
    CircleCommentPartEntity part;
    part.type = QStringLiteral("text");
    part.text = text;
    return part;
}

// Text parts around the tokens of `stretch`; a supported token is an emoji part.
void circleAppendStretch(QList<CircleCommentPartEntity> &parts, const QString &stretch, const QSet<QString> &supported)
{
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator matches = CircleCommentEmojiCatalog::tokenPattern().globalMatch(stretch);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > cursor) parts.append(circleTextPart(stretch.mid(cursor, match.capturedStart() - cursor)));
        const QString token = match.captured();
        const CircleCommentEmoji *emoji = CircleCommentEmojiCatalog::byToken(token);
        if (emoji && supported.contains(emoji->code())) {
            CircleCommentPartEntity part;
            part.type = QStringLiteral("emoji");
            part.text = token;
            part.code = emoji->code();
            parts.append(part);
        } else {
            parts.append(circleTextPart(token));
        }
        cursor = match.capturedEnd();
    }
    if (cursor < stretch.size()) parts.append(circleTextPart(stretch.mid(cursor)));
}

} // namespace

CircleCommentRichContentEntity circleCommentDocument(const QString &text, const QList<CircleCommentMentionRange> &ranges,
                                                     const QSet<QString> &supportedCodes)
{
    CircleCommentRichContentEntity document;
    document.version = CircleCommentRichContentEntity::kVersion;
    int cursor = 0;
    for (const CircleCommentMentionRange &range : ranges) {
        if (range.start < cursor || range.end > text.size() || range.start < 0 || range.end < range.start) continue;
        circleAppendStretch(document.parts, text.mid(cursor, range.start - cursor), supportedCodes);
        CircleCommentPartEntity mention;
        mention.type = QStringLiteral("mention");
        mention.text = range.text;
        mention.userId = range.userId;
        document.parts.append(mention);
        cursor = range.end;
    }
    circleAppendStretch(document.parts, text.mid(cursor), supportedCodes);
    return document;
}

core::Json circleCommentPartJson(const CircleCommentPartEntity &part)
{
    const core::Json full = part.toJson();
    core::Json json = core::Json::object();
    for (const auto &[key, value] : full.items())
        if (!value.is_null()) json[key] = value;
    return json;
}

core::Json circleCommentRequestContent(const CircleCommentRichContentEntity &document)
{
    core::Json parts = core::Json::array();
    for (const CircleCommentPartEntity &part : document.parts) parts.push_back(circleCommentPartJson(part));
    core::Json json = core::Json::object();
    json["version"] = CircleCommentRichContentEntity::kVersion;
    json["parts"] = std::move(parts);
    return json;
}

core::Json circleCommentCreateBody(const CircleCommentCreateRequest &request)
{
    core::Json body = core::Json::object();
    body["postId"] = request.postId;
    body["parentId"] = request.parentId;
    body["content"] = request.content.trimmed().toStdString();
    if (!request.richEnabled) return body;
    body["clientRequestId"] = request.clientRequestId.toStdString();
    body["richContent"] = circleCommentRequestContent(request.richContent.value_or(CircleCommentRichContentEntity{
        CircleCommentRichContentEntity::kVersion, {}}));
    if (request.uploadSessionId) body["uploadSessionId"] = request.uploadSessionId->toStdString();
    core::Json images = core::Json::array();
    for (const CircleCommentImageReference &image : request.images) {
        core::Json entry = core::Json::object();
        entry["qiniuKey"] = image.qiniuKey.toStdString();
        entry["width"] = image.width;
        entry["height"] = image.height;
        images.push_back(std::move(entry));
    }
    body["images"] = std::move(images);
    return body;
}

QString circleCommentClientRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<CircleCommentPartEntity> circleCommentDisplayParts(const QList<CircleCommentPartEntity> &parts,
                                                         bool hasLeadingContent)
{
    QList<CircleCommentPartEntity> shown;
    shown.reserve(parts.size());
    bool lineStart = !hasLeadingContent;
    bool afterSticker = false;
    const CircleCommentPartEntity lineBreak = circleTextPart(QStringLiteral("\n"));
    for (const CircleCommentPartEntity &part : parts) {
        const QString type = part.type.value_or(QString());
        const CircleCommentEmoji *emoji =
            type == QLatin1String("emoji") && part.code ? CircleCommentEmojiCatalog::_byCode(*part.code) : nullptr;
        if (emoji && emoji->isSticker()) {
            if (!lineStart) shown.append(lineBreak);
            shown.append(part);
            afterSticker = true;
            lineStart = false;
            continue;
        }
        QString visible;
        if (emoji) visible = QString(QChar(0xFFFC));
        else if (part.text) visible = *part.text;
        else if (type == QLatin1String("emoji")) visible = QStringLiteral("[表情]");
        else if (type == QLatin1String("mention")) visible = QStringLiteral("@用户");
        if (!visible.isEmpty()) {
            if (afterSticker && !visible.startsWith(QLatin1Char('\n'))) shown.append(lineBreak);
            lineStart = visible.endsWith(QLatin1Char('\n'));
            afterSticker = false;
        }
        shown.append(part);
    }
    return shown;
}
