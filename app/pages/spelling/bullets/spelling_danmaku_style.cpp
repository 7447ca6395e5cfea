/*
 * Turns a decoration's loosely typed config map into a complete style, replacing what cannot be
 * used with defaults. Geometry is read in source picture pixels; the padding is converted to
 * display pixels while parsing, whereas the slice stays in source pixels until
 * displayCenterSlice() scales it. The source size is therefore parsed first, since slice and
 * padding are checked against it and take their defaults as fractions of it. The registry
 * functions choose whose decoration is read and keep no styles themselves.
 */
#include "pages/spelling/bullets/spelling_danmaku_style.h"

#include "data/account/account.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSourceWidth = 1386;
constexpr double kSourceHeight = 280;

// Booleans are left out on purpose of the switch: they go on to the text path, where "true" does
// not parse and the fallback is taken.
bool danmakuIsInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool danmakuIsNumber(const QVariant &value)
{
    return danmakuIsInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QVariantMap danmakuNested(const QVariantMap &config, const char *key)
{
    const QVariant v = config.value(QString::fromLatin1(key));
    // An entry of another type, such as a string or a list, counts as absent, so callers only need
    // to test for an empty map.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariant danmakuEntry(const QVariantMap &map, const char *key)
{
    return map.value(QString::fromLatin1(key));
}

} // namespace

double SpellingDanmakuStyle::parseDouble(const QVariant &value, double fallback)
{
    if (danmakuIsNumber(value)) return value.toDouble();
    // Null and invalid values become an empty text, which fails to parse and so ends in the
    // fallback.
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : fallback;
}

QRgb SpellingDanmakuStyle::parseColor(const QVariant &value, QRgb fallback)
{
    // An integer is taken as ARGB with its alpha as given; only the low 32 bits are kept.
    if (danmakuIsInteger(value)) return QRgb(value.toLongLong());
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    if (text.isEmpty()) return fallback;
    bool ok = false;
    qulonglong parsed = 0;
    if (text.startsWith(QLatin1Char('#'))) {
        QString hex = text.mid(1);
        // Six digits carry no alpha, so the colour is made opaque: "#1E90FF" becomes 0xFF1E90FF.
        // Without the prefix it would be fully transparent.
        if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
        parsed = hex.toULongLong(&ok, 16);
    } else if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        parsed = text.mid(2).toULongLong(&ok, 16);
    } else {
        parsed = text.toULongLong(&ok, 10);
    }
    return ok ? QRgb(parsed) : fallback;
}

QSizeF SpellingDanmakuStyle::parseSourceSize(const QVariantMap &config)
{
    const QVariantMap size = danmakuNested(config, "sourceSize");
    if (size.isEmpty()) return {kSourceWidth, kSourceHeight};
    const double w = parseDouble(danmakuEntry(size, "width"), kSourceWidth);
    const double h = parseDouble(danmakuEntry(size, "height"), kSourceHeight);
    // One side that is not positive resets both, so a given width is not paired with a default
    // height. Callers later divide by the height and clamp against both sides, which needs them
    // above zero.
    if (w <= 0 || h <= 0) return {kSourceWidth, kSourceHeight};
    return {w, h};
}

QRectF SpellingDanmakuStyle::parseCenterSlice(const QVariantMap &config, QSizeF source)
{
    const double w = source.width();
    // The default slice lines keep their proportion for other picture widths: a width of 693 gives
    // 110 and 560.
    const double defaultLeft = w * 220 / kSourceWidth;
    const double defaultRight = w * 1120 / kSourceWidth;
    double left = defaultLeft;
    double right = defaultRight;
    const QVariantMap slice = danmakuNested(config, "centerSlice");
    if (!slice.isEmpty()) {
        left = parseDouble(danmakuEntry(slice, "left"), defaultLeft);
        right = parseDouble(danmakuEntry(slice, "right"), defaultRight);
    }
    // The lines are judged as a pair, because one given line can clash with the other's default.
    // With width 693, a left of 600 and no right gives 600 >= 560, so both go back to 110 and 560.
    if (left < 0 || left >= right || right > w) {
        left = defaultLeft;
        right = defaultRight;
    }
    // The slice spans the full height, as the picture stretches only sideways.
    return QRectF(QPointF(left, 0), QPointF(right, source.height()));
}

QMarginsF SpellingDanmakuStyle::parseContentPadding(const QVariantMap &config, QSizeF source, double displayHeight)
{
    const double w = source.width();
    const double h = source.height();
    const double defaultLeft = w * 250 / kSourceWidth;
    const double defaultRight = w * 100 / kSourceWidth;
    const double defaultTop = h * 36 / kSourceHeight;
    const double defaultBottom = h * 48 / kSourceHeight;
    double left = defaultLeft, right = defaultRight, top = defaultTop, bottom = defaultBottom;
    const QVariantMap padding = danmakuNested(config, "contentPadding");
    if (!padding.isEmpty()) {
        left = std::clamp(parseDouble(danmakuEntry(padding, "left"), defaultLeft), 0.0, w);
        right = std::clamp(parseDouble(danmakuEntry(padding, "right"), defaultRight), 0.0, w);
        top = std::clamp(parseDouble(danmakuEntry(padding, "top"), defaultTop), 0.0, h);
        bottom = std::clamp(parseDouble(danmakuEntry(padding, "bottom"), defaultBottom), 0.0, h);
    }
    // Each side may be in range while the two together leave too little height for the text. Past
    // 60 % both return to their defaults, which take (36 + 48) / 280 = 30 %.
    if (top + bottom > 0.6 * h) {
        top = defaultTop;
        bottom = defaultBottom;
    }
    // Checks are done in source pixels, scaling comes last. At the default sizes the factor is 40
    // / 280, so a left padding of 250 becomes about 35.7.
    const double scale = displayHeight / h;
    return {left * scale, top * scale, right * scale, bottom * scale};
}

