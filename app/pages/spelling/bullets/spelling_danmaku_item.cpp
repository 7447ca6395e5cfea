/*
 * Lays out, draws and places one bubble. The constructor fits the text into the allowed width and
 * fixes the size and colours; loadPicture may later add a background picture without changing that
 * size. paint draws box and text directly, while pixmap keeps the result of paint and reuses it
 * until the pixel ratio changes or a picture arrives. SpellingDanmakuItem stores no position:
 * progress, position and rect derive it from the start time, the duration and the moment passed
 * in.
 */
#include "pages/spelling/bullets/spelling_danmaku_item.h"

#include "data/http/image_cache_util.h"
#include "pages/spelling/bullets/spelling_danmaku_motion.h"
#include "utils/lenient_int.h"
#include "utils/theme_util.h"
#include "widget/user/user_nickname.h"
#include "widget/user/vip_nickname_util.h"

#include <qdrawutil.h>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QString kNickSeparator = QStringLiteral("：");

// A colour over an opaque background (straight alpha).
QColor compositeOver(QRgb colour, QColor below)
{
    // The alpha weighs the colour against what lies below: black at alpha 51 over white has a =
    // 0.2 and gives 0.8 in each channel.
    const double a = qAlpha(colour) / 255.0;
    return QColor::fromRgbF(float(qRed(colour) / 255.0 * a + below.redF() * (1 - a)),
                            float(qGreen(colour) / 255.0 * a + below.greenF() * (1 - a)),
                            float(qBlue(colour) / 255.0 * a + below.blueF() * (1 - a)));
}

std::optional<qint64> vipLevelOf(const UserEntity &user)
{
    // A missing vip value, one that is not an object and an object without a level all count as no
    // level.
    if (!user.vip || !user.vip->is_object()) return std::nullopt;
    const auto it = user.vip->find("level");
    if (it == user.vip->end()) return std::nullopt;
    return lenientInt(*it);
}

double lineHeight()
{
    return std::ceil(SpellingDanmakuBubble::kTextPx * SpellingDanmakuBubble::kLineHeight);
}

} // namespace

SpellingDanmakuBubble::SpellingDanmakuBubble(std::optional<UserEntity> sender, QString text, bool isEntry,
                                             SpellingDanmakuStyle style, double windowWidth)
    : m_sender(std::move(sender)), m_text(std::move(text)), m_isEntry(isEntry), m_style(std::move(style))
{
    // Has to be set before layout(), which chooses padding, height and the member colour rule by
    // it.
    m_nineSlice = m_style.hasNineSliceBubble();
    layout(maxWidthFor(windowWidth));
}

SpellingDanmakuBubble::~SpellingDanmakuBubble()
{
    *m_alive = false;
}

double SpellingDanmakuBubble::maxWidthFor(double windowWidth)
{
    // A 500 px window allows 350 px, and from about 572 px on the cap of 400 holds. The outer max
    // turns the negative width of an invalid QSizeF into 0.
    return std::max(0.0, std::min(kMaxWidthShare * windowWidth, kMaxWidth));
}

QFont SpellingDanmakuBubble::textFont()
{
    return ThemeUtil::uiFont(kTextPx, QFont::Medium);
}

