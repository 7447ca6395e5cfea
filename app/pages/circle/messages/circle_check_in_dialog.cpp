#include "pages/circle/messages/circle_check_in_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/messages/circle_check_in_util.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_account_binding.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

bool g_checkInShowing = false;

void checkInDialogToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleCheckInDialog.toast"));
}

QColor rankColour(qint64 rank)
{
    if (rank == 1) return CircleDialogKit::red();
    if (rank == 2) return CircleDialogKit::orange();
    if (rank == 3) return CircleDialogKit::accentBlue();
    return CircleStyle::actionColor();
}

// A labelled button of the check-in whose cursor says whether it takes a click.
class CheckInTapButton : public CircleHoverable<QAbstractButton> {
public:
    CheckInTapButton(const QString &label, int height, QWidget *parent) : CircleHoverable<QAbstractButton>(parent)
    {
        setText(label);
        setAccessibleName(label);
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QAbstractButton::changeEvent(event);
    }
};

// The wide filled button of the status panel and the confirmation's buttons.
class CheckInButton : public CheckInTapButton {
public:
    CheckInButton(const QString &label, bool primary, int height, QWidget *parent = nullptr)
        : CheckInTapButton(label, height, parent), m_primary(primary)
    {
    }
    QSize sizeHint() const override
    {
        return QSize(QFontMetrics(CircleLabels::font(14, QFont::DemiBold)).horizontalAdvance(text()) + 36, height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = ThemeUtil::pageBgColor();
        QColor label = ThemeUtil::mutedTextColor();
        if (isEnabled() && m_primary) {
            fill = hovered() ? LearningStyle::accentHoverColor() : ThemeUtil::titleColor();
            label = ThemeUtil::containerColor();
        } else if (isEnabled()) {
            fill = hovered() ? LearningStyle::hoverColor() : ThemeUtil::containerColor();
            label = ThemeUtil::titleColor();
            p.setPen(QPen(CircleStyle::borderColor(), 1));
        } else {
            p.setPen(Qt::NoPen);
        }
        if (m_primary || !isEnabled()) p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        p.setFont(CircleLabels::font(14, QFont::DemiBold));
        p.setPen(label);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
};

// A missed date that can be made up; a small spinner while its make-up runs.
class MakeupPill : public CheckInTapButton {
public:
    MakeupPill(const QString &date, bool running, QWidget *parent = nullptr) : CheckInTapButton(date, 30, parent)
    {
        setFixedWidth(QFontMetrics(CircleLabels::font(12.5, QFont::Medium)).horizontalAdvance(date) + (running ? 46 : 26));
        if (running) {
            m_spinner = new CircleSpinner(14, CircleDialogKit::accentBlue(), this);
            m_spinner->setGeometry(width() - 26, 8, 14, 14);
        }
    }
    bool spinning() const { return m_spinner != nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        circlePaintCard(p, QRectF(rect()), hovered() && isEnabled(), ThemeUtil::containerColor(), 15);
        p.setFont(CircleLabels::font(12.5, QFont::Medium));
        p.setPen(isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        p.drawText(QRect(13, 0, width() - 26 - (m_spinner ? 20 : 0), height()), Qt::AlignCenter, text());
    }

private:
    CircleSpinner *m_spinner = nullptr;
};

// Reads a reply into `target`: whether it was taken. A refusal is toasted; a reply that
// cannot be read is logged and keeps what was shown.
template<typename T>
bool takeCheckInReply(const ResponseEntity &reply, std::optional<T> &target, const char *what)
{
    if (reply.status != 200 || !reply.data.is_object()) {
        checkInDialogToast(circleReplyText(reply));
        return false;
    }
    try {
        target = T::fromJson(reply.data);
        return true;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("%1无法读取 error=%2").arg(QString::fromUtf8(what), QString::fromUtf8(e.what())));
        return false;
    }
}

QCoro::Task<> runCheckInRequest(QPointer<CircleCheckInContent> content, AccountRequestGuard::Check check, API api,
                                core::Json query, std::function<void(CircleCheckInContent &, const ResponseEntity &)> apply)
{
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(std::move(api), std::move(query));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !content || !check()) co_return;
    apply(*content, *reply);
}

} // namespace

// ---- rank row --------------------------------------------------------------------------

CircleCheckInRankRow::CircleCheckInRankRow(QWidget *parent) : CirclePlacedRow<QWidget>(parent)
{
    setFixedHeight(kHeight);
}

