#include "pages/circle/profile/circle_supporter_list_dialog.h"

#include "core/async.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QCoro::Task<> runSupporterPage(QPointer<CircleSupporterListContent> content,
                               QCoro::Task<std::optional<ResponseEntity>> loading)
{
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    // Closed, declined or overtaken: nothing changes.
    if (!content || !reply) co_return;
    content->applyReply(*reply);
}

QFont supporterFont(double pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = ThemeUtil::uiFont(int(pixelSize), weight);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

std::optional<qint64> supporterKey(const CircleSupporterEntity &supporter)
{
    return supporter.user ? supporter.user->id : std::nullopt;
}

} // namespace

// ---- dialog ----------------------------------------------------------------------------

QString CircleSupporterListDialog::tagFor(qint64 postId)
{
    return QString::fromLatin1(kTagPrefix) + QString::number(postId);
}

QString CircleSupporterListDialog::detailText(const CircleSupporterEntity &supporter)
{
    const QString region = supporter.user && supporter.user->provinceCity ? supporter.user->provinceCity->trimmed() : QString();
    const QString gold = QStringLiteral("最近支持 %1 积分").arg(supporter.gold.value_or(0));
    return region.isEmpty() ? gold : region + QStringLiteral(" · ") + gold;
}

DialogHandle CircleSupporterListDialog::show() const
{
    const CircleSupporterListDialog options = *this;
    return DialogLayer::show({
        .builder = [options](const DialogHandle &) -> QWidget * { return new CircleSupporterListContent(options); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 61), // black at 24 %
        .tag = tagFor(postId),
        .clickMaskDismiss = true,
    });
}

// ---- row -------------------------------------------------------------------------------

CircleSupporterRow::CircleSupporterRow(const CircleSupporterEntity &supporter, QWidget *parent)
    : QAbstractButton(parent), m_supporter(supporter)
{
    const std::optional<CircleAuthorEntity> &user = supporter.user;
    const bool tappable = user && user->id;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(true);
    setFixedHeight(62);
    const QString nickText = user && user->nick && !user->nick->isEmpty() ? *user->nick : QStringLiteral("用户");
    setAccessibleName(nickText);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    auto *avatar = new CircleAuthorAvatar(user, 38);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    UserNickname::Params nick;
    nick.text = nickText;
    nick.userId = user ? user->id : std::nullopt;
    if (user && user->vip) nick.vipLevel = user->vip->level;
    nick.font = supporterFont(14, QFont::DemiBold);
    auto *name = new UserNickname(nick);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(name);
    auto *badges = new CircleAuthorBadgeIcon(user, 14);
    badges->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(badges);
    first->addStretch(1);
    texts->addLayout(first);
    auto *detail = PlainTextLabel::create(CircleSupporterListDialog::detailText(supporter), supporterFont(12),
                                          CircleStyle::secondaryTextColor());
    detail->setObjectName(QStringLiteral("detail"));
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto *time = PlainTextLabel::create(CircleTimeUtil::format(supporter.createdAt), supporterFont(12),
                                        CircleStyle::mutedTextColor());
    time->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(time, 0, Qt::AlignVCenter);
}

void CircleSupporterRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(m_hover ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void CircleSupporterRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void CircleSupporterRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

// ---- content ---------------------------------------------------------------------------

CircleSupporterListContent::CircleSupporterListContent(CircleSupporterListDialog options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_tag(CircleSupporterListDialog::tagFor(m_options.postId))
{
    setFixedSize(CircleDialogKit::panelSize(520, 100000, 0.82, 0.76));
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
    auto *icon = new CircleSvgIcon(QStringLiteral("assets/svgs/circle_support.svg"), 20, CircleDialogKit::accentBlue());
    icon->setFixedSize(20, 20);
    bar->addWidget(icon);
    bar->addWidget(PlainTextLabel::create(QStringLiteral("支持者"), supporterFont(16.5, QFont::DemiBold), ThemeUtil::titleColor()), 1);
    auto *refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("refresh"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { _loadList(true); });
    bar->addWidget(refresh);
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    const QString tag = m_tag;
    connect(close, &QAbstractButton::clicked, this,
            [tag] { core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleSupporterListDialog")); });
    bar->addWidget(close);
    column->addWidget(topBar);
    column->addWidget(separatorLine(nullptr));

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(14, 12, 14, 14);
    column->addLayout(m_bodyLayout, 1);
    _loadList(true);
}

CircleSupporterListContent::~CircleSupporterListContent()
{
    m_loader.dispose();
}

void CircleSupporterListContent::_loadList(bool refresh)
{
    if (!refresh && (m_loader.loading() || m_loader.currentPage() >= m_loader.totalPages())) return;
    if (refresh) {
        m_loading = true;
        m_loadingMore = false;
    } else {
        m_loadingMore = true;
    }
    rebuildBody();
    QCoro::Task<std::optional<ResponseEntity>> loading = m_loader.load(
        API::getCirclePostSupporters(m_options.postId), refresh, nullptr,
        core::Json{{"pageSize", CircleSupporterListDialog::kPageSize}});
    core::spawnDetached(runSupporterPage(QPointer(this), std::move(loading)), QStringLiteral("CircleSupporterListDialog.load"));
}

void CircleSupporterListContent::applyReply(const ResponseEntity &reply)
{
    bool taken = false;
    if (reply.status == 200 && reply.data.is_object()) {
        try {
            const PageEntity page = circlePageFromJson(reply.data);
            QList<CircleSupporterEntity> incoming;
            int skipped = 0;
            for (const core::Json &item : page.list) {
                if (!item.is_object()) continue;
                try {
                    incoming.append(CircleSupporterEntity::fromJson(item));
                } catch (const std::exception &) {
                    ++skipped;
                }
            }
            if (skipped) LogUtil::w(QStringLiteral("支持者列表有 %1 项无法读取，已跳过").arg(skipped));
            mergeCircleItems(m_supporters, incoming, supporterKey, page.currentPage == 1);
            m_page = page.currentPage;
            m_totalPages = page.totalPage;
            taken = true;
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("支持者列表无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!taken) {
        const QString message =
            reply.message.trimmed().isEmpty() ? QString::fromUtf8(CircleListLoader::kInvalidPageMessage) : reply.message;
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleSupporterListDialog"));
    }
    m_loading = false;
    m_loadingMore = false;
    rebuildBody();
}

void CircleSupporterListContent::handleScroll()
{
    if (!m_scroll || m_loadingMore || m_page >= m_totalPages) return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - CircleSupporterListDialog::kLoadMoreDistance) _loadList(false);
}

void CircleSupporterListContent::_handleTopicSelected(const CircleTopicEntity &topic)
{
    const auto onTopic = m_options.onTopicSelected;
    core::spawnDetached(DialogLayer::dismiss(m_tag), QStringLiteral("CircleSupporterListDialog.topic"));
    if (onTopic) onTopic(topic);
}

void CircleSupporterListContent::openProfile(qint64 userId)
{
    QPointer<CircleSupporterListContent> self(this);
    CircleCommunityDialogs::TopicCallback onTopic;
    if (m_options.onTopicSelected)
        onTopic = [self](const CircleTopicEntity &topic) {
            if (self) self->_handleTopicSelected(topic);
        };
    m_options.dialogs->openUserProfile(
        userId,
        [self] {
            if (self) self->_loadList(true);
        },
        std::move(onTopic));
}

QList<CircleSupporterRow *> CircleSupporterListContent::rows() const
{
    return m_body ? m_body->findChildren<CircleSupporterRow *>() : QList<CircleSupporterRow *>();
}

QString CircleSupporterListContent::messageText() const
{
    if (!m_body) return {};
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (auto *empty = dynamic_cast<EmptyDataPlaceholder *>(w)) return empty->text();
    const auto *label = m_body->findChild<QLabel *>(QStringLiteral("footer"));
    return label ? label->text() : QString();
}

bool CircleSupporterListContent::loadMoreShown() const
{
    if (!m_body) return false;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (dynamic_cast<CircleLoadMoreButton *>(w)) return true;
    return false;
}

bool CircleSupporterListContent::spinnerShown() const
{
    if (!m_body) return false;
    for (QWidget *w : m_body->findChildren<QWidget *>())
        if (dynamic_cast<CircleSpinner *>(w)) return true;
    return false;
}

void CircleSupporterListContent::rebuildBody()
{
    const int keptScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
        m_scroll = nullptr;
    }
    // A refresh shows only the ring until its reply, even over listed rows.
    if (m_loading || m_supporters.isEmpty()) {
        m_body = new QWidget;
        auto *centre = new QVBoxLayout(m_body);
        centre->setContentsMargins(0, 0, 0, 0);
        if (m_loading) {
            centre->addStretch(1);
            centre->addWidget(new CircleSpinner(24, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
            centre->addStretch(1);
        } else {
            centre->addWidget(new EmptyDataPlaceholder(QStringLiteral("暂无支持者")), 1);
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
    for (const CircleSupporterEntity &supporter : std::as_const(m_supporters)) {
        auto *row = new CircleSupporterRow(supporter);
        if (supporter.user && supporter.user->id) {
            const qint64 userId = *supporter.user->id;
            connect(row, &QAbstractButton::clicked, this, [this, userId] { openProfile(userId); });
        }
        rows->addWidget(row);
    }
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
        auto *end = PlainTextLabel::create(QStringLiteral("没有更多了"), supporterFont(12), CircleStyle::mutedTextColor());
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