void SpellingDanmakuBubble::layout(double maxWidth)
{
    const QFontMetricsF metrics(textFont());
    const QString nick = (!m_isEntry && m_sender) ? m_sender->nick.value_or(QString()) : QString();
    const QString prefix = nick.isEmpty() ? QString() : nick + kNickSeparator;
    const QString full = prefix + m_text;

    const QMarginsF pad = m_nineSlice ? m_style.contentPadding : QMarginsF(kPadX, kPadY, kPadX, kPadY);
    const double room = std::max(0.0, maxWidth - pad.left() - pad.right());
    // With 400 px and the plain padding of 15 on each side, 370 px are left for the text. The cut
    // may fall inside the name: "Alice" shown as "Al…" makes the whole shown line the nickname,
    // while "Alice…" still starts with the full name and only the rest takes the text colour.
    m_shownText = metrics.horizontalAdvance(full) <= room ? full : metrics.elidedText(full, Qt::ElideRight, room);
    // The nickname keeps its colour as far as it is still shown.
    if (prefix.isEmpty()) m_shownNick.clear();
    else if (m_shownText.startsWith(nick) && m_shownText.size() > nick.size()) m_shownNick = nick;
    else m_shownNick = m_shownText; // cut inside the name

    const double textWidth = std::ceil(metrics.horizontalAdvance(m_shownText));
    double width = std::min(maxWidth, textWidth + pad.left() + pad.right());
    double height = 0;
    if (m_nineSlice) {
        height = m_style.displayHeight;
        // The fixed ends of the picture never squeeze.
        if (const auto slice = m_style.displayCenterSlice()) {
            // Scales the source width to the display height. A 120 by 60 source shown 30 high has
            // k = 0.5 and is 60 wide; with display slice lines at 20 and 40 the ends need 20 + (60
            // - 40) = 40 px. This minimum wins even over maxWidth.
            const double k = m_style.sourceSize.height() > 0 ? m_style.displayHeight / m_style.sourceSize.height() : 1.0;
            const double ends = slice->left() + (m_style.sourceSize.width() * k - slice->right());
            width = std::max(width, ends);
        }
    } else {
        height = lineHeight() + pad.top() + pad.bottom();
    }
    m_size = QSize(int(std::ceil(width)), int(std::ceil(height)));

    // The member colour only where it can be read, and never on a picture.
    m_nickColor = QColor::fromRgba(m_style.textColor);
    m_memberColor = false;
    if (!m_shownNick.isEmpty() && m_sender) {
        const QColor text = QColor::fromRgba(m_style.textColor);
        // What lies under a translucent bubble is unknown, so readability is judged against the
        // hardest case: white behind light text, black behind dark text.
        const bool light = VipNicknameStyle::relativeLuminance(text) > 0.5;
        const QColor behind = compositeOver(m_style.backgroundColor, light ? QColor(Qt::white) : QColor(Qt::black));
        UserNickname::Params params;
        params.text = nick;
        params.userId = m_sender->userId;
        params.currentUser = false;
        params.vipActive = m_sender->vipActive;
        params.vipEndAt = m_sender->vipEndAt;
        params.vipLevel = vipLevelOf(*m_sender);
        params.color = text;
        params.memberStyleAllowed = !m_nineSlice;
        params.memberColorReadable = VipNicknameStyle::readableOn(behind, light);
        params.dark = light;
        params.onOverlay = true;
        const UserNickname probe(params);
        m_memberColor = probe.usesMemberColor();
        m_nickColor = probe.nameColor();
    }
}

void SpellingDanmakuBubble::loadPicture(std::function<void()> onChanged)
{
    // Does nothing for a plain style, once a picture is there, or while a load is running, so
    // repeated calls start no second load.
    if (!m_nineSlice || !m_image.isNull() || m_load) return;
    // Another user's data: only a web address is fetched, never a path on this machine.
    const QString url = ImageCacheUtil::resolveImageUrl(m_style.imageUrl);
    if (url.isEmpty()) return;
    // Asks for the declared source height, not the display height, and for at least 1 pixel.
    const int decodeHeight = std::max(1, int(std::lround(m_style.sourceSize.height())));
    const imagedecode::DecodeSize size{std::nullopt, decodeHeight, false};
    const NetworkImageSource source{url, 1.0};
    // A cached picture is taken at once and onChanged is not called, as the caller has not drawn
    // the bubble yet or draws it again anyway on its next frame.
    if (const auto image = source.cached(size)) {
        m_image = *image;
        m_pixmapDpr = 0;
        return;
    }
    // The callbacks test whether this pointer has expired, not the flag's value. m_alive is
    // declared after m_load and so is destroyed before it, which means a callback that runs while
    // the load is being torn down already sees the bubble as gone.
    std::weak_ptr<bool> alive = m_alive;
    auto done = std::make_shared<std::function<void()>>(std::move(onChanged));
    m_load = source.load(
        size,
        [this, alive, done](QImage image) {
            if (alive.expired()) return;
            m_image = std::move(image);
            // No real pixel ratio is 0, so this forces pixmap() to draw again with the picture.
            // onChanged must leave the bubble alive, because m_load is still reset after it.
            m_pixmapDpr = 0;
            if (*done) (*done)();
            m_load.reset();
        },
        [this, alive](std::exception_ptr) {
            // The plain box stays.
            if (!alive.expired()) m_load.reset();
        });
}

const QPixmap &SpellingDanmakuBubble::pixmap(qreal dpr)
{
    if (m_pixmapDpr == dpr && !m_pixmap.isNull()) return m_pixmap;
    // Rounds up so that no edge is cut off: 101 by 31 at a ratio of 1.25 becomes 127 by 39 pixels.
    // The minimum of 1 keeps the pixmap from being null, which could neither be painted on nor be
    // reused.
    const QSize pixels(std::max(1, int(std::ceil(m_size.width() * dpr))), std::max(1, int(std::ceil(m_size.height() * dpr))));
    m_pixmap = QPixmap(pixels);
    m_pixmap.setDevicePixelRatio(dpr);
    m_pixmap.fill(Qt::transparent);
    QPainter painter(&m_pixmap);
    paint(painter, QPointF(0, 0));
    painter.end();
    m_pixmapDpr = dpr;
    return m_pixmap;
}

