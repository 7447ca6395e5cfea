#include "pages/circle/profile/circle_badge_list_dialog.h"

#include "core/async.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"
#include "widget/separator_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kMedalAsset = QStringLiteral("assets/svgs/circle_medal.svg");

QCoro::Task<> runBadgePage(QPointer<CircleBadgeListContent> content, QCoro::Task<std::optional<ResponseEntity>> loading)
{
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    // Closed, declined or overtaken: nothing changes.
    if (!content || !reply) co_return;
    content->applyReply(*reply);
}

QFont badgeFont(double pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = ThemeUtil::uiFont(int(pixelSize), weight);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

constexpr int kBadgeRowInset = 12;
constexpr int kBadgeTile = 48;

} // namespace

// ---- dialog ----------------------------------------------------------------------------

QString CircleBadgeListDialog::tagFor(qint64 userId)
{
    return QString::fromLatin1(kTagPrefix) + QString::number(userId);
}

QString CircleBadgeListDialog::_badgeDesc(const DecorationItemEntity &badge)
{
    const QString description = badge.description.value_or(QString()).trimmed();
    const QString expireAt = badge.expireAt.value_or(QString());
    const QString validity = expireAt.isEmpty() ? QStringLiteral("永久有效") : QStringLiteral("有效期至 ") + expireAt;
    return description.isEmpty() ? validity : description + QStringLiteral(" · ") + validity;
}

DialogHandle CircleBadgeListDialog::show() const
{
    const qint64 userId = m_userId;
    return DialogLayer::show({
        .builder = [userId](const DialogHandle &) -> QWidget * { return new CircleBadgeListContent(userId); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 61), // black at 24 %
        .tag = tagFor(userId),
        .clickMaskDismiss = true,
    });
}

// ---- row -------------------------------------------------------------------------------

CircleBadgeRow::CircleBadgeRow(const DecorationItemEntity &badge, QWidget *parent) : QWidget(parent), m_badge(badge)
{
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
    return medal && medal->isVisibleTo(this);
}

void CircleBadgeRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(ThemeUtil::pageBgColor());
    p.drawRoundedRect(card, 8, 8);

    QColor tileColour = ThemeUtil::placeholderColor();
    tileColour.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(tileColour);
    p.drawRoundedRect(QRectF(kBadgeRowInset, (height() - kBadgeTile) / 2.0, kBadgeTile, kBadgeTile), 8, 8);

    const double left = kBadgeRowInset + kBadgeTile + 12;
    const double room = std::max(0.0, width() - left - kBadgeRowInset);
    const QFont tagFont = badgeFont(10.5, QFont::Medium);
    const QString tag = QStringLiteral("佩戴中");
    const double tagWidth = wornTagShown() ? TextBlock::advance(tagFont, tag) + 12 : 0;
    const TextBlock name(nameText(), std::max(0.0, room - (tagWidth > 0 ? tagWidth + 6 : 0)),
                         {badgeFont(14.5, QFont::DemiBold), 0, 1, false});
    const TextBlock description(descriptionText(), room, {badgeFont(12.5), 1.35, 2, true});
    const double top = (height() - name.height() - 4 - description.height()) / 2;
    name.paint(p, QRectF(left, top, room, name.height()), ThemeUtil::titleColor());
    if (tagWidth > 0) {
        const QColor accent = CircleDialogKit::accentBlue();
        QColor wash = accent;
        wash.setAlphaF(0.10);
        const QRectF pill(left + name.width() + 6, top + (name.height() - 18) / 2, tagWidth, 18);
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

CircleBadgeListContent::CircleBadgeListContent(qint64 userId, QWidget *parent) : QWidget(parent), m_userId(userId)
{
    setFixedSize(CircleDialogKit::panelSize(500, 600, 0.82, 0.72));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(8);
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *topBar = new QWidget;
    topBar->setFixedHeight(52);
    auto *bar = new QHBoxLayout(topBar);
    bar->setContentsMargins(16, 0, 10, 0);
    bar->setSpacing(8);
    auto *medal = new CircleSvgIcon(kMedalAsset, 20, CircleDialogKit::accentBlue());
    medal->setFixedSize(20, 20);
    bar->addWidget(medal);
    bar->addWidget(PlainTextLabel::create(QStringLiteral("徽章"), badgeFont(16.5, QFont::DemiBold), ThemeUtil::titleColor()), 1);
    auto *refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { _loadList(true); });
    bar->addWidget(refresh);
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    const QString tag = CircleBadgeListDialog::tagFor(userId);
    connect(close, &QAbstractButton::clicked, this,
            [tag] { core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleBadgeListDialog")); });
    bar->addWidget(close);
    column->addWidget(topBar);
    column->addWidget(separatorLine(nullptr));

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(16, 12, 10, 12);
    column->addLayout(m_bodyLayout, 1);
    _loadList(true);
}

CircleBadgeListContent::~CircleBadgeListContent()
{
    m_loader.dispose();
}

void CircleBadgeListContent::_loadList(bool reset)
{
    if (!reset && (m_loader.loading() || m_loader.currentPage() >= m_loader.totalPages())) return;
    if (reset) m_loading = true;
    else m_loadingMore = true;
    rebuildBody();
    core::spawnDetached(runBadgePage(QPointer(this), m_loader.load(API::getCircleUserBadges(m_userId), reset, nullptr,
                                                                   core::Json{{"pageSize", CircleBadgeListDialog::kPageSize}})),
                        QStringLiteral("CircleBadgeListDialog.load"));
}

void CircleBadgeListContent::applyReply(const ResponseEntity &reply)
{
    bool taken = false;
    if (reply.status == 200 && reply.data.is_object()) {
        try {
            const PageEntity page = circlePageFromJson(reply.data);
            QList<DecorationItemEntity> incoming;
            for (const core::Json &item : page.list)
                if (item.is_object()) incoming.append(DecorationItemEntity::fromJson(item));
            mergeCircleItems(m_badges, incoming, [](const DecorationItemEntity &b) { return b.id; }, page.currentPage == 1);
            m_page = int(page.currentPage);
            m_totalPages = int(page.totalPage);
            taken = true;
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("徽章列表无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!taken) {
        const QString message =
            reply.message.trimmed().isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage) : reply.message;
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleBadgeListDialog"));
    }
    m_loading = false;
    m_loadingMore = false;
    rebuildBody();
}

void CircleBadgeListContent::handleScroll()
{
    if (!m_scroll || m_loadingMore || m_page >= m_totalPages) return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - CircleBadgeListDialog::kLoadMoreDistance) _loadList(false);
}

QList<CircleBadgeRow *> CircleBadgeListContent::rows() const
{
    return m_body ? m_body->findChildren<CircleBadgeRow *>() : QList<CircleBadgeRow *>();
}

QString CircleBadgeListContent::messageText() const
{
    if (!m_body) return {};
    // The placeholder and the footer button carry no meta-object of their own, so they
    // are told apart by type.
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (auto *empty = dynamic_cast<EmptyDataPlaceholder *>(w)) return empty->text();
    const auto *label = m_body->findChild<QLabel *>(QStringLiteral("footer"));
    return label ? label->text() : QString();
}

bool CircleBadgeListContent::loadMoreShown() const
{
    if (!m_body) return false;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (dynamic_cast<CircleLoadMoreButton *>(w)) return true;
    return false;
}

bool CircleBadgeListContent::spinnerShown() const
{
    if (!m_body) return false;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (dynamic_cast<CircleSpinner *>(w)) return true;
    return false;
}

void CircleBadgeListContent::rebuildBody()
{
    const int keptScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
        m_scroll = nullptr;
    }
    // While a reload runs only the indicator shows, even over a listed page.
    if (m_loading || m_badges.isEmpty()) {
        m_body = new QWidget;
        auto *centre = new QVBoxLayout(m_body);
        centre->setContentsMargins(0, 0, 0, 0);
        if (m_loading) {
            centre->addStretch(1);
            centre->addWidget(new CircleSpinner(24, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
            centre->addStretch(1);
        } else {
            centre->addWidget(new EmptyDataPlaceholder(QStringLiteral("暂无徽章")), 1);
        }
        m_bodyLayout->addWidget(m_body);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette transparent = scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(transparent);
    auto *list = new QWidget;
    list->setPalette(transparent);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(8);
    for (const DecorationItemEntity &badge : std::as_const(m_badges)) rows->addWidget(new CircleBadgeRow(badge));
    auto *footer = new QWidget;
    auto *centre = new QHBoxLayout(footer);
    centre->setContentsMargins(0, 0, 0, 0);
    if (m_loadingMore) {
        footer->setFixedHeight(42);
        centre->addWidget(new CircleSpinner(18, CircleDialogKit::accentBlue()), 0, Qt::AlignCenter);
    } else if (m_page < m_totalPages) {
        footer->setFixedHeight(42);
        centre->addWidget(new CircleLoadMoreButton(QStringLiteral("加载更多"), [this] { _loadList(false); }), 0,
                          Qt::AlignCenter);
    } else {
        footer->setFixedHeight(38);
        auto *end = PlainTextLabel::create(QStringLiteral("没有更多了"), badgeFont(12), CircleStyle::mutedTextColor());
        end->setObjectName(QStringLiteral("footer"));
        centre->addWidget(end, 0, Qt::AlignCenter);
    }
    rows->addWidget(footer);
    rows->addStretch(1);
    scroll->setWidget(list);
    m_scroll = scroll;
    m_body = scroll;
    m_bodyLayout->addWidget(m_body);
    list->adjustSize();
    scroll->verticalScrollBar()->setValue(keptScroll);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { handleScroll(); });
}
