/*
 * Turns a post into a share poster and a share text. generate() reads the texts into a Drawing,
 * awaits the pictures into the same struct one after another, then hands a copy to a worker, where
 * render() paints it and the PNG is written. render() gives the top band to the hero or the
 * default banner and places the footer below it, so the footer's positions count from its own top
 * edge. heroHeight() and coverRect() serve both decoding and drawing, which ties the decoded size
 * to the drawn size. Missing texts and pictures have fallbacks at each step.
 */
#include "pages/circle/share/circle_post_share_poster.h"

#include "core/clock.h"
#include "core/worker_task.h"
#include "data/http/image_cache_util.h"
#include "pages/main/utils/app_links.h"
#include "pages/circle/kit/circle_time_util.h"
#include "widget/poster/poster_blur.h"
#include "widget/poster/poster_kit.h"
#include "widget/user/vip_nickname_state.h"
#include "widget/user/vip_nickname_util.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using Style = PosterKit::TextStyle;

// Ignores the alpha byte of the value and gives an opaque colour, so the six-digit constants below
// work as they stand.
QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// Missing text counts as empty. Line breaks and tabs are whitespace too, so "a \n b" becomes "a b"
// and fits the footer's single summary line.
QString normalised(const std::optional<QString> &text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return text.value_or(QString()).trimmed().replace(spaces, QStringLiteral(" "));
}

// The longest start of `text` of at most `units` code units that ends between two
// characters.
QString cutOnCharacter(const QString &text, int units)
{
    if (text.size() <= units) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(units);
    // Position `units` may fall inside a character. With units 80 and a surrogate pair at indices
    // 79 and 80, the finder steps back to 79 and the pair is dropped whole. A first character
    // longer than the limit leaves an empty string.
    if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

// The picture drawn over a blurred, darkened copy of itself, cover-filling the band.
void drawHero(QPainter &p, const QImage &hero, const QRectF &band)
{
    p.save();
    p.setClipRect(band);
    // The backdrop is blurred at a quarter of its size: a blur this wide leaves no detail
    // a full-size pass would keep, and it costs a sixteenth. The margin keeps the blur's
    // transparent edges outside the band.
    constexpr double kScale = 4;
    // The blur radius shrinks with the picture: 22 / 4 = 5.5, which gives a margin of ceil(16.5) =
    // 17. For a 1080 x 720 band the backdrop is 270 + 34 by 180 + 34, so 304 x 214.
    const double sigma = CirclePostSharePosterGenerator::kHeroBlurSigma / kScale;
    const int margin = int(std::ceil(3 * sigma));
    const QSize small(int(std::ceil(band.width() / kScale)) + 2 * margin,
                      int(std::ceil(band.height() / kScale)) + 2 * margin);
    QImage backdrop(small, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::transparent);
    {
        QPainter b(&backdrop);
        b.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture covers the margin as well as the visible part, so the blur mixes in picture
        // colours at the band's edges instead of transparency.
        b.drawImage(CirclePostSharePosterGenerator::coverRect(hero.size(), QRectF(QPointF(0, 0), QSizeF(small))), hero);
    }
    PosterBlur::gaussian(backdrop, sigma);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle skips the margin and uses the unrounded quarter size, so the
    // enlargement is exactly 4 in both directions.
    p.drawImage(band, backdrop,
                QRectF(margin, margin, band.width() / kScale, band.height() / kScale));
    p.fillRect(band, QColor(0, 0, 0, int(std::lround(255 * 0.22))));

    // The sharp picture stays whole, at least 54 px from each edge. A 3000 x 2000 photo gets a
    // band of 1080 x 620, hence a box of 972 x 512; the smaller scale, 0.256, makes it 768 x 512
    // with its left edge at 156.
    const QRectF shown = CirclePostSharePosterGenerator::containRect(hero.size(), band.adjusted(54, 54, -54, -54));
    // The shadow: the rounded picture's shape 10 px lower, black at 20 %, blurred
    // (sigma 18) at half size.
    {
        constexpr double kShadowScale = 2;
        const double shadowSigma = 18 / kShadowScale;
        // Room for the blur to fade out: at half size the sigma is 9, so the pad is 27. Without it
        // the shadow would end in a hard edge.
        const int pad = int(std::ceil(3 * shadowSigma));
        QImage shadow(QSize(int(std::ceil(shown.width() / kShadowScale)) + 2 * pad,
                            int(std::ceil(shown.height() / kShadowScale)) + 2 * pad),
                      QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter s(&shadow);
            s.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(pad, pad, shown.width() / kShadowScale, shown.height() / kShadowScale),
                                 14 / kShadowScale, 14 / kShadowScale);
            s.fillPath(shape, QColor(0, 0, 0, int(std::lround(255 * 0.2))));
        }
        PosterBlur::gaussian(shadow, shadowSigma);
        // The pad is taken back at full scale (27 * 2 = 54 px left and up), so the shape inside
        // the shadow image lands right under the picture, moved only by the 10 px drop.
        p.drawImage(QRectF(shown.left() - pad * kShadowScale, shown.top() + 10 - pad * kShadowScale,
                           shadow.width() * kShadowScale, shadow.height() * kShadowScale),
                    shadow);
    }
    p.save();
    QPainterPath rounded;
    rounded.addRoundedRect(shown, 14, 14);
    p.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps the band's clip in force while the corners are rounded. The inner restore
    // removes just the rounded clip, the outer one returns the painter as the caller had it.
    p.setClipPath(rounded, Qt::IntersectClip);
    p.drawImage(shown, hero);
    p.restore();
    p.restore();
}

