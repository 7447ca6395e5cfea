#pragma once

// The image references inside a note body. An image the note owns is the embed value
// "memo-image://<assetId>"; any other image value is a plain source shown as it is.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct MemoImageReferenceParseResult {
    // The body could be read as an operation list.
    bool isValid = false;
    // Every image value, trimmed, in document order (duplicates kept).
    QStringList imageValues;

    // The asset ids among the values: each once, in order of first occurrence.
    QStringList assetIds() const;
};

class MemoImageReferenceUtil {
public:
    static constexpr const char *kScheme = "memo-image://";

    static MemoImageReferenceParseResult parse(const QString &contentDelta);
    // The trimmed id after the scheme; none for another value or an empty id.
    static std::optional<QString> assetIdFromValue(const QString &value);
    // The first image of the body that can be shown: a plain source, or a reference to
    // one of `assetIds`. None for an unreadable body.
    static std::optional<QString> firstRenderableImageValue(const QString &contentDelta,
                                                            const QSet<QString> &assetIds);
    // The same for a body read already.
    static std::optional<QString> firstRenderableImageValue(const MemoImageReferenceParseResult &parsed,
                                                            const QSet<QString> &assetIds);
    // "memo-image://<assetId>".
    static QString imageValue(const QString &assetId);
};
