/*
 * Turns a post's optional fields into texts, colours and sizes for display, with a fallback where
 * a field is missing. The status codes "1", "3", "4" and "5" are matched separately in tagList,
 * statusColor, statusNotice and bottomNoticeText, so a change to one code has to reach all four.
 * For the grid, gridColumns feeds tileSize and both feed gridHeight, so the three agree as long as
 * they are given the same width. The sum from pollDenominator serves as the divisor in
 * pollBarFraction.
 */
#include "pages/circle/post_detail/circle_post_detail_rules.h"

#include <algorithm>

namespace {

using Model = CirclePostCardModel;

// A missing status becomes an empty string. That matches none of the codes, so callers end in
// their last, general branch.
QString statusOf(const CirclePostEntity &post)
{
    return post.status.value_or(QString());
}

} // namespace

// At most one of the four status labels can apply, while the flags below them are independent, so
// a post may carry several tags or none. The order of the add calls is the order of the list.
QList<CirclePostCardTag> CirclePostDetailRules::tagList(const CirclePostEntity &post)
{
    QList<CirclePostCardTag> tags;
    const auto add = [&](bool when, const char *text, const QColor &color) {
        if (when) tags.append({QString::fromUtf8(text), color});
    };
    const QString status = statusOf(post);
    add(status == QLatin1String("1"), "待审核", Model::orangeAccent());
    add(status == QLatin1String("3"), "未通过", Model::redAccent());
    add(status == QLatin1String("4"), "已隐藏", Model::blueGrey());
    add(status == QLatin1String("5"), "已删除", Model::redAccent());
    add(post.commentClosed.value_or(false), "评论已关闭", Model::blueGrey());
    add(post.top.value_or(false), "社区置顶", Model::orangeAccent());
    add(post.announcement.value_or(false), "公告", Model::redAccent());
    add(post.activity.value_or(false), "活动", Model::accentBlue());
    add(post.essence.value_or(false), "精华", Model::deepPurpleAccent());
    // The poll is tested outside add because the label reads post.poll, and arguments are
    // evaluated before the call: with no poll, the read would go through an empty optional.
    if (post.poll) add(true, post.poll->multipleChoice.value_or(false) ? "多选投票" : "单选投票", Model::orangeAccent());
    // Presence alone decides here. A red packet that is no longer available keeps its tag, and
    // redPacketHeadline tells the reader that it has ended.
    add(post.redPacket.has_value(), "积分红包", Model::redAccent());
    add(post.aiGenerated.value_or(false), "AI声明", Model::blueGrey());
    return tags;
}

QColor CirclePostDetailRules::statusColor(const CirclePostEntity &post)
{
    const QString status = statusOf(post);
    if (status == QLatin1String("1")) return Model::orangeAccent();
    if (status == QLatin1String("3") || status == QLatin1String("5")) return Model::redAccent();
    if (status == QLatin1String("4")) return Model::blueGrey();
    return Model::accentBlue();
}

bool CirclePostDetailRules::shouldShowStatusNotice(const CirclePostEntity &post)
{
    return !(post.isPublished() && !post.pendingEdit.value_or(false));
}

CirclePostDetailNotice CirclePostDetailRules::statusNotice(const CirclePostEntity &post)
{
    const QString status = statusOf(post);
    // Tested before the codes: a published post with a pending edit would otherwise pass them all
    // and end in the general text at the bottom.
    if (post.pendingEdit.value_or(false) && post.isPublished())
        return {QStringLiteral("assets/svgs/circle_detail_pending.svg"), Model::accentBlue(),
                QStringLiteral("这篇帖子已有修改内容在审核中，审核通过后会更新展示；审核完成前暂不能再次编辑。")};
    if (status == QLatin1String("1"))
        return {QStringLiteral("assets/svgs/circle_detail_hourglass.svg"), Model::orangeAccent(),
                QStringLiteral("帖子正在审核中，暂不可评论、点赞、收藏、投票或支持作者。")};
    if (status == QLatin1String("3")) {
        // A reason made of blanks counts as none, so the text then closes with a full stop instead
        // of an empty "原因：".
        const QString reason = post.reviewReason.value_or(QString()).trimmed();
        QString text = QStringLiteral("帖子审核未通过，暂不可评论、点赞、收藏、投票或支持作者");
        text += reason.isEmpty() ? QStringLiteral("。") : QStringLiteral("。原因：") + reason;
        return {QStringLiteral("assets/svgs/circle_detail_error.svg"), Model::redAccent(), text};
    }
    if (status == QLatin1String("4"))
        return {QStringLiteral("assets/svgs/circle_detail_hidden.svg"), Model::blueGrey(),
                QStringLiteral("帖子已隐藏，普通用户暂不可见，也不能继续互动。")};
    if (status == QLatin1String("5"))
        return {QStringLiteral("assets/svgs/circle_detail_delete.svg"), Model::redAccent(),
                QStringLiteral("帖子已删除，不能继续查看或互动。")};
    // Reached for a missing or unlisted status, and also for a published post without a pending
    // edit. Ask shouldShowStatusNotice first, or such a post gets this text.
    return {QStringLiteral("assets/svgs/circle_detail_info.svg"), Model::accentBlue(), QStringLiteral("当前帖子暂不可互动。")};
}

