/*
 * Turns a post into the texts, colours, images and tags of its card, computing each on request and
 * caching nothing. The cover methods all go through _displayImages(), and the title and summary
 * lines share one trimming rule, so that blank text counts as missing text. Missing optional
 * fields fall back to a default rather than failing.
 */
#include "pages/circle/feed/circle_post_card_model.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "utils/theme_util.h"

#include <QStringList>

namespace {

QString circleCardTrimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

// Keeps a reference to the post, not a copy: the post must outlive the model, and later changes to
// it show in the next call.
CirclePostCardModel::CirclePostCardModel(const CirclePostEntity &post, bool promoted, bool profilePinned)
    : m_post(post)
    , m_promoted(promoted)
    , m_profilePinned(profilePinned)
{
}

bool CirclePostCardModel::isSpecial() const
{
    return m_post.announcement.value_or(false) || m_post.activity.value_or(false);
}

QList<CirclePostImageEntity> CirclePostCardModel::_previewImages() const
{
    QList<CirclePostImageEntity> images;
    // An image without a key is left out, whatever its other fields say.
    for (const CirclePostImageEntity &image : m_post.imageList)
        if (image.qiniuKey && !image.qiniuKey->isEmpty()) images.append(image);
    return images;
}

QList<CirclePostImageEntity> CirclePostCardModel::_displayImages() const
{
    // The cover stands in only when no listed image has a key, so the result holds either the
    // post's own images or a single cover.
    QList<CirclePostImageEntity> images = _previewImages();
    if (!images.isEmpty()) return images;
    const QString cover = circleCardTrimmed(m_post.coverImage);
    if (cover.isEmpty()) return images;
    CirclePostImageEntity image;
    image.qiniuKey = cover;
    // An unset flag differs from false, so unknown availability counts as available.
    image.imageAvailable = m_post.coverImageAvailable != false;
    images.append(image);
    return images;
}

std::optional<CirclePostImageEntity> CirclePostCardModel::_coverImageEntity() const
{
    const QList<CirclePostImageEntity> images = _displayImages();
    if (images.isEmpty()) return std::nullopt;
    return images.first();
}

QString CirclePostCardModel::_coverImage() const
{
    if (const auto first = _coverImageEntity()) return first->qiniuKey.value_or(QString());
    // Reached only when no image can be shown, so the raw cover is unset, empty or blank here.
    return m_post.coverImage.value_or(QString());
}

bool CirclePostCardModel::_coverImageAvailable() const
{
    if (const auto first = _coverImageEntity()) return first->imageAvailable != false;
    return m_post.coverImageAvailable != false;
}

bool CirclePostCardModel::isLongCover() const
{
    const auto first = _coverImageEntity();
    if (!first) return false;
    const qint64 width = first->width.value_or(0);
    const qint64 height = first->height.value_or(0);
    // Rejects unknown sides and keeps the division away from zero.
    if (width <= 0 || height <= 0) return false;
    // A cover of 300 by 1200 gives 4.0 and is long; 300 by 1190 gives about 3.97 and is not.
    return static_cast<double>(height) / static_cast<double>(width) >= kLongImageRatio;
}

QString CirclePostCardModel::displayTitle(const CirclePostEntity &post)
{
    for (const auto *field : {&post.title, &post.summary, &post.content}) {
        const QString text = circleCardTrimmed(*field);
        if (!text.isEmpty()) return text;
    }
    return QString::fromUtf8(kUntitled);
}

QString CirclePostCardModel::_displaySummary() const
{
    // Without a title the title line already shows the summary or content, so this line stays
    // empty rather than repeat it.
    if (circleCardTrimmed(m_post.title).isEmpty()) return QString();
    const QString title = _displayTitle();
    const QString summary = circleCardTrimmed(m_post.summary);
    // A text equal to the title is skipped: title "A", summary "A" and content "B" give "B".
    if (!summary.isEmpty() && summary != title) return summary;
    const QString content = circleCardTrimmed(m_post.content);
    if (!content.isEmpty() && content != title) return content;
    return QString();
}

QString CirclePostCardModel::firstCommentPrefix() const
{
    if (!m_post.firstComment || circleCardTrimmed(m_post.firstComment->content).isEmpty()) return QString();
    QString nick = circleCardTrimmed(m_post.firstComment->authorNick);
    if (nick.isEmpty()) nick = QStringLiteral("用户");
    return nick + QStringLiteral("：");
}

QString CirclePostCardModel::_firstCommentText() const
{
    const QString prefix = firstCommentPrefix();
    // An empty prefix means there is no comment with text, so firstComment is set past this point.
    if (prefix.isEmpty()) return QString();
    return prefix + circleCardTrimmed(m_post.firstComment->content);
}

QString CirclePostCardModel::_displayTime() const
{
    // The creation time is used only when no publishing time is set.
    return CircleTimeUtil::format(m_post.publishedAt ? m_post.publishedAt : m_post.createdAt);
}

QColor CirclePostCardModel::_statusColor() const
{
    const QString status = m_post.status.value_or(QString());
    if (status == QLatin1String("1")) return orangeAccent();
    if (status == QLatin1String("3")) return redAccent();
    if (status == QLatin1String("4")) return blueGrey();
    return ThemeUtil::subtitleColor();
}

QColor CirclePostCardModel::_specialColor() const
{
    // Announcement wins over activity when a post is both.
    return m_post.announcement.value_or(false) ? redAccent() : accentBlue();
}

QString CirclePostCardModel::_specialMetaText() const
{
    QStringList parts;
    const QString nick = m_post.author ? circleCardTrimmed(m_post.author->nick) : QString();
    if (!nick.isEmpty()) parts << nick;
    // The view count is always present, 0 when unknown, while a blank nick or empty time is left
    // out and leaves no stray separator.
    parts << CircleStyle::formatCount(m_post.viewCount.value_or(0)) + QStringLiteral("浏览");
    const QString time = _displayTime();
    if (!time.isEmpty()) parts << time;
    return parts.join(QStringLiteral(" · "));
}

QList<CirclePostCardTag> CirclePostCardModel::_tagList() const
{
    QList<CirclePostCardTag> tags;
    const auto add = [&](bool when, const char *text, const QColor &color) {
        if (when) tags.append({QString::fromUtf8(text), color});
    };
    const QString status = m_post.status.value_or(QString());
    add(m_promoted, "推广", accentBlue());
    add(m_profilePinned, "主页置顶", ThemeUtil::titleColor());
    add(status == QLatin1String("1"), "待审核", orangeAccent());
    add(status == QLatin1String("3"), "未通过", redAccent());
    add(status == QLatin1String("4"), "已隐藏", blueGrey());
    add(m_post.commentClosed.value_or(false), "评论已关闭", blueGrey());
    add(m_post.top.value_or(false), "社区置顶", orangeAccent());
    add(m_post.announcement.value_or(false), "公告", redAccent());
    add(m_post.activity.value_or(false), "活动", accentBlue());
    add(m_post.essence.value_or(false), "精华", deepPurpleAccent());
    // The if is needed because arguments are evaluated before add() runs, and poll may be unset.
    if (m_post.poll) add(true, m_post.poll->multipleChoice.value_or(false) ? "多选投票" : "单选投票", orangeAccent());
    add(m_post.redPacket.has_value(), "积分红包", redAccent());
    add(m_post.aiGenerated.value_or(false), "AI声明", blueGrey());
    return tags;
}