void CircleCheckInRankRow::bind(const CircleCheckInRankItemEntity &item, bool continuous, std::function<void(qint64)> openProfile)
{
    m_item = item;
    const qint64 continuousDays = item.continuousDays.value_or(0);
    const qint64 total = item.totalDays.value_or(0);
    const qint64 longest = item.maxContinuousDays.value_or(0);
    m_line = continuous ? QStringLiteral("累计 %1 天 · 最长 %2 天").arg(total).arg(longest)
                        : QStringLiteral("连续 %1 天 · 最长 %2 天").arg(continuousDays).arg(longest);
    m_value = continuous ? QStringLiteral("连续 %1 天").arg(continuousDays) : QStringLiteral("累计 %1 天").arg(total);
    const std::optional<qint64> id = item.user && item.user->id ? item.user->id : item.userId;
    CircleUserIdentity::Params look;
    look.avatarSide = 36;
    look.passClicks = false;
    if (id && *id > 0) {
        const qint64 userId = *id;
        look.onAvatarTap = [openProfile, userId] { openProfile(userId); };
    }
    UserNickname::Params nick = circleNickname(item.user);
    nick.userId = id;
    m_identity.bind(this, item.user, nick, look);
    placeChildren();
    update();
}
QString CircleCheckInRankRow::badgeText() const
{
    return CircleCheckInDialog::rankText(m_item.rankNo);
}

void CircleCheckInRankRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 rank = m_item.rankNo.value_or(0);
    const QColor key = rankColour(rank);
    QColor wash = key;
    wash.setAlphaF(rank > 0 && rank <= 3 ? 0.13 : 0.08);
    const QRectF badge(0, (kHeight - 8 - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(badge, 8, 8);
    p.setFont(CircleLabels::font(14, QFont::Bold));
    p.setPen(key);
    p.drawText(badge, Qt::AlignCenter, badgeText());
    const QFont valueFont = CircleLabels::font(13, QFont::DemiBold);
    const int valueWidth = QFontMetrics(valueFont).horizontalAdvance(m_value);
    p.setFont(valueFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(width() - valueWidth - 4, 0, valueWidth + 4, kHeight - 8), Qt::AlignRight | Qt::AlignVCenter, m_value);
    const int left = 34 + 12 + 42 + 10;
    const QFont lineFont = CircleLabels::font(12);
    p.setFont(lineFont);
    p.setPen(CircleStyle::secondaryTextColor());
    const int room = std::max(0, width() - valueWidth - 16 - left);
    p.drawText(QRect(left, 32, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(m_line, Qt::ElideRight, room));
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.drawLine(QPointF(left, kHeight - 4.5), QPointF(width(), kHeight - 4.5));
}

void CircleCheckInRankRow::placeChildren()
{
    m_identity.place(34 + 12, kHeight - 8, 34 + 12 + 42 + 10, width() - 110, 9);
}


// ---- dialog ----------------------------------------------------------------------------

CircleCheckInDialog::CircleCheckInDialog(std::shared_ptr<CircleCommunityDialogs> dialogs,
                                         std::optional<CircleCheckInStatusEntity> initialStatus,
                                         std::function<void()> onChanged, TopicCallback onTopicSelected)
    : dialogs(std::move(dialogs)), initialStatus(std::move(initialStatus)), onChanged(std::move(onChanged)), onTopicSelected(std::move(onTopicSelected))
{
}

bool CircleCheckInDialog::isShowing()
{
    return g_checkInShowing;
}

void CircleCheckInDialog::show() const
{
    if (g_checkInShowing) return;
    if (!Account::instance().isLogin()) {
        dialogs->openLogin();
        return;
    }
    if (!Account::instance().isSessionReadyNow()) return;
    g_checkInShowing = true;
    const CircleCheckInDialog params = *this;
    circleShowCentred(QString::fromLatin1(kTag),
                      [params](const DialogHandle &) -> QWidget * { return new CircleCheckInContent(params); },
                      ThemeUtil::nestedDialogMaskColor(), [] { g_checkInShowing = false; });
}

void CircleCheckInDialog::registerJumpTarget(std::shared_ptr<CircleCommunityDialogs> dialogs)
{
    AppJumpUtil::setTargetHandler(QString::fromLatin1(kJumpTarget), [dialogs](QVariantMap) -> QCoro::Task<> {
        CircleCheckInDialog(dialogs).show();
        co_return;
    });
}

QString CircleCheckInDialog::makeupQuestion(qint64 cost, const QString &date)
{
    return QStringLiteral("确认消耗 %1 积分补签 %2 吗？补签不会获得签到奖励。").arg(cost).arg(date);
}

qint64 CircleCheckInDialog::makeupCost(const std::optional<CircleCheckInStatusEntity> &status)
{
    return status && status->makeupCostGold ? *status->makeupCostGold : kDefaultMakeupCost;
}

QString CircleCheckInDialog::rankText(std::optional<qint64> rankNo)
{
    return rankNo.value_or(0) > 0 ? QString::number(*rankNo) : QStringLiteral("-");
}

// ---- content ---------------------------------------------------------------------------

CircleCheckInContent::CircleCheckInContent(CircleCheckInDialog params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_status(m_params.initialStatus)
{
    m_dialogs = m_params.dialogs;
    setFixedSize(CircleDialogKit::panelSize(860, 640, 0.88, 0.86));
    CircleDialogFrameParams frameParams;
    frameParams.icon = QStringLiteral("assets/svgs/redeem.svg");
    frameParams.titleLabel = CircleLabels::clearText(QStringLiteral("网文社区每日签到"), 17, ThemeUtil::titleColor(), QFont::DemiBold);
    frameParams.makeTall();
    frameParams.onRefresh = [this] { _refreshAll(); };
    frameParams.closeTag = QString::fromLatin1(CircleCheckInDialog::kTag);
    frameParams.name = QStringLiteral("CircleCheckInDialog");
    QVBoxLayout *column = CircleDialogFrame::build(this, frameParams).column;

    const CircleSplitPanes panes = CircleSplitPanes::build(column, 310, QMargins(18, 14, 14, 14), 10);
    m_statusHost = panes.side;
    m_rankTabs = panes.tabs;
    m_rankBody = panes.content;
    m_rankList = circleDialogList(this, QMargins());
    m_rankBody->addWidget(m_rankList, 1);

    const QPointer<CircleCheckInContent> self(this);
    m_binding = circleAccountBinding(this, self, &CircleCheckInContent::onAccountInvalidated,
                                     &CircleCheckInContent::onAccountRefresh, &CircleCheckInContent::rebuild);
    m_subscription = std::make_unique<EventSubscription>(
        eventBus.on<CircleCheckInChangedEvent>([self](const CircleCheckInChangedEvent &event) {
            if (self) self->onCheckInChanged(event.status, event.generation);
        }));
    _loadStatus();
    _loadRank();
    rebuild();
}

CircleCheckInContent::~CircleCheckInContent()
{
    m_subscription.reset();
    if (m_rankList) m_rankList->setRows(nullptr);
}

void CircleCheckInContent::_loadStatus()
{
    if (!Account::instance().isLogin()) return;
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    if (!check()) return;
    const qint64 generation = ++m_statusGeneration;
    m_statusLoading = true;
    rebuild();
    std::function<void(CircleCheckInContent &, const ResponseEntity &)> apply =
        [generation](CircleCheckInContent &content, const ResponseEntity &reply) { content.takeStatus(reply, generation); };
    core::spawnDetached(runCheckInRequest(QPointer(this), check, API::getCircleCheckInStatus(), nullptr, std::move(apply)),
                        QStringLiteral("CircleCheckInDialog.status"));
}

void CircleCheckInContent::takeStatus(const ResponseEntity &reply, qint64 generation)
{
    if (generation != m_statusGeneration) return;
    takeCheckInReply(reply, m_status, "签到状态");
    m_statusLoading = false;
    rebuild();
}

void CircleCheckInContent::_loadRank()
{
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    if (!check()) return;
    const qint64 generation = ++m_rankGeneration;
    const QString type = m_rankType;
    m_rankLoading = true;
    rebuild();
    std::function<void(CircleCheckInContent &, const ResponseEntity &)> apply =
        [generation, type](CircleCheckInContent &content, const ResponseEntity &reply) {
            content.takeRank(reply, generation, type);
        };
    core::spawnDetached(runCheckInRequest(QPointer(this), check, API::getCircleCheckInRank(),
                                          core::Json{{"rankType", type.toStdString()}}, std::move(apply)),
                        QStringLiteral("CircleCheckInDialog.rank"));
}

void CircleCheckInContent::takeRank(const ResponseEntity &reply, qint64 generation, const QString &type)
{
    if (generation != m_rankGeneration || type != m_rankType) return;
    if (takeCheckInReply(reply, m_rank, "签到排行")) ++m_rankRevision;
    m_rankLoading = false;
    rebuild();
}

void CircleCheckInContent::applyRank(const CircleCheckInRankEntity &rank)
{
    m_rank = rank;
    ++m_rankRevision;
    m_rankLoading = false;
    rebuild();
}

void CircleCheckInContent::_refreshAll()
{
    _loadStatus();
    _loadRank();
}

void CircleCheckInContent::selectRankType(const QString &type)
{
    if (type == m_rankType) return;
    m_rankType = type;
    rebuild();
    _loadRank();
}

void CircleCheckInContent::onCheckInChanged(const std::shared_ptr<const CircleCheckInStatusEntity> &status,
                                            qint64 generation)
{
    const Account &account = Account::instance();
    if (!status || !account.isSessionReadyNow() || generation != account.sessionGeneration()) return;
    ++m_statusGeneration;
    m_statusLoading = false;
    m_status = *status;
    rebuild();
    _loadRank();
}

void CircleCheckInContent::_submit(std::optional<QString> makeupDate)
{
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    if (!check() || m_checkingIn || m_makeupDate) return;
    if (makeupDate) m_makeupDate = makeupDate;
    else m_checkingIn = true;
    rebuild();
    auto run = [](QPointer<CircleCheckInContent> self, AccountRequestGuard::Check check,
                  std::optional<QString> date) -> QCoro::Task<> {
        std::exception_ptr error;
        try {
            QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitting = CircleCheckInUtil::submit(date);
            co_await std::move(submitting);
        } catch (...) {
            error = std::current_exception();
        }
        if (self && check()) {
            self->m_checkingIn = false;
            self->m_makeupDate.reset();
            self->rebuild();
        }
        if (error) std::rethrow_exception(error);
    };
    core::spawnDetached(run(QPointer(this), check, std::move(makeupDate)), QStringLiteral("CircleCheckInDialog.submit"));
}

void CircleCheckInContent::_confirmMakeup(const QString &date, qint64 cost)
{
    const QString tag = QString::fromLatin1(CircleCheckInDialog::kConfirmTag);
    if (m_checkingIn || m_makeupDate || DialogLayer::isShowing(tag)) return;
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    const QPointer<CircleCheckInContent> self(this);
    const QString question = CircleCheckInDialog::makeupQuestion(cost, date);
    circleShowCentred(tag, [self, check, date, question, tag](const DialogHandle &) -> QWidget * {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("circle_check_in_makeup_confirm"));
            box->setFixedWidth(CircleDialogKit::panelSize(380, 10, 0.82, 1.0).width());
            QVBoxLayout *column = circlePanelColumn(box, 8, QMargins(20, 18, 20, 18), 12);
            column->addWidget(CircleLabels::clearText(QStringLiteral("补签确认"), 16, ThemeUtil::titleColor(), QFont::DemiBold));
            auto *text = CircleLabels::clearText(question, 13.5, CircleStyle::secondaryTextColor());
            text->setObjectName(QStringLiteral("question"));
            text->setWordWrap(true);
            column->addWidget(text);
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            auto *cancel = new CheckInButton(QStringLiteral("取消"), false, 34);
            cancel->setFixedWidth(88);
            QObject::connect(cancel, &QAbstractButton::clicked, cancel, [tag] {
                core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleCheckInDialog.confirm"));
            });
            buttons->addWidget(cancel);
            auto *confirm = new CheckInButton(QStringLiteral("确认补签"), true, 34);
            confirm->setFixedWidth(104);
            QObject::connect(confirm, &QAbstractButton::clicked, confirm, [self, check, date, tag] {
                core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleCheckInDialog.confirm"));
                if (self && check()) self->_submit(date);
            });
            buttons->addWidget(confirm);
            column->addLayout(buttons);
            box->adjustSize();
            return box;
        }, QColor(0, 0, 0, 46)); // black at 18 %
}

void CircleCheckInContent::_openUserProfile(qint64 userId)
{
    const QPointer<CircleCheckInContent> self(this);
    m_dialogs->openUserProfile(
        userId,
        [self] {
            if (self) self->_handleChildChanged();
        },
        m_params.onTopicSelected);
}

void CircleCheckInContent::_handleChildChanged()
{
    const std::function<void()> onChanged = m_params.onChanged;
    _refreshAll();
    if (onChanged) onChanged();
}

void CircleCheckInContent::onAccountRefresh()
{
    _loadStatus();
    _loadRank();
}

void CircleCheckInContent::onAccountInvalidated()
{
    ++m_statusGeneration;
    ++m_rankGeneration;
    m_status.reset();
    m_rank.reset();
    ++m_rankRevision;
    m_statusLoading = false;
    m_rankLoading = false;
    m_checkingIn = false;
    m_makeupDate.reset();
}

// ---- view ------------------------------------------------------------------------------

void CircleCheckInContent::rebuild()
{
    applyStatusPanel();
    applyRankPanel();
}

void CircleCheckInContent::applyStatusPanel()
{
    QString signature = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(m_statusLoading)
                            .arg(m_checkingIn)
                            .arg(m_makeupDate.value_or(QStringLiteral("-")))
                            .arg(ThemeUtil::isDarkMode())
                            .arg(m_status.has_value());
    if (m_status) signature += QString::fromStdString(m_status->toJson().dump());
    if (signature == m_statusSignature && m_statusPanel) return;
    m_statusSignature = signature;
    if (m_statusPanel) {
        m_statusPanel->hide();
        m_statusPanel->deleteLater();
    }
    m_statusPanel = makeStatusPanel();
    m_statusHost->addWidget(m_statusPanel);
}

QWidget *CircleCheckInContent::makeStatusPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("circle_check_in_status"));
    QVBoxLayout *column = circleColumn(panel, QMargins(18, 16, 16, 16), 12);
    if (!m_status && m_statusLoading) {
        column->addStretch(1);
        column->addWidget(new CircleSpinner(24, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
        column->addStretch(1);
        return panel;
    }
    const CircleCheckInStatusEntity status = m_status.value_or(CircleCheckInStatusEntity{});
    const QString title = status.taskName.value_or(QString()).trimmed();
    column->addWidget(CircleLabels::clearText(title.isEmpty() ? QStringLiteral("网文社区每日签到") : title, 16, ThemeUtil::titleColor(),
                                  QFont::DemiBold));
    const QString message = status.message.value_or(QString()).trimmed();
    auto *line = CircleLabels::clearText(message.isEmpty() ? QStringLiteral("签到后可查看连续天数和排行榜") : message, 12.5,
                             CircleStyle::secondaryTextColor());
    line->setWordWrap(true);
    column->addWidget(line);

    const QString rank = m_status && status.rankNo ? QStringLiteral("#%1").arg(*status.rankNo) : QStringLiteral("-");
    const QList<QPair<QString, QString>> metrics{
        {QStringLiteral("%1天").arg(status.continuousDays.value_or(0)), QStringLiteral("连续")},
        {QStringLiteral("%1天").arg(status.totalDays.value_or(0)), QStringLiteral("累计")},
        {QStringLiteral("%1天").arg(status.maxContinuousDays.value_or(0)), QStringLiteral("最长")},
        {rank, QStringLiteral("排名")},
    };
    for (int pair = 0; pair < 2; ++pair) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (int i = pair * 2; i < pair * 2 + 2; ++i) {
            QWidget *tile = CircleLabels::styledBox(QStringLiteral("circle_check_in_metric"), CircleLabels::softTileRule());
            QVBoxLayout *tileColumn = circleColumn(tile, QMargins(10, 8, 10, 8), 2);
            tileColumn->addWidget(CircleLabels::clearText(metrics[i].first, 17, ThemeUtil::titleColor(), QFont::DemiBold), 0, Qt::AlignHCenter);
            tileColumn->addWidget(CircleLabels::clearText(metrics[i].second, 12, CircleStyle::secondaryTextColor()), 0, Qt::AlignHCenter);
            row->addWidget(tile, 1);
        }
        column->addLayout(row);
    }

    const bool checkedIn = status.checkedIn.value_or(false);
    const QString label = checkedIn ? QStringLiteral("今日已签到")
                                    : (m_checkingIn ? QStringLiteral("签到中") : QStringLiteral("立即签到"));
    auto *main = new CheckInButton(label, true, 40);
    main->setObjectName(QStringLiteral("circle_check_in_main"));
    main->setEnabled(m_status.has_value() && !checkedIn && !m_checkingIn && !m_makeupDate);
    connect(main, &QAbstractButton::clicked, this, [this] { _submit(); });
    column->addWidget(main);

    const qint64 cost = CircleCheckInDialog::makeupCost(m_status);
    if (status.missedDates.isEmpty()) {
        auto *none = CircleLabels::clearText(QStringLiteral("最近没有可补签日期"), 12.5, CircleStyle::mutedTextColor());
        none->setObjectName(QStringLiteral("circle_check_in_no_makeup"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(44);
        none->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 8px; color: %2; }")
                                .arg(CircleStyle::borderColor().name(QColor::HexArgb),
                                     CircleStyle::mutedTextColor().name(QColor::HexArgb)));
        column->addWidget(none);
    } else {
        column->addWidget(CircleLabels::clearText(QStringLiteral("可补签日期"), 13.5, ThemeUtil::titleColor(), QFont::DemiBold));
        auto *costLine = CircleLabels::clearText(QStringLiteral("补签一次消耗 %1 积分，只补连续签到。").arg(cost), 12,
                                     CircleStyle::secondaryTextColor());
        costLine->setObjectName(QStringLiteral("circle_check_in_cost"));
        costLine->setWordWrap(true);
        column->addWidget(costLine);
        const CircleClearScrollList clear = circleClearScrollList(QMargins(0, 0, 0, 0), 8, true);
        QScrollArea *scroll = clear.scroll;
        QWidget *wrap = clear.list;
        QVBoxLayout *pills = clear.rows;
        // Rows of pills within the panel's width.
        QHBoxLayout *rowLayout = nullptr;
        int used = 0;
        const int room = 310 - 18 - 16 - 8;
        for (const QString &date : status.missedDates) {
            auto *pill = new MakeupPill(date, m_makeupDate == date);
            pill->setEnabled(!m_checkingIn && !m_makeupDate);
            connect(pill, &QAbstractButton::clicked, this, [this, date, cost] { _confirmMakeup(date, cost); });
            if (!rowLayout || used + pill->width() > room) {
                rowLayout = new QHBoxLayout;
                rowLayout->setSpacing(8);
                pills->addLayout(rowLayout);
                used = 0;
            }
            rowLayout->addWidget(pill);
            used += pill->width() + 8;
        }
        for (int i = 0; i < pills->count(); ++i)
            if (auto *l = qobject_cast<QHBoxLayout *>(pills->itemAt(i)->layout())) l->addStretch(1);
        pills->addStretch(1);
        scroll->setWidget(wrap);
        column->addWidget(scroll, 1);
        return panel;
    }
    column->addStretch(1);
    return panel;
}

void CircleCheckInContent::applyRankPanel()
{
    const bool continuous = m_rankType == QLatin1String("continuous");
    const QString tabs = m_rankType + QString::number(ThemeUtil::isDarkMode());
    if (tabs != m_rankTabSignature) {
        m_rankTabSignature = tabs;
        circleClearLayout(m_rankTabs);
        for (const auto &[type, label] : {QPair<QString, QString>{QStringLiteral("continuous"), QStringLiteral("连续签到榜")},
                                          QPair<QString, QString>{QStringLiteral("total"), QStringLiteral("累计签到榜")}}) {
            auto *chip = new CircleActionButton(CircleActionButton::Kind::chip, label);
            chip->setChecked(type == m_rankType);
            const QString value = type;
            connect(chip, &QAbstractButton::clicked, this, [this, value] { selectRankType(value); });
            m_rankTabs->addWidget(chip);
        }
        m_rankTabs->addStretch(1);
        m_rankTabs->addWidget(CircleLabels::clearText(continuous ? QStringLiteral("按连续天数排序") : QStringLiteral("按累计天数排序"), 12,
                                          CircleStyle::mutedTextColor()));
    }
    const bool rows = !m_rankLoading && m_rank && !m_rank->list.isEmpty();
    const QString state = m_rankLoading ? QStringLiteral("loading") : (rows ? QString() : QStringLiteral("empty"));
    m_rankState.showLoadingOrEmpty(state, m_rankBody, m_rankLoading, QStringLiteral("暂无排行"), 24, QMargins(), 0);
    m_rankList->setVisible(rows);
    m_rankList->relayout();

    const bool mine = !m_rankLoading && m_rank && m_rank->myRank;
    QString mySignature;
    if (mine) mySignature = m_rankType + QString::fromStdString(m_rank->myRank->toJson().dump()) + QString::number(ThemeUtil::isDarkMode());
    if (mySignature == m_myRankSignature && (m_myRank != nullptr) == mine) return;
    m_myRankSignature = mySignature;
    if (m_myRank) {
        m_myRank->hide();
        m_myRank->deleteLater();
        m_myRank = nullptr;
    }
    if (!mine) return;
    const CircleCheckInRankItemEntity &my = *m_rank->myRank;
    m_myRank = CircleLabels::styledBox(QStringLiteral("circle_check_in_my_rank"), CircleLabels::softTileRule());
    QHBoxLayout *row = circleRow(m_myRank, QMargins(12, 8, 12, 8), 10);
    std::optional<CircleAuthorEntity> user = my.user;
    if (!user) {
        if (const auto &account = Account::instance().user()) {
            CircleAuthorEntity own;
            own.id = account->userId;
            own.nick = account->nick;
            own.avatar = account->avatar;
            user = own;
        }
    }
    const std::optional<qint64> id = user && user->id ? user->id : my.userId;
    std::function<void()> onTap;
    if (id && *id > 0) {
        const QPointer<CircleCheckInContent> self(this);
        const qint64 userId = *id;
        onTap = [self, userId] {
            if (self) self->_openUserProfile(userId);
        };
    }
    row->addWidget(new CircleAuthorAvatar(user, 34, onTap));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString place = my.rankNo ? QStringLiteral("第 %1 名").arg(*my.rankNo) : QStringLiteral("未上榜");
    auto *placeLabel = CircleLabels::clearText(QStringLiteral("我的排名 ") + place, 13.5, ThemeUtil::titleColor(), QFont::DemiBold);
    placeLabel->setObjectName(QStringLiteral("place"));
    texts->addWidget(placeLabel);
    texts->addWidget(CircleLabels::clearText(continuous ? QStringLiteral("连续 %1 天").arg(my.continuousDays.value_or(0))
                                            : QStringLiteral("累计 %1 天").arg(my.totalDays.value_or(0)),
                                 12, CircleStyle::secondaryTextColor()));
    row->addLayout(texts, 1);
    m_rankBody->addWidget(m_myRank);
}

int CircleCheckInContent::rowCount() const
{
    return !m_rankLoading && m_rank ? int(m_rank->list.size()) : 0;
}

std::optional<QString> CircleCheckInContent::rowKey(int row) const
{
    return QStringLiteral("%1:%2:%3").arg(m_rankRevision).arg(m_rankType).arg(row);
}

QWidget *CircleCheckInContent::createRow(const QString &)
{
    return new CircleCheckInRankRow;
}

void CircleCheckInContent::bindRow(QWidget *widget, int row)
{
    const QPointer<CircleCheckInContent> self(this);
    static_cast<CircleCheckInRankRow *>(widget)->bind(m_rank->list.value(row), m_rankType == QLatin1String("continuous"),
                                         [self](qint64 userId) {
                                             if (self) self->_openUserProfile(userId);
                                         });
}

int CircleCheckInContent::measureRow(int, int)
{
    return CircleCheckInRankRow::kHeight;
}

// ---- introspection ---------------------------------------------------------------------

QAbstractButton *CircleCheckInContent::mainButton() const
{
    return m_statusPanel ? m_statusPanel->findChild<QAbstractButton *>(QStringLiteral("circle_check_in_main")) : nullptr;
}

QList<QAbstractButton *> CircleCheckInContent::makeupPills() const
{
    QList<QAbstractButton *> pills;
    if (!m_statusPanel) return pills;
    for (QWidget *w : m_statusPanel->findChildren<QWidget *>())
        if (auto *pill = dynamic_cast<MakeupPill *>(w)) pills << pill;
    return pills;
}

QStringList CircleCheckInContent::statusTexts() const
{
    QStringList texts;
    if (m_statusPanel)
        for (QLabel *label : m_statusPanel->findChildren<QLabel *>()) texts << label->text();
    return texts;
}

QString CircleCheckInContent::myRankText() const
{
    if (!m_myRank) return {};
    const auto *label = m_myRank->findChild<QLabel *>(QStringLiteral("place"));
    return label ? label->text() : QString();
}

QString CircleCheckInContent::rankMessage() const
{
    return m_rankState.emptyText();
}
