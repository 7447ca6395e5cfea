/*
 * Lists one user's badges in a centred dialog that loads them page by page. CircleBadgeListContent
 * supplies the request, the merging of a reply into m_badges and the rows, and leaves paging and
 * the surrounding panel to CirclePagedListDialog, which it serves through the overridden hooks. A
 * row keeps its own copy of the badge and paints its card, texts and worn tag itself; the badge
 * picture alone is a child widget, laid over the painted tile.
 */
#include "pages/circle/profile/circle_badge_list_dialog.h"

#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kMedalAsset = QStringLiteral("assets/svgs/circle_medal.svg");

// Both numbers are used twice, for the child widget that holds the picture and for the tile
// painted behind it, so the two stay in line.
constexpr int kBadgeRowInset = 12;
constexpr int kBadgeTile = 48;

} // namespace

// ---- dialog ----------------------------------------------------------------------------

QString CircleBadgeListDialog::tagFor(qint64 userId)
{
    // The user id makes the tag differ from user to user: id 7 gives "circle_badge_list_dialog_7".
    // show() and badgeListParams both take the tag from here, so the dialog is opened and
    // addressed under the same name.
    return QString::fromLatin1(kTagPrefix) + QString::number(userId);
}

QString CircleBadgeListDialog::_badgeDesc(const DecorationItemEntity &badge)
{
    // A description " First post " without an expiry gives "First post · 永久有效"; a blank
    // description leaves the validity alone. The expiry text is appended just as it was received.
    const QString description = badge.description.value_or(QString()).trimmed();
    const QString expireAt = badge.expireAt.value_or(QString());
    const QString validity = expireAt.isEmpty() ? QStringLiteral("永久有效") : QStringLiteral("有效期至 ") + expireAt;
    return description.isEmpty() ? validity : description + QStringLiteral(" · ") + validity;
}

DialogHandle CircleBadgeListDialog::show() const
{
    // A copy for the builder, which therefore does not depend on this object staying alive.
    const qint64 userId = m_userId;
    return circleShowCentred(tagFor(userId),
                             [userId](const DialogHandle &) -> QWidget * { return new CircleBadgeListContent(userId); },
                             QColor(0, 0, 0, 61)); // black at 24 %
}

// ---- row -------------------------------------------------------------------------------

CircleBadgeRow::CircleBadgeRow(const DecorationItemEntity &badge, QWidget *parent) : QWidget(parent), m_badge(badge)
{
    // Must come before the tile is placed, because the tile's position is worked out from
    // height(): (72 - 48) / 2 puts it 12 from the top.
    setFixedHeight(72);
    setAccessibleName(nameText());
    auto *tile = new QWidget(this);
    tile->setObjectName(QStringLiteral("tile"));
    tile->setGeometry(kBadgeRowInset, (height() - kBadgeTile) / 2, kBadgeTile, kBadgeTile);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    DecorationAssetImage::Params params;
    params.url = badge.displayUrl();
    params.width = 38;
    params.height = 38;
    params.fallback = [] {
        auto *medal = new CircleSvgIcon(kMedalAsset, 24, ThemeUtil::subtitleColor());
        medal->setObjectName(QStringLiteral("medal"));
        medal->setFixedSize(24, 24);
        return static_cast<QWidget *>(medal);
    };
    auto *image = new DecorationAssetImage(std::move(params), tile);
    image->setFixedSize(38, 38);
    tileLayout->addWidget(image, 0, Qt::AlignCenter);
}

QString CircleBadgeRow::nameText() const
{
    const QString name = m_badge.itemName.value_or(QString());
    // A missing and an empty name both fall back to the general word, which then also serves as
    // the accessible name.
    return name.isEmpty() ? QStringLiteral("徽章") : name;
}

QString CircleBadgeRow::descriptionText() const
{
    return CircleBadgeListDialog::_badgeDesc(m_badge);
}

bool CircleBadgeRow::wornTagShown() const
{
    return m_badge.equipped;
}

bool CircleBadgeRow::medalShown() const
{
    const auto *medal = findChild<QWidget *>(QStringLiteral("medal"));
    // Asks for visibility relative to the row, so the answer does not depend on whether the row
    // itself is on screen.
    return medal && medal->isVisibleTo(this);
}

void CircleBadgeRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    circlePaintCard(p, QRectF(rect()), false);

    QColor tileColour = ThemeUtil::placeholderColor();
    tileColour.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(tileColour);
    p.drawRoundedRect(QRectF(kBadgeRowInset, (height() - kBadgeTile) / 2.0, kBadgeTile, kBadgeTile), 8, 8);

    // The text column starts at 12 + 48 + 12 = 72. A row 460 wide leaves 460 - 72 - 12 = 376 for
    // it; on a very narrow row the room stops at 0 instead of going negative.
    const double left = kBadgeRowInset + kBadgeTile + 12;
    const double room = std::max(0.0, width() - left - kBadgeRowInset);
    const QFont tagFont = CircleLabels::font(10.5, QFont::Medium);
    const QString tag = QStringLiteral("佩戴中");
    // The extra 12 is the pill's padding, 6 on either side of the centred text. A width of 0 means
    // "not worn" and is what the tests below rely on. With a tag text 32 wide the pill takes 44,
    // and the name gets 376 - 44 - 6 = 326, so a long name cannot push the pill out of the card.
    const double tagWidth = wornTagShown() ? TextBlock::advance(tagFont, tag) + 12 : 0;
    const TextBlock name(nameText(), std::max(0.0, room - (tagWidth > 0 ? tagWidth + 6 : 0)),
                         {CircleLabels::font(14.5, QFont::DemiBold), 0, 1, false});
    const TextBlock description(descriptionText(), room, {CircleLabels::font(12.5), 1.35, 2, true});
    // Centres name, a gap of 4 and description as one block: heights of 20 and 34 give (72 - 20 -
    // 4 - 34) / 2 = 7.
    const double top = (height() - name.height() - 4 - description.height()) / 2;
    name.paint(p, QRectF(left, top, room, name.height()), ThemeUtil::titleColor());
    if (tagWidth > 0) {
        const QColor accent = CircleDialogKit::accentBlue();
        QColor wash = accent;
        wash.setAlphaF(0.10);
        // Placed by the name's own width, so the pill follows a short name directly instead of
        // standing at the right edge.
        const QRectF pill(left + name.width() + 6, top + (name.height() - 18) / 2, tagWidth, 18);
        // The pen is still off from painting the tile, so the pill gets no outline. The accent pen
        // is set afterwards, for the text.
        p.setBrush(wash);
        p.drawRoundedRect(pill, 4, 4);
        p.setFont(tagFont);
        p.setPen(accent);
        p.drawText(pill, Qt::AlignCenter, tag);
    }
    description.paint(p, QRectF(left, top + name.height() + 4, room, description.height()),
                      CircleStyle::secondaryTextColor());
}

// ---- content ---------------------------------------------------------------------------

namespace {

CirclePagedListDialog::Params badgeListParams(qint64 userId)
{
    // Built by a free function from the argument, because the base class needs these values before
    // m_userId is initialised.
    auto params = CirclePagedListDialog::Params::titled(CircleDialogKit::panelSize(500, 600, 0.82, 0.72), kMedalAsset,
                                                        QStringLiteral("徽章"), QMargins(16, 12, 10, 12),
                                                        QStringLiteral("暂无徽章"), CircleBadgeListDialog::tagFor(userId),
                                                        QStringLiteral("CircleBadgeListDialog"));
    params.loadMoreDistance = CircleBadgeListDialog::kLoadMoreDistance;
    return params;
}

} // namespace

CircleBadgeListContent::CircleBadgeListContent(qint64 userId, QWidget *parent)
    : CirclePagedListDialog(badgeListParams(userId), parent), m_userId(userId)
{
    // Loads the first page as soon as the content exists. By now the base class is complete and
    // m_userId, which the request needs, is set.
    _loadList(true);
}

void CircleBadgeListContent::_loadList(bool reset)
{
    loadPage(reset, API::getCircleUserBadges(m_userId), core::Json{{"pageSize", CircleBadgeListDialog::kPageSize}});
}

void CircleBadgeListContent::applyReply(const ResponseEntity &reply)
{
    // The id function lets the shared helper tell badges apart. finishPage() comes after it, so it
    // runs with m_badges and the paging state already brought up to date.
    circleTakePage(reply, m_badges, [](const DecorationItemEntity &b) { return b.id; }, paging(), QStringLiteral("徽章列表"));
    finishPage();
}

QList<CircleBadgeRow *> CircleBadgeListContent::rows() const
{
    return scrollArea() ? scrollArea()->findChildren<CircleBadgeRow *>() : QList<CircleBadgeRow *>();
}

void CircleBadgeListContent::addRows(QVBoxLayout *rows)
{
    // Makes a row for each badge held so far, not just for the latest page. The rows are created
    // without a parent and get one through the layout.
    for (const DecorationItemEntity &badge : std::as_const(m_badges)) rows->addWidget(new CircleBadgeRow(badge));
}