double SpellingDanmakuStyle::imageScale() const
{
    // With the defaults this is 280 / 40 = 7. The 1.0 stands in when either height is not
    // positive, which also avoids a division by zero.
    return sourceSize.height() > 0 && displayHeight > 0 ? sourceSize.height() / displayHeight : 1.0;
}

std::optional<QRectF> SpellingDanmakuStyle::displayCenterSlice() const
{
    // The negated comparisons also reject a height that is not a number, which "<= 0" would let
    // through.
    if (!centerSlice || !(sourceSize.height() > 0) || !(displayHeight > 0)) return std::nullopt;
    const double k = displayHeight / sourceSize.height();
    return QRectF(QPointF(centerSlice->left() * k, centerSlice->top() * k),
                  QPointF(centerSlice->right() * k, centerSlice->bottom() * k));
}

bool SpellingDanmakuStyle::hasNineSliceBubble() const
{
    return renderMode == QLatin1String(kNineSlice) && !imageUrl.isEmpty() && displayCenterSlice().has_value();
}

SpellingDanmakuStyle SpellingDanmakuStyle::fromDecoration(const std::optional<DecorationItemEntity> &decoration)
{
    SpellingDanmakuStyle style;
    // Without a decoration the built-in padding of 15 and 8 stays. A decoration with an empty
    // config goes on and gets padding derived from the picture size instead.
    if (!decoration) return style;
    const SpellingDanmakuStyle d;
    const QVariantMap config = decoration->configMap();
    const QString code = decoration->itemCode.value_or(QString());
    style.id = code.isEmpty() ? d.id : code;
    const QString name = decoration->itemName.value_or(QString());
    style.name = name.isEmpty() ? d.name : name;
    style.backgroundColor = parseColor(danmakuEntry(config, "backgroundColor"), d.backgroundColor);
    style.textColor = parseColor(danmakuEntry(config, "textColor"), d.textColor);
    style.borderColor = parseColor(danmakuEntry(config, "borderColor"), d.borderColor);
    style.borderWidth = std::clamp(parseDouble(danmakuEntry(config, "borderWidth"), d.borderWidth), 0.0, 8.0);
    style.radius = std::clamp(parseDouble(danmakuEntry(config, "radius"), d.radius), 0.0, 36.0);
    // The limits keep the running time bounded: 7600 ms divided by the speed lies between about
    // 2533 and 19000 ms.
    style.speed = std::clamp(parseDouble(danmakuEntry(config, "speed"), d.speed), 0.4, 3.0);
    style.imageUrl = decoration->displayUrl().trimmed();
    QString mode = decoration->renderMode.value_or(QString()).trimmed().toLower();
    // "image" is accepted as another name for the nine-slice mode, so later checks compare with
    // one value only.
    if (mode == QLatin1String("image")) mode = QString::fromLatin1(kNineSlice);
    style.renderMode = mode;
    style.sourceSize = parseSourceSize(config);
    style.displayHeight = std::clamp(parseDouble(danmakuEntry(config, "displayHeight"), d.displayHeight), 32.0, 64.0);
    // In other modes the slice stays unset, which makes displayCenterSlice() return nothing.
    if (mode == QLatin1String(kNineSlice)) style.centerSlice = parseCenterSlice(config, style.sourceSize);
    style.contentPadding = parseContentPadding(config, style.sourceSize, style.displayHeight);
    return style;
}

SpellingDanmakuStyle SpellingDanmakuStyleRegistry::getSenderStyle(const std::optional<UserEntity> &user)
{
    if (!user) return {};
    const UserEntity *source = &*user;
    const auto &cached = Account::instance().user();
    // The id must be present as well as equal, so that two records without one are not taken for
    // the same user. A sender record that has its own decorationMap is used as it is.
    if (!user->decorationMap && cached && user->userId && cached->userId == user->userId) source = &*cached;
    return SpellingDanmakuStyle::fromDecoration(source->equippedDecoration(QString::fromLatin1(SpellingDanmakuStyle::kSlot)));
}

SpellingDanmakuStyle SpellingDanmakuStyleRegistry::getStyle()
{
    const auto &cached = Account::instance().user();
    // With no cached account the default style is returned.
    if (!cached) return {};
    return SpellingDanmakuStyle::fromDecoration(cached->equippedDecoration(QString::fromLatin1(SpellingDanmakuStyle::kSlot)));
}