// Used when there is no hero. The text offsets count from the band's top and assume kBannerHeight:
// the last line starts at 412 of 560, so a lower band would cut into the text.
void drawDefaultBanner(QPainter &p, const QRectF &band)
{
    p.save();
    p.setClipRect(band); // the circles reach past the band
    QLinearGradient gradient(band.topLeft(), band.bottomRight());
    gradient.setColorAt(0, rgb(0xF7FAFF));
    gradient.setColorAt(0.5, rgb(0xEFF6FF));
    gradient.setColorAt(1, rgb(0xF8FAFD));
    p.fillRect(band, gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor blue = rgb(0x0099FF);
    blue.setAlphaF(0.09f);
    p.setBrush(blue);
    p.drawEllipse(QPointF(band.right() - 150, band.top() + 118), 232, 232);
    QColor yellow = rgb(0xFFC857);
    yellow.setAlphaF(0.13f);
    p.setBrush(yellow);
    p.drawEllipse(QPointF(band.left() + 72, band.bottom() - 80), 200, 200);
    // Limits the text to 648 px of the 1080, which keeps it in the left part, away from most of
    // the blue circle on the right.
    const double width = band.width() * 0.6;
    PosterKit::drawText(p, QStringLiteral("Sorvantine"), {72, band.top() + 210}, width, Style{82, 800, 1.1, rgb(0x20242A)});
    PosterKit::drawText(p, QStringLiteral("把故事写下去"), {76, band.top() + 324}, width, Style{44, 800, 1.22, rgb(0x0099FF)});
    PosterKit::drawText(p, QStringLiteral("网文社区 · 分享好内容"), {76, band.top() + 412}, width,
                        Style{28, 600, 1.25, rgb(0x7B8490)});
    p.restore();
}

// Draws the picture, or the name's initial, inside a circle, then the frame on top. The order
// matters because the frame partly overlaps the disc.
void drawAvatar(QPainter &p, const QRectF &square, const QImage &avatar, const QImage &frame, const QString &name)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(square);
    p.setClipPath(circle);
    if (!avatar.isNull()) {
        // Covering instead of fitting lets a picture that is not square fill the disc; what
        // overhangs the square is clipped away.
        p.drawImage(CirclePostSharePosterGenerator::coverRect(avatar.size(), square), avatar);
    } else {
        p.fillPath(circle, rgb(0xEFF2F6));
        PosterKit::drawText(p, CirclePostSharePosterGenerator::initialOf(name), {square.left(), square.top() + 17},
                            square.width(), Style{28, 800, 0, rgb(0xB8C0CC)}, 1, QStringLiteral("..."), Qt::AlignHCenter);
    }
    // The circular clip must be gone before the frame is drawn, since the frame is larger than the
    // disc and would lose its outer ring.
    p.restore();
    if (!frame.isNull()) {
        // For the 72 px avatar the frame's box is about 85 px, so it reaches some 6.5 px past the
        // avatar on each side, around the same centre.
        const double side = 1.18 * square.width();
        const QRectF frameSquare(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(CirclePostSharePosterGenerator::containRect(frame.size(), frameSquare), frame);
        p.restore();
    }
}

// Two columns: texts from x 72 to 794, and the app name with the QR code from 828 to 1026. The
// texts are held to one line each, because the rows have fixed offsets and a second line would run
// into the next row.
void drawFooter(QPainter &p, const QRectF &band, const CirclePostSharePosterGenerator::Drawing &d)
{
    const double t = band.top();
    drawAvatar(p, QRectF(72, t + 52, 72, 72), d.avatar, d.frame, d.initialName);
    const QColor nickColour = d.vipNickname ? VipNicknameStyle::color(false) : rgb(0x262A30);
    PosterKit::drawText(p, d.nick, {164, t + 48}, 630, Style{28, 700, 1.2, nickColour}, 1);
    PosterKit::drawText(p, QStringLiteral("发布时间 ") + d.time, {164, t + 88}, 630, Style{24, 500, 1.25, rgb(0x9AA1AA)}, 1);
    {
        // 132 x 42 px; the corner radius of 21 is half the height, which makes the ends full half
        // circles.
        const QRectF pill(QPointF(72, t + 148), QPointF(204, t + 190));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(pill, 21, 21);
        p.fillPath(shape, rgb(0xF1F5FA));
        p.setFont(PosterKit::font(21, 700));
        p.setPen(rgb(0x697381));
        p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("来自网文社区"));
        p.restore();
    }
    PosterKit::drawText(p, d.title, {72, t + 206}, 722, Style{34, 800, 1.22, rgb(0x20242A)}, 1);
    // An empty summary leaves its row blank; the rows above do not move.
    if (!d.summary.isEmpty())
        PosterKit::drawText(p, d.summary, {72, t + 264}, 722, Style{27, 500, 1.25, rgb(0x8F96A3)}, 1);
    // The app's name is never cut: centred on its column, it may reach 12 px past it on
    // either side (the default face sets it wider than the column).
    PosterKit::drawText(p, QStringLiteral("Sorvantine"), {828, t + 44}, 198, Style{34, 800, 1.05, rgb(0x0099FF)}, 1,
                        QStringLiteral("..."), Qt::AlignHCenter);
    PosterKit::drawText(p, QStringLiteral("扫码下载APP"), {840, t + 80}, 174, Style{20, 600, 1.1, rgb(0x8F96A3)}, 1,
                        QStringLiteral("..."), Qt::AlignHCenter);
    PosterKit::drawQr(p, QRectF(QPointF(842, t + 116), QPointF(1008, t + 282)), d.downloadPage);
}

} // namespace

