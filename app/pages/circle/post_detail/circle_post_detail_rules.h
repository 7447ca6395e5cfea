#pragma once

// What the post detail shows, derived from the post alone: its tag labels, the status
// notice, the bottom bar's notice, the images of the grid and how the grid is cut, the
// poll's bars and footer, the red packet's lines. Pure functions; the detail's widgets
// and their tests read them.

#include "entity/circle/circle_post_entity.h"
#include "pages/circle/feed/circle_post_card_model.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

struct CirclePostDetailNotice {
    QString iconAsset;
    QColor color;
    QString text;
};

class CirclePostDetailRules {
public:
    static constexpr int kGridGap = 10;
    static constexpr double kTileAspect = 0.72;
    static constexpr int kThreeColumnsAbove = 720;
    static constexpr int kImageCacheWidth = 1440;

    // The labels under the author, in display order.
    static QList<CirclePostCardTag> tagList(const CirclePostEntity &post);
    static QColor statusColor(const CirclePostEntity &post);
    // Only a published post without a pending edit goes without a notice.
    static bool shouldShowStatusNotice(const CirclePostEntity &post);
    static CirclePostDetailNotice statusNotice(const CirclePostEntity &post);
    // The soft notice of a bottom bar that takes no comment (none: no post held).
    static QString bottomNoticeText(const std::optional<CirclePostEntity> &post);

    // The grid's images: those with a key, else the cover alone, else none.
    static QList<CirclePostImageEntity> gridImages(const CirclePostEntity &post);
    static int gridColumns(double availableWidth);
    static QSizeF tileSize(double availableWidth);
    // The grid's height for `count` images at `availableWidth` (0 without images).
    static double gridHeight(int count, double availableWidth);
    // Both sides known and height / width at least 4.
    static bool isLongImage(const CirclePostImageEntity &image);

    // The sum of the options' votes, or 1 when that is 0.
    static qint64 pollDenominator(const CirclePollEntity &poll);
    // An option's share of the denominator, within 0..1.
    static double pollBarFraction(const CirclePollOptionEntity &option, qint64 denominator);
    // "N人参与", then " · 截止 " and the end when there is one.
    static QString pollFooter(const CirclePollEntity &poll);

    static QString redPacketHeadline(const CircleRedPacketEntity &redPacket);
    static QString redPacketTotals(const CircleRedPacketEntity &redPacket);
};
