#include "data/memo/memo_image_reference_util.h"

#include "core/json/json.h"

QStringList MemoImageReferenceParseResult::assetIds() const
{
    QStringList ids;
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
    if (contentDelta.trimmed().isEmpty()) {
        result.isValid = true;
        return result;
    }
    const core::Json document = core::Json::parse(contentDelta.toStdString(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) return result;
    for (const core::Json &operation : document) {
        if (!operation.is_object()) continue;
        const auto insert = operation.find("insert");
        if (insert == operation.end() || !insert->is_object()) continue;
        const auto image = insert->find("image");
        if (image == insert->end() || !image->is_string()) continue;
        const QString value = QString::fromStdString(image->get<std::string>()).trimmed();
        if (!value.isEmpty()) result.imageValues << value;
    }
    result.isValid = true;
    return result;
}

std::optional<QString> MemoImageReferenceUtil::assetIdFromValue(const QString &value)
{
    const QLatin1String scheme(kScheme);
    if (!value.startsWith(scheme)) return std::nullopt;
    const QString id = value.mid(scheme.size()).trimmed();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> MemoImageReferenceUtil::firstRenderableImageValue(const QString &contentDelta,
                                                                         const QSet<QString> &assetIds)
{
    const MemoImageReferenceParseResult parsed = parse(contentDelta);
    if (!parsed.isValid) return std::nullopt;
    for (const QString &value : parsed.imageValues) {
        if (!value.startsWith(QLatin1String(kScheme))) return value;
        const std::optional<QString> id = assetIdFromValue(value);
        if (id && assetIds.contains(*id)) return value;
    }
    return std::nullopt;
}

QString MemoImageReferenceUtil::imageValue(const QString &assetId)
{
    return QLatin1String(kScheme) + assetId;
}