// Both limits are strict, so a ratio of exactly 0.72 or 1.45 gets the middle height. A 1000 x 1500
// picture has 0.67 and gets 900.
int CirclePostSharePosterGenerator::heroHeight(const QSize &hero)
{
    // Also keeps a zero height out of the division below.
    if (hero.isEmpty()) return kBannerHeight;
    const double ratio = double(hero.width()) / hero.height();
    if (ratio < 0.72) return 900;
    if (ratio > 1.45) return 620;
    return 720;
}

// The larger scale wins, so the result fills the box and may overhang it evenly on two sides;
// callers that draw with it rely on a clip or the image's edge. A 400 x 200 image in a 72 px
// square at 0 scales by 0.36 to 144 x 72, with left at -36.
QRectF CirclePostSharePosterGenerator::coverRect(const QSizeF &image, const QRectF &box)
{
    if (image.isEmpty()) return box;
    const double s = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * s;
    return QRectF(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                  size.width(), size.height());
}

// The smaller scale wins, so the whole image stays inside the box, centred. The same 400 x 200
// image in a 72 px square becomes 72 x 36, with top at 18.
QRectF CirclePostSharePosterGenerator::containRect(const QSizeF &image, const QRectF &box)
{
    if (image.isEmpty()) return box;
    const double s = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * s;
    return QRectF(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                  size.width(), size.height());
}

QString CirclePostSharePosterGenerator::title(const CirclePostEntity &post)
{
    for (const std::optional<QString> *text : {&post.title, &post.summary, &post.content}) {
        const QString trimmed = text->value_or(QString()).trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return QStringLiteral("网文社区帖子");
}

// Pass the result of title(): when the title was itself taken from the summary, the comparison
// stops the same words from appearing twice. A post with nothing but the summary "Hello" has the
// title "Hello" and an empty summary.
QString CirclePostSharePosterGenerator::summary(const CirclePostEntity &post, const QString &title)
{
    for (const std::optional<QString> *text : {&post.summary, &post.content}) {
        const QString value = normalised(*text);
        if (!value.isEmpty() && value != title) return value;
    }
    return QString();
}

// The trailing time keeps two posters of one post apart unless they are named in the same
// millisecond. Without an id both parts are times.
QString CirclePostSharePosterGenerator::fileName(const CirclePostEntity &post)
{
    const QString id = post.id ? QString::number(*post.id) : QString::number(core::Clock::instance().nowMs());
    return QStringLiteral("circle-post-") + id + QLatin1Char('-') + QString::number(core::Clock::instance().nowMs());
}

QString CirclePostSharePosterGenerator::initialOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("用");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // The finder gives -1 when it has no further boundary; one code unit is then taken so the
    // initial is never empty.
    return trimmed.left(end > 0 ? end : 1);
}

