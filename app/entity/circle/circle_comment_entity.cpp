/*
 * Reads and writes comments with their replies, images and rich content. The small records use the
 * shared reader and writer, but CircleCommentEntity::fromJson works in two steps: the common keys
 * first, then "richContent" and "images" through readers that drop bad data instead of throwing.
 * Replies come back into the same fromJson, so a per-thread counter tracks the nesting and stops a
 * chain that goes too deep. Writing needs none of this and uses the full key table.
 */
#include "entity/circle/circle_comment_entity.h"

const core::JsonFields<CircleCommentImageEntity> &CircleCommentImageEntity::jsonFields()
{
    using E = CircleCommentImageEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("resourceId", &E::resourceId)
                                   .field("qiniuKey", &E::qiniuKey)
                                   .field("width", &E::width)
                                   .field("height", &E::height)
                                   .field("sizeBytes", &E::sizeBytes)
                                   .field("imageAvailable", &E::imageAvailable);
    return fields;
}
// Takes the place of the hand-written fromJson and toJson that CircleCommentEntity has below; no
// key of this record needs treatment of its own.
SORV_CIRCLE_RECORD_IO(CircleCommentImageEntity)

const core::JsonFields<CircleCommentPartEntity> &CircleCommentPartEntity::jsonFields()
{
    using E = CircleCommentPartEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("type", &E::type)
                                   .field("text", &E::text)
                                   .field("code", &E::code)
                                   .field("userId", &E::userId);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleCommentPartEntity)

bool CircleCommentPartEntity::isValid() const
{
    // Each type demands only its own members, and extra ones are ignored. A "mention" with userId
    // 0 or without text is invalid, and so is a type not listed here, which makes readRichContent
    // refuse the whole document.
    if (!type) return false;
    if (*type == QLatin1String("text")) return text.has_value();
    if (*type == QLatin1String("emoji")) return code.has_value();
    if (*type == QLatin1String("mention")) return userId && *userId > 0 && text.has_value();
    return false;
}

const core::JsonFields<CircleCommentRichContentEntity> &CircleCommentRichContentEntity::jsonFields()
{
    using E = CircleCommentRichContentEntity;
    static const auto fields = core::JsonFields<E>().field("version", &E::version).field("parts", &E::parts);
    return fields;
}
SORV_CIRCLE_RECORD_IO(CircleCommentRichContentEntity)

const core::JsonFields<CircleCommentEntity> &CircleCommentEntity::jsonFields()
{
    using E = CircleCommentEntity;
    // This full table serves toJson. The reader uses commonFields() instead, so a new key belongs
    // in both tables; entered only here, it would be written but never read back.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("postId", &E::postId)
                                   .field("parentId", &E::parentId)
                                   .field("rootId", &E::rootId)
                                   .field("floorNo", &E::floorNo)
                                   .field("content", &E::content)
                                   .field("richContent", &E::richContent)
                                   .field("images", &E::images)
                                   .field("author", &E::author)
                                   .field("replyToUser", &E::replyToUser)
                                   .field("supportCount", &E::supportCount)
                                   .field("opposeCount", &E::opposeCount)
                                   .field("myReaction", &E::myReaction)
                                   .field("redPacketClaimed", &E::redPacketClaimed)
                                   .field("redPacketGold", &E::redPacketGold)
                                   .field("deleted", &E::deleted)
                                   .field("top", &E::top)
                                   .field("replies", &E::replies)
                                   .field("createdAt", &E::createdAt);
    return fields;
}

