// The poster's parts that need no picture: fitting the code to its box and the
// shadow's blur.

#include "widget/poster/poster_blur.h"
#include "pages/invite/invite_poster_code_layout.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The link between the scales tried and the result is checked from both sides: a short code that
// needs no shrinking, and a 24-character one that does. The refusals and a real painting follow,
// using the same fitted layout and box.
TEST(InvitePosterCode, FitsTheBoxWithAtMostEighteenTrials)
{
    // The box runs from x 130 to x 680, and 680 - 130 = 550 is the width handed to every valid
    // resolve() below.
    const QRectF box = InvitePosterCodeLayout::resolveBounds(QRectF(QPointF(716, 772), QPointF(914, 970)));
    EXPECT_EQ(box, QRectF(QPointF(130, 846), QPointF(680, 946)));
    EXPECT_EQ(box.width(), 550);

    const InvitePosterCodeLayout shortCode = InvitePosterCodeLayout::resolve(QStringLiteral("AB12"), 550);
    EXPECT_EQ(shortCode.scale(), 1.0);
    // The trial count belongs to the class, not to a layout, so it has to be read before the next
    // resolve() replaces it. A count of 1 means the full scale fitted at once and no search was
    // needed.
    EXPECT_EQ(InvitePosterCodeLayout::trialsOfLastResolve(), 1);

    const QString longCode = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ"); // 24 characters
    // If the code already fitted at full scale, the search below would never run and its checks
    // would mean nothing, so the test stops here in that case.
    ASSERT_GT(InvitePosterCodeLayout::widthAt(longCode, 1.0), 550);
    const InvitePosterCodeLayout fitted = InvitePosterCodeLayout::resolve(longCode, 550);
    EXPECT_LE(fitted.width(), 550);
    EXPECT_LT(fitted.scale(), 1.0);
    EXPECT_GT(fitted.scale(), 0.3) << "the largest fitting scale, not the smallest";
    EXPECT_EQ(InvitePosterCodeLayout::trialsOfLastResolve(), 18);
    // Height follows the scale in proportion: a scale of 0.5 would give 92 * 0.5 * 1.08 = 49.68.
    EXPECT_NEAR(fitted.height(), 92 * fitted.scale() * 1.08, 1e-9);

    struct Bad {
        double maxWidth;
        const char *message;
    };
    // Infinity is above zero and NaN compares false with everything, so a plain "<= 0" test would
    // let both through. 0.5 is a valid number and gets past that first check, failing only because
    // the code cannot be made that narrow.
    const Bad bad[] = {
        {0, "must be finite and greater than zero"},
        {-5, "must be finite and greater than zero"},
        {std::numeric_limits<double>::infinity(), "must be finite and greater than zero"},
        {std::nan(""), "must be finite and greater than zero"},
        {0.5, "is too narrow to render the invite code"},
    };
    for (const Bad &b : bad) {
        try {
            InvitePosterCodeLayout::resolve(longCode, b.maxWidth);
            ADD_FAILURE() << "no error for " << b.maxWidth;
        } catch (const InvitePosterCodeLayout::ArgumentError &e) {
            EXPECT_STREQ(e.what(), b.message) << b.maxWidth;
        }
    }

    // Painted within its box, vertically centred.
    QImage image(700, 1000, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. The white ground makes the dark-pixel scan below see only
    // what paint() drew.
    image.fill(Qt::white);
    QPainter p(&image);
    fitted.paint(p, box);
    p.end();
    // -1 means no dark pixel was found. Without the check on top, an empty picture would pass the
    // bottom and right limits.
    int top = -1, bottom = -1, right = -1;
    // Rows are scanned downwards, so the first hit fixes top and the latest hit is bottom, while
    // right needs a maximum across rows.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) < 128) {
                if (top < 0) top = y;
                bottom = y;
                right = std::max(right, x);
            }
    ASSERT_GE(top, 0);
    EXPECT_GE(top, int(box.top()));
    EXPECT_LE(bottom, int(box.bottom()));
    EXPECT_LE(right, int(box.right()));
}

TEST(PosterBlur, SpreadsEvenlyAndKeepsTheTotal)
{
    const QList<int> widths = PosterBlur::boxWidths(20);
    ASSERT_EQ(widths.size(), 3);
    double variance = 0;
    for (int w : widths) {
        // An odd box has a middle pixel, so averaging over it does not shift the picture by half a
        // pixel.
        EXPECT_EQ(w % 2, 1);
        // A box of w equal weights has variance (w * w - 1) / 12, and blurs applied in turn add
        // their variances. Three boxes of 39 would give 3 * 126.67 = 380, whose root is about
        // 19.5.
        variance += (double(w) * w - 1) / 12;
    }
    EXPECT_NEAR(std::sqrt(variance), 20, 1.5) << "the three boxes have the Gaussian's spread";

    // With 201 pixels a side, (100, 100) is the exact middle, and the square from 90 to 110 lies
    // evenly around it. The 90 clear pixels on each side leave room for the blur, so hardly any
    // alpha is lost at the edges.
    QImage image(201, 201, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(90, 90, 21, 21), QColor(0, 0, 0, 255));
    p.end();
    auto alphaSum = [](const QImage &img) {
        qint64 sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) sum += qAlpha(img.pixel(x, y));
        return sum;
    };
    const qint64 before = alphaSum(image);
    PosterBlur::gaussian(image, 20);
    // The sum before is 21 * 21 * 255 = 112455. The 2% margin leaves room for rounding each pixel
    // to 8 bits.
    EXPECT_NEAR(double(alphaSum(image)), double(before), before * 0.02);
    const int centre = qAlpha(image.pixel(100, 100));
    EXPECT_LT(centre, 255);
    EXPECT_GT(centre, qAlpha(image.pixel(100, 130)));
    EXPECT_GT(qAlpha(image.pixel(100, 130)), qAlpha(image.pixel(100, 160)));
    // Both points lie 30 pixels from the middle, one on each side, and must match exactly.
    EXPECT_EQ(qAlpha(image.pixel(70, 100)), qAlpha(image.pixel(130, 100))) << "symmetric";
    EXPECT_EQ(qAlpha(image.pixel(100, 70)), qAlpha(image.pixel(100, 130)));

    QImage untouched = image;
    PosterBlur::gaussian(untouched, 0);
    EXPECT_EQ(untouched, image);
}

} // namespace