QString CirclePostSharePosterGenerator::shareText(const CirclePostEntity &post, const QString &downloadPage)
{
    const QString heading = title(post);
    QStringList lines{QStringLiteral("我在Sorvantine看到一篇网文社区帖子：") + heading};
    const QString nick = post.author && post.author->nick ? post.author->nick->trimmed() : QString();
    if (!nick.isEmpty()) lines << QStringLiteral("作者：") + nick;
    QString line = summary(post, heading);
    // The dots come on top of the limit, so a long summary takes up to 83 code units.
    if (line.size() > kShareSummaryUnits) line = cutOnCharacter(line, kShareSummaryUnits) + QStringLiteral("...");
    // summary() already differs from the heading, but cutting can make the two equal, for example
    // when the title is that same shortened text with its dots; the line is then left out.
    if (!line.isEmpty() && line != heading) lines << line;
    lines << QStringLiteral("下载Sorvantine参与讨论：") + downloadPage;
    return lines.join(QLatin1Char('\n'));
}

// Reads the VIP state of the current session, so generate() calls it before its first await and
// the poster keeps the answer from that moment.
CirclePostSharePosterGenerator::Drawing CirclePostSharePosterGenerator::drawingFor(const CirclePostEntity &post,
                                                                                   const QString &downloadPage)
{
    Drawing d;
    const std::optional<CircleAuthorEntity> &author = post.author;
    const std::optional<QString> nick = author ? author->nick : std::nullopt;
    // The untrimmed nick is enough here because initialOf() trims it. A missing nick yields "用",
    // the same initial a blank one gets.
    d.initialName = nick.value_or(QStringLiteral("用户"));
    d.nick = nick.value_or(QString()).trimmed();
    if (d.nick.isEmpty()) d.nick = QStringLiteral("用户");
    if (author) {
        const qint64 level = author->vip && author->vip->level ? *author->vip->level : 0;
        d.vipNickname = VipNicknameState::instance().isActive(false, author->id, std::nullopt, std::nullopt, level);
    }
    // The publishing time comes first, the creation time stands in for it, and an empty result
    // from the formatter reads "刚刚".
    d.time = CircleTimeUtil::format(post.publishedAt ? post.publishedAt : post.createdAt);
    if (d.time.isEmpty()) d.time = QStringLiteral("刚刚");
    d.title = title(post);
    d.summary = summary(post, d.title);
    d.downloadPage = downloadPage;
    return d;
}

QImage CirclePostSharePosterGenerator::render(const Drawing &d)
{
    const int hero = d.hero.isNull() ? kBannerHeight : heroHeight(d.hero.size());
    QImage image(kWidth, hero + kFooterHeight, QImage::Format_ARGB32_Premultiplied);
    // The footer paints no background of its own, so this fill is what lies behind its texts.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF band(0, 0, kWidth, hero);
    if (d.hero.isNull()) drawDefaultBanner(p, band);
    else drawHero(p, d.hero, band);
    drawFooter(p, QRectF(0, hero, kWidth, kFooterHeight), d);
    p.end();
    return image;
}

// The arguments are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<QImage> CirclePostSharePosterGenerator::loadNetworkImage(QString address, bool heroScale)
{
    if (address.trimmed().isEmpty()) co_return QImage();
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> reading = ImageCacheUtil::getBytes(address);
        bytes = co_await std::move(reading);
    } catch (...) {
        co_return QImage(); // a picture that cannot be had is simply left out
    }
    // Decoded on a worker: a 12-megapixel photo takes longer than a frame even scaled.
    QImage image;
    // The worker writes into locals of this coroutine by reference. They stay alive because the
    // frame is suspended until the await below completes; `image` must not be read before that.
    std::function<void()> work = [&bytes, &image, heroScale] { image = decodeImage(bytes, heroScale); };
    QCoro::Task<> decoding = core::runInWorker(std::move(work), "circle.sharePosterImage");
    co_await std::move(decoding);
    co_return image;
}