namespace {

// The keys the comment reader takes by the common rules: all but the two it reads
// itself.
const core::JsonFields<CircleCommentEntity> &commonFields()
{
    using E = CircleCommentEntity;
    // "richContent" and "images" are left out on purpose: read by the common rules, a malformed
    // value there could fail the whole comment, whereas their own readers fall back to nothing or
    // skip the element.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("postId", &E::postId)
                                   .field("parentId", &E::parentId)
                                   .field("rootId", &E::rootId)
                                   .field("floorNo", &E::floorNo)
                                   .field("content", &E::content)
                                   .field("author", &E::author)
                                   .field("replyToUser", &E::replyToUser)
                                   .field("supportCount", &E::supportCount)
                                   .field("opposeCount", &E::opposeCount)
                                   .field("myReaction", &E::myReaction)
                                   .field("redPacketClaimed", &E::redPacketClaimed)
                                   .field("redPacketGold", &E::redPacketGold)
                                   .field("deleted", &E::deleted)
                                   .field("top", &E::top)
                                   .field("replies", &E::replies)
                                   .field("createdAt", &E::createdAt);
    return fields;
}

// How many comment readers are running on this thread: a reply is read by the same
// reader (through the converter), so this is the depth of the reply being read.
thread_local int t_commentDepth = 0;

// Ties the counter to a scope, so it goes down again on every way out of fromJson, including an
// exception. A missed decrement would leave the thread's count too high and make later, shallow
// comments fail.
struct DepthScope {
    DepthScope() { ++t_commentDepth; }
    ~DepthScope() { --t_commentDepth; }
};

} // namespace

std::optional<CircleCommentRichContentEntity> CircleCommentEntity::readRichContent(const core::Json &value)
{
    if (!value.is_object()) return std::nullopt;
    const auto parts = value.find("parts");
    if (parts == value.end() || !parts->is_array()) return std::nullopt;
    // Checked before any part is converted, so an oversized array costs no parsing. 2000 parts
    // pass, 2001 are refused.
    if (qsizetype(parts->size()) > CircleCommentRichContentEntity::kMaxParts) return std::nullopt;
    CircleCommentRichContentEntity document;
    try {
        document = CircleCommentRichContentEntity::fromJson(value);
    } catch (const std::exception &) {
        return std::nullopt; // a part that is null or no object
    }
    // An absent version is an empty optional, which compares unequal to 1, so it is refused just
    // like version 2.
    if (document.version != CircleCommentRichContentEntity::kVersion) return std::nullopt;
    // One invalid part discards the document rather than being cut out, so a reader never gets a
    // text with a silent gap. An empty "parts" array passes and gives a document without parts.
    for (const auto &part : document.parts)
        if (!part.isValid()) return std::nullopt;
    return document;
}

QList<CircleCommentImageEntity> CircleCommentEntity::readImages(const core::Json &value)
{
    QList<CircleCommentImageEntity> images;
    if (!value.is_array()) return images;
    // The limit applies to positions, not to successes. With 12 elements only indexes 0 to 8 are
    // looked at; if one of those is null, the result holds at most 8 images and the tenth element
    // does not move up.
    const qsizetype count = std::min<qsizetype>(qsizetype(value.size()), kMaxImages);
    for (qsizetype i = 0; i < count; ++i) {
        const core::Json &element = value[size_t(i)];
        if (!element.is_object()) continue;
        try {
            images.append(CircleCommentImageEntity::fromJson(element));
        } catch (const std::exception &) {
            // An image that does not read is left out; the comment still reads.
        }
    }
    return images;
}

CircleCommentEntity CircleCommentEntity::fromJson(const core::Json &map)
{
    // The root comment reads at depth 1, its replies at 2, and so on.
    DepthScope depth;
    // The scope above has already counted this call. With kMaxReplyDepth at 8, depths 1 to 9 pass
    // (the root and eight levels of replies) and depth 10 throws. The check comes before the read,
    // because that read is what descends into the next level.
    if (t_commentDepth > kMaxReplyDepth + 1) throw core::JsonListError("replies 嵌套过深");
    CircleCommentEntity comment;
    commonFields().read(comment, map);
    if (!map.is_object()) return comment;
    // A refused document leaves richContent empty, while "content" has already been read by the
    // common rules and is unaffected.
    if (const auto it = map.find("richContent"); it != map.end()) comment.richContent = readRichContent(*it);
    if (const auto it = map.find("images"); it != map.end()) comment.images = readImages(*it);
    return comment;
}

core::Json CircleCommentEntity::toJson() const
{
    // Writes both specially read keys as well, from what the readers kept: images dropped on
    // reading do not reappear.
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(CircleCommentImageEntity)
SORV_REGISTER_JSON_RECORD(CircleCommentPartEntity)
SORV_REGISTER_JSON_RECORD(CircleCommentRichContentEntity)
SORV_REGISTER_JSON_RECORD(CircleCommentEntity)
