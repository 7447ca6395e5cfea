/*
 * Reads the image values out of a note body and tells the note's own assets from plain sources by
 * the scheme prefix. parse collects the values, and the other functions work on that list or on
 * single values. isValid separates a body without pictures from one that could not be read, so
 * code that removes assets must look at it before the ids.
 */
#include "data/memo/memo_image_reference_util.h"

#include "richtext/delta.h"

QStringList MemoImageReferenceParseResult::assetIds() const
{
    QStringList ids;
    // The set answers the duplicate question while the list keeps the order: references to b, a
    // plain source, a and b again give b, a.
    QSet<QString> seen;
    for (const QString &value : imageValues) {
        const std::optional<QString> id = MemoImageReferenceUtil::assetIdFromValue(value);
        if (!id || seen.contains(*id)) continue;
        seen.insert(*id);
        ids << *id;
    }
    return ids;
}

MemoImageReferenceParseResult MemoImageReferenceUtil::parse(const QString &contentDelta)
{
    MemoImageReferenceParseResult result;
    // A blank body is a readable body without pictures, not a failure.
    if (contentDelta.trimmed().isEmpty()) {
        result.isValid = true;
        return result;
    }
    // The editor's own reader: what it opens is read here alike (lone surrogates, line
    // breaks, the size limit), and what it refuses keeps every picture.
    const std::optional<Delta> document = Delta::parse(contentDelta);
    // Leaves with isValid still false and no values.
    if (!document) return result;
    for (const DeltaOp &op : document->ops()) {
        if (!op.embed || op.embed->type != QLatin1String("image") || !op.embed->value.is_string()) continue;
        const QString value = op.embed->valueText().trimmed();
        if (!value.isEmpty()) result.imageValues << value;
    }
    result.isValid = true;
    return result;
}

std::optional<QString> MemoImageReferenceUtil::assetIdFromValue(const QString &value)
{
    const QLatin1String scheme(kScheme);
    // The comparison is case-sensitive, so a differently cased scheme counts as a plain source.
    if (!value.startsWith(scheme)) return std::nullopt;
    const QString id = value.mid(scheme.size()).trimmed();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> MemoImageReferenceUtil::firstRenderableImageValue(const QString &contentDelta,
                                                                         const QSet<QString> &assetIds)
{
    return firstRenderableImageValue(parse(contentDelta), assetIds);
}

std::optional<QString> MemoImageReferenceUtil::firstRenderableImageValue(const MemoImageReferenceParseResult &parsed,
                                                                         const QSet<QString> &assetIds)
{
    if (!parsed.isValid) return std::nullopt;
    for (const QString &value : parsed.imageValues) {
        if (!value.startsWith(QLatin1String(kScheme))) return value;
        const std::optional<QString> id = assetIdFromValue(value);
        // A reference with an empty id, or to an asset outside the set, is passed over and the
        // search goes on to the next value.
        if (id && assetIds.contains(*id)) return value;
    }
    return std::nullopt;
}

QString MemoImageReferenceUtil::imageValue(const QString &assetId)
{
    return QLatin1String(kScheme) + assetId;
}
