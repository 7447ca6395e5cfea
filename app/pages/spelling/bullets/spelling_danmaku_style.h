#pragma once

// How a room bullet comment looks: the sender's equipped decoration in the slot
// "danmaku_bubble" read into a style, with a built-in default and a tolerant parser
// that falls back field by field (a value out of range is limited, one that cannot be
// read takes the default). A plain rounded box, or a picture stretched sideways between
// two slice lines ("image_9slice") when the decoration carries one.

#include "entity/account/user_entity.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QMarginsF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

struct SpellingDanmakuStyle {
    static constexpr const char *kSlot = "danmaku_bubble";
    static constexpr const char *kNineSlice = "image_9slice";

    QString id = QStringLiteral("default");
    QString name = QStringLiteral("默认样式");
    QRgb backgroundColor = 0xB3000000;
    QRgb textColor = 0xFFFFFFFF;
    QRgb borderColor = 0x24FFFFFF;
    double borderWidth = 1.0;
    double radius = 18.0;
    double speed = 1.0;
    QString imageUrl;
    QString renderMode;
    std::optional<QRectF> centerSlice;
    QSizeF sourceSize{1386, 280};
    double displayHeight = 40;
    QMarginsF contentPadding{15, 8, 15, 8};

    // Source pixels per display pixel.
    double imageScale() const;
    std::optional<QRectF> displayCenterSlice() const;
    bool hasNineSliceBubble() const;

    // The style of a decoration (none: the default).
    static SpellingDanmakuStyle fromDecoration(const std::optional<DecorationItemEntity> &decoration);

    // The parsers, public for their table.
    static double parseDouble(const QVariant &value, double fallback);
    static QRgb parseColor(const QVariant &value, QRgb fallback);
    static QSizeF parseSourceSize(const QVariantMap &config);
    static QRectF parseCenterSlice(const QVariantMap &config, QSizeF source);
    static QMarginsF parseContentPadding(const QVariantMap &config, QSizeF source, double displayHeight);
};

class SpellingDanmakuStyleRegistry {
public:
    // The style of a message's sender: the local user's own record (which carries the
    // decorations) stands in for a sender record of the same id that has none.
    static SpellingDanmakuStyle getSenderStyle(const std::optional<UserEntity> &user);
    // The local user's own style.
    static SpellingDanmakuStyle getStyle();
};