QString CirclePostDetailRules::bottomNoticeText(const std::optional<CirclePostEntity> &post)
{
    // Closed comments win over the status: a post with status "1" and closed comments gives
    // "评论已关闭".
    if (post && post->commentClosed.value_or(false)) return QStringLiteral("评论已关闭");
    if (!post) return QStringLiteral("帖子暂不可互动");
    const QString status = statusOf(*post);
    if (status == QLatin1String("1")) return QStringLiteral("审核中，暂不可互动");
    if (status == QLatin1String("3")) return QStringLiteral("未通过，暂不可互动");
    if (status == QLatin1String("4")) return QStringLiteral("已隐藏，暂不可互动");
    if (status == QLatin1String("5")) return QStringLiteral("已删除，暂不可互动");
    return QStringLiteral("当前帖子暂不可互动");
}

QList<CirclePostImageEntity> CirclePostDetailRules::gridImages(const CirclePostEntity &post)
{
    QList<CirclePostImageEntity> images;
    for (const CirclePostImageEntity &image : post.imageList)
        if (image.qiniuKey && !image.qiniuKey->trimmed().isEmpty()) images.append(image);
    if (!images.isEmpty()) return images;
    const QString cover = post.coverImage.value_or(QString()).trimmed();
    if (cover.isEmpty()) return images;
    CirclePostImageEntity image;
    image.qiniuKey = cover;
    // An unknown availability of the cover counts as available.
    image.imageAvailable = post.coverImageAvailable.value_or(true);
    images.append(image);
    return images;
}

int CirclePostDetailRules::gridColumns(double availableWidth)
{
    // The bound itself still gives two columns: 720 yields 2, 721 yields 3.
    return availableWidth > kThreeColumnsAbove ? 3 : 2;
}

QSizeF CirclePostDetailRules::tileSize(double availableWidth)
{
    const int columns = gridColumns(availableWidth);
    // The gaps are taken off before the division. A width of 410 has 2 columns and one gap, so
    // tiles are (410 - 10) / 2 = 200 wide and 144 high; 740 has 3 columns, giving 240 by 172.8. A
    // width smaller than the gaps gives 0, not a negative size.
    const double w = std::max(0.0, (availableWidth - (columns - 1) * kGridGap) / columns);
    return {w, w * kTileAspect};
}

double CirclePostDetailRules::gridHeight(int count, double availableWidth)
{
    if (count <= 0) return 0;
    const int columns = gridColumns(availableWidth);
    // Rounds up, so a partly filled row counts in full. Three images at width 410 make (3 + 2 - 1)
    // / 2 = 2 rows, and the height is 2 * 144 + 10 = 298.
    const int rows = (count + columns - 1) / columns;
    return rows * tileSize(availableWidth).height() + (rows - 1) * kGridGap;
}

bool CirclePostDetailRules::isLongImage(const CirclePostImageEntity &image)
{
    const qint64 w = image.width.value_or(0);
    const qint64 h = image.height.value_or(0);
    return w > 0 && h > 0 && double(h) / double(w) >= CirclePostCardModel::kLongImageRatio;
}

qint64 CirclePostDetailRules::pollDenominator(const CirclePollEntity &poll)
{
    qint64 sum = 0;
    for (const CirclePollOptionEntity &option : poll.optionList) sum += option.voteCount.value_or(0);
    // The 1 keeps a poll without votes from dividing by zero; its bars all come out at 0.
    return sum == 0 ? 1 : sum;
}

double CirclePostDetailRules::pollBarFraction(const CirclePollOptionEntity &option, qint64 denominator)
{
    if (denominator == 0) return 0;
    // With votes of 3 and 1 the denominator is 4 and the bars are 0.75 and 0.25. The clamp holds
    // the bar in range when the caller passes a denominator smaller than the option's own count.
    return std::clamp(double(option.voteCount.value_or(0)) / double(denominator), 0.0, 1.0);
}

QString CirclePostDetailRules::pollFooter(const CirclePollEntity &poll)
{
    QString text = QString::number(poll.totalVoteCount.value_or(0)) + QStringLiteral("人参与");
    const QString end = poll.endAt.value_or(QString());
    if (!end.isEmpty()) text += QStringLiteral(" · 截止 ") + end;
    return text;
}

QString CirclePostDetailRules::redPacketHeadline(const CircleRedPacketEntity &redPacket)
{
    if (!redPacket.available.value_or(false)) return QStringLiteral("积分红包已结束");
    // Each arg() call fills the lowest numbered marker left, so the order of the calls must follow
    // %1, %2.
    return QStringLiteral("前%1位回复者可获得作者发放的%2积分奖励")
        .arg(redPacket.totalCount.value_or(0))
        .arg(redPacket.perUserGold.value_or(0));
}

QString CirclePostDetailRules::redPacketTotals(const CircleRedPacketEntity &redPacket)
{
    return QStringLiteral("总计 %1 积分，%2/%3 份已领取")
        .arg(redPacket.totalGold.value_or(0))
        .arg(redPacket.claimedCount.value_or(0))
        .arg(redPacket.totalCount.value_or(0));
}