void SpellingDanmakuBubble::paint(QPainter &painter, const QPointF &topLeft) const
{
    const QRectF box(topLeft, QSizeF(m_size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_nineSlice && !m_image.isNull()) paintPicture(painter, box);
    else paintPlain(painter, box);
    paintText(painter, box);
    painter.restore();
}

void SpellingDanmakuBubble::paintPlain(QPainter &painter, const QRectF &box) const
{
    const double border = m_style.borderWidth;
    // A pen draws half its width to either side of the path, so the path moves in by half the
    // border. With a border of 2 the stroke covers exactly the outer 2 px of the box.
    const QRectF shape = border > 0 ? box.adjusted(border / 2, border / 2, -border / 2, -border / 2) : box;
    // A radius above half the shorter side becomes that half: 20 on a shape 31 high turns into
    // 15.5, a full pill end.
    const double radius = std::min({m_style.radius, shape.height() / 2, shape.width() / 2});
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter.fillPath(path, QColor::fromRgba(m_style.backgroundColor));
    if (border > 0) {
        QPen pen(QColor::fromRgba(m_style.borderColor));
        pen.setWidthF(border);
        painter.strokePath(path, pen);
    }
}

void SpellingDanmakuBubble::paintPicture(QPainter &painter, const QRectF &box) const
{
    const auto slice = m_style.centerSlice;
    if (!slice || m_style.sourceSize.width() <= 0 || m_style.sourceSize.height() <= 0) {
        paintPlain(painter, box);
        return;
    }
    // The slice lines are given in the declared source size; the picture may differ.
    const double sx = m_image.width() / m_style.sourceSize.width();
    // A 240 px wide image for a declared width of 120 has sx = 2, so slice lines at 40 and 80 give
    // fixed ends of 80 px each. The clamps keep both ends together within the image width.
    const int left = std::clamp(int(std::lround(slice->left() * sx)), 0, m_image.width());
    const int right = std::clamp(m_image.width() - int(std::lround(slice->right() * sx)), 0, m_image.width() - left);
    // The fixed ends are scaled by height to keep their proportions: an image 120 high in a box of
    // 30 draws an 80 px end 20 px wide. Only the part between them stretches sideways.
    const double k = box.height() / m_image.height();
    const QMargins source(left, 0, right, 0);
    const QMargins target(int(std::lround(left * k)), 0, int(std::lround(right * k)), 0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture = QPixmap::fromImage(m_image);
    qDrawBorderPixmap(&painter, box.toAlignedRect(), target, picture, picture.rect(), source, QTileRules());
}

void SpellingDanmakuBubble::paintText(QPainter &painter, const QRectF &box) const
{
    const QMarginsF pad = m_nineSlice ? m_style.contentPadding : QMarginsF(kPadX, kPadY, kPadX, kPadY);
    QRectF area = box.marginsRemoved(pad);
    if (m_nineSlice) {
        // Centred in the picture's height whatever the padding says.
        const double h = lineHeight();
        // The line is centred between the top and bottom padding: height 40, paddings 4 and 8 and
        // a line of 15 start it at 4 + (28 - 15) / 2 = 10.5. If the padding leaves less than a
        // line, the text keeps its height and sticks out evenly.
        area = QRectF(area.left(), box.top() + pad.top() + (box.height() - pad.top() - pad.bottom() - h) / 2,
                      std::max(0.0, area.width()), h);
    }
    painter.setFont(textFont());
    const QColor text = QColor::fromRgba(m_style.textColor);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (m_shownNick.isEmpty()) {
        painter.setPen(text);
        painter.drawText(area, flags, m_shownText);
        return;
    }
    painter.setPen(m_nickColor);
    painter.drawText(area, flags, m_shownNick);
    const double nickWidth = QFontMetricsF(textFont()).horizontalAdvance(m_shownNick);
    painter.setPen(text);
    // The rest starts where the nickname's advance ends, measured in the same font. When the cut
    // fell inside the name, nothing is left to draw here.
    painter.drawText(area.adjusted(nickWidth, 0, 0, 0), flags, m_shownText.mid(m_shownNick.size()));
}

// ---- the moving item ----------------------------------------------------------------------

double SpellingDanmakuItem::progress(qint64 nowMs) const
{
    // An item without a duration counts as over at once, which also avoids dividing by zero.
    if (durationMs <= 0) return 1.0;
    return std::clamp(double(nowMs - startedAtMs) / double(durationMs), 0.0, 1.0);
}

QPointF SpellingDanmakuItem::position(QSizeF area, qint64 nowMs) const
{
    return {spelling_danmaku_motion::leftOffset(area.width(), progress(nowMs)),
            spelling_danmaku_motion::topOffset(laneNumber, area.height(), isEntry)};
}

QRectF SpellingDanmakuItem::rect(QSizeF area, qint64 nowMs) const
{
    // An item without a bubble has a position but covers nothing.
    return {position(area, nowMs), bubble ? QSizeF(bubble->size()) : QSizeF()};
}