QImage CirclePostSharePosterGenerator::decodeImage(const QByteArray &bytes, bool heroScale)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (heroScale) {
        // A large photo is decoded at the size it is drawn at (covering the band), not
        // at its own: a 12-megapixel hero would cost far more than the whole poster.
        const QSize size = reader.size();
        // The size normally comes from the image header without decoding the pixels. When the
        // format cannot tell it, the picture is decoded at full size.
        if (size.isValid() && !size.isEmpty()) {
            const QSizeF cover = coverRect(size, QRectF(0, 0, kWidth, heroHeight(size))).size();
            // Scaling only ever goes down. A 4000 x 3000 photo gets a 720 px band and is read at
            // 1080 x 810, while an 800 x 600 one keeps its size and is enlarged when drawn.
            if (cover.width() < size.width()) reader.setScaledSize(cover.toSize().expandedTo(QSize(1, 1)));
        }
    }
    return reader.read();
}

QCoro::Task<QImage> CirclePostSharePosterGenerator::loadAvailableImage(QString address, bool available)
{
    if (!available) {
        try {
            // A failed eviction is swallowed, since the poster goes on without this picture either
            // way.
            QCoro::Task<> evicting = ImageCacheUtil::evict(address);
            co_await std::move(evicting);
        } catch (...) {
        }
        co_return QImage();
    }
    QCoro::Task<QImage> loading = loadNetworkImage(address);
    co_return co_await std::move(loading);
}

// Tries the pictures in list order and stops at the first that decodes, so later ones are not
// fetched. The cover gets its turn only after the whole list has failed.
QCoro::Task<QImage> CirclePostSharePosterGenerator::loadHeroImage(CirclePostEntity post)
{
    for (const CirclePostImageEntity &picture : post.imageList) {
        const QString address = picture.qiniuKey.value_or(QString());
        if (picture.imageAvailable == false) {
            try {
                QCoro::Task<> evicting = ImageCacheUtil::evict(address);
                co_await std::move(evicting);
            } catch (...) {
            }
            continue;
        }
        if (address.trimmed().isEmpty()) continue;
        QCoro::Task<QImage> loading = loadNetworkImage(address, true);
        QImage image = co_await std::move(loading);
        if (!image.isNull()) co_return image;
    }
    const QString cover = post.coverImage.value_or(QString());
    // A cover marked unavailable is dropped from the cache and not fetched, which leads to the
    // default banner.
    if (post.coverImageAvailable == false) {
        try {
            QCoro::Task<> evicting = ImageCacheUtil::evict(cover);
            co_await std::move(evicting);
        } catch (...) {
        }
        co_return QImage();
    }
    if (cover.trimmed().isEmpty()) co_return QImage();
    QCoro::Task<QImage> loading = loadNetworkImage(cover, true);
    co_return co_await std::move(loading);
}

QCoro::Task<QString> CirclePostSharePosterGenerator::generate(CirclePostEntity post)
{
    Drawing drawing = drawingFor(post, AppLinks::downloadPageUrl());
    // One after the other: the hero candidates in order, then the avatar, then the frame.
    QCoro::Task<QImage> hero = loadHeroImage(post);
    drawing.hero = co_await std::move(hero);
    // Refers into `post`, which this coroutine holds by value, so it remains valid across the
    // awaits below.
    const std::optional<CircleAuthorEntity> &author = post.author;
    // Without an author the address is blank and counts as available, so nothing is evicted and
    // the load returns none at once; the initial is drawn instead.
    QCoro::Task<QImage> avatar = loadAvailableImage(author ? author->avatar.value_or(QString()) : QString(),
                                                    !(author && author->avatarAvailable == false));
    drawing.avatar = co_await std::move(avatar);
    const std::optional<DecorationItemEntity> frame = author ? author->avatarFrame() : std::nullopt;
    QCoro::Task<QImage> framing = loadNetworkImage(frame ? frame->displayUrl() : QString());
    drawing.frame = co_await std::move(framing);

    const QString relative = QString::fromLatin1(kFolder) + fileName(post) + QStringLiteral(".png");
    QString path;
    // The drawing is copied into the closure, sharing pixel data, while `path` is a reference into
    // this frame. The path is set only once the await below has finished.
    std::function<void()> work = [drawing, relative, &path] {
        path = PosterKit::writeTemporaryPng(render(drawing), relative, 50, "empty poster bytes");
    };
    QCoro::Task<> drawingOnWorker = core::runInWorker(std::move(work), "circle.sharePoster");
    co_await std::move(drawingOnWorker);
    co_return path;
}
