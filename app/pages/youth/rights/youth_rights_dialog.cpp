/*
 * Lists the user's rights page by page, filtered by a type tab and a status, and opens the dialog
 * that belongs to a tapped card. Choosing a filter changes it at once, redraws the toolbar and
 * starts a request for page 1. The filters exist twice: the chosen pair drives the toolbar and the
 * requests, and the applied pair remembers the last successful load so a failed change can be
 * undone. m_generation marks the latest request, and replies to earlier ones are ignored.
 * rebuild() brings the toolbar, cards and pager in line with these fields.
 */
#include "pages/youth/rights/youth_rights_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A tab of the rights list: its text, underlined in the accent when selected.
class YouthRightsTab : public YouthDesktopAction {
public:
    YouthRightsTab(const QString &label, QWidget *parent) : YouthDesktopAction(Params{label}, parent)
    {
        setFixedHeight(52);
    }
    QSize sizeHint() const override
    {
        // Measured in the heavier font of the selected state, so selecting a tab does not change
        // its width or shift its neighbours.
        return {QFontMetrics(youth_paint::font(13, QFont::DemiBold)).horizontalAdvance(actionParams().label) + 4, 52};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool selected = actionParams().selected;
        const QFont font = youth_paint::font(13, selected ? QFont::DemiBold : QFont::Medium);
        p.setFont(font);
        p.setPen(selected ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        p.drawText(rect(), Qt::AlignCenter, actionParams().label);
        // Two units high with one left free below: in a tab 52 high it covers rows 49 and 50.
        if (selected) p.fillRect(QRect(0, height() - 3, width(), 2), youth_paint::accent());
    }
};

QLabel *youthRightsLine(const QString &text, double px, const QColor &colour, QWidget *parent)
{
    QLabel *label = PlainTextLabel::create(text, youth_paint::font(px), colour, parent);
    // Ignoring the text's own width lets the card stay as narrow as its column; otherwise a long
    // venue name or reason could force the whole list wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    return label;
}

} // namespace

// ---- Card ---------------------------------------------------------------------------

YouthRightCard::YouthRightCard(const YouthRightItemEntity &right, std::function<void()> onTap, QWidget *parent)
    : YouthDesktopAction(Params{QStringLiteral("查看") + right.contentTitle + QStringLiteral("权益"), std::move(onTap)},
                         parent),
      m_right(right)
{
    auto *column = youthColumn(this, {15, 15, 15, 15});
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *title = new YouthClampedText(right.contentTitle, youth_paint::font(15, QFont::DemiBold), 2, 1.35, this);
    head->addWidget(title, 1);
    head->addWidget(new YouthTag(youthRightStatusText(right.status, right.statusText), youthRightStatusTone(right.status),
                                 this),
                    0, Qt::AlignTop);
    column->addLayout(head);
    column->addSpacing(8);
    column->addWidget(youthRightsLine(placeLine(right), 12.5, ThemeUtil::mutedTextColor(), this));
    column->addSpacing(7);
    column->addWidget(youthRightsLine(youthDateRangeText(right.currentStartAt, right.currentEndAt), 12,
                                      ThemeUtil::mutedTextColor(), this));
    if (!right.reason.isEmpty()) {
        column->addSpacing(7);
        column->addWidget(youthRightsLine(QStringLiteral("处理说明：") + right.reason, 12, ThemeUtil::mutedTextColor(), this));
    }
    const std::optional<QString> points = youthPointsCostText(right.acquisitionType, right.pointsCost);
    // The footer and the space above it exist only if at least one of its three parts has
    // something to show.
    if (points || right.pointsRefunded || !right.businessNo.isEmpty()) {
        column->addSpacing(10);
        auto *footer = new QHBoxLayout;
        footer->setSpacing(8);
        // As high as its tallest label (the points) whether that is shown or not: cards
        // of one list, and a tab switched, keep their lines where they were.
        QLabel tallest;
        tallest.setFont(youth_paint::font(12, QFont::Medium));
        tallest.setText(QStringLiteral("0 积分"));
        footer->addStrut(tallest.sizeHint().height());
        if (points) {
            QLabel *cost = PlainTextLabel::create(*points, youth_paint::font(12, QFont::Medium), youth_paint::accent(), this);
            footer->addWidget(cost);
        }
        if (right.pointsRefunded)
            footer->addWidget(PlainTextLabel::create(QStringLiteral("积分已退回"), youth_paint::font(12, QFont::Medium),
                                                     ThemeUtil::successColor(), this));
        footer->addStretch(1);
        if (!right.businessNo.isEmpty())
            footer->addWidget(PlainTextLabel::create(right.businessNo, youth_paint::font(11), ThemeUtil::mutedTextColor(), this));
        column->addLayout(footer);
    }
    // Lets hovering and clicks anywhere on the card reach the card itself and not its labels. It
    // has to come last, since a child added afterwards would not be covered.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString YouthRightCard::placeLine(const YouthRightItemEntity &right)
{
    // Empty names are left out, so the separator appears only between two names: "A" and "B" give
    // "A · B", and "A" alone stays "A".
    QStringList parts;
    if (!right.venueName.isEmpty()) parts.append(right.venueName);
    if (!right.operatorName.isEmpty()) parts.append(right.operatorName);
    return parts.join(QStringLiteral(" · "));
}

void YouthRightCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthCardFrame(p, rect(), hovered());
}

// ---- Requests ---------------------------------------------------------------------------

struct YouthRightsRuns {
    // The page and filters are passed by value and so stay as they were when the request was made,
    // whatever the user chooses while it runs. restoreFiltersOnError is set for loads started by a
    // filter change.
    static QCoro::Task<> load(QPointer<YouthRightsContent> self, int generation, int page, QString contentType,
                              std::optional<QString> status, bool restoreFiltersOnError)
    {
        QCoro::Task<bool> admitting = YouthRightsContent::loginBeforeLoad(
            self.data(), generation, QString::fromLatin1(youth_login_tags::kRights), [self, restoreFiltersOnError] {
                // Declining the login also undoes the filter change that asked for it, before the
                // declined state is shown.
                if (restoreFiltersOnError) self->restoreFilters();
                self->declineLogin();
            });
        const bool admitted = co_await std::move(admitting);
        if (!admitted) co_return;
        self->startPage();
        QCoro::Task<YouthFetched<YouthPage<YouthRightItemEntity>>> fetching =
            youthFetch(YouthHomeRepository::instance().getRights(contentType, page, status));
        const YouthFetched<YouthPage<YouthRightItemEntity>> fetched = co_await std::move(fetching);
        // A stale reply neither applies nor restores filters, because they now belong to the newer
        // request.
        if (!self || self->stale(generation)) co_return;
        if (fetched.value) {
            // Recorded only on success, so the applied pair describes the last page that loaded.
            self->m_appliedContentType = contentType;
            self->m_appliedStatus = status;
        } else if (restoreFiltersOnError) {
            // If a switch from "service" to "voucher" fails, the choice returns to "service",
            // matching the last page that loaded. This comes before endPage(), so the list
            // finishes loading with the restored filters in place.
            self->restoreFilters();
        }
        self->endPage(self->takePage(fetched.value, fetched.failure, QStringLiteral("YouthRights.load")));
    }

    // Opens the dialog for one item, waits until it closes and then reloads the list. The item is
    // taken by value because a reload can replace the list's rows while the dialog is open.
    static QCoro::Task<> openItem(QPointer<YouthRightsContent> self, YouthRightItemEntity item)
    {
        DialogHandle handle;
        // An item with a right goes to its detail even if it also has a registration; the
        // registration result is for items that have no right yet.
        if (item.rightId) {
            handle = YouthRightDetailDialog{*item.rightId, self->m_onOpenContent, self->m_onOpenVenue}.show();
        } else if (item.registrationId) {
            // Copied to locals so that the handlers below do not depend on the list, which may be
            // destroyed while the result dialog is still open.
            const auto onOpenContent = self->m_onOpenContent;
            const auto onOpenVenue = self->m_onOpenVenue;
            YouthRegistrationResultDialog result;
            result.registrationId = *item.registrationId;
            result.onOpenRight = [onOpenContent, onOpenVenue](qint64 rightId) {
                YouthRightDetailDialog{rightId, onOpenContent, onOpenVenue}.show();
            };
            // The result was opened from the rights list, so going to the rights only takes
            // closing the result.
            result.onOpenRights = [] {
                core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(YouthRegistrationResultDialog::kTag)),
                                    QStringLiteral("YouthRights.closeResult"));
            };
            handle = result.show();
        } else {
            co_return;
        }
        QCoro::Task<> closing = handle.closed();
        co_await std::move(closing);
        if (!self || self->m_closing) co_return;
        // The right may have changed while its dialog was open, for example by being used, so the
        // same page is fetched again.
        self->load(self->m_list.page);
    }
};

// ---- Dialog -------------------------------------------------------------------------------

DialogHandle YouthRightsDialog::show() const
{
    return showYouthBodyDialog<YouthRightsContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), QStringLiteral("我的权益"), kWidth, {540, 740},
        [onOpenContent = onOpenContent, onOpenVenue = onOpenVenue] {
            return new YouthRightsContent(onOpenContent, onOpenVenue);
        });
}

// ---- Content --------------------------------------------------------------------------------

const QList<std::pair<QString, QString>> &YouthRightsContent::tabs()
{
    // The first of each pair is the key sent with the request and compared with m_contentType, the
    // second the tab's text. The order matters too: rebuild() matches m_tabs to this list by
    // index.
    static const QList<std::pair<QString, QString>> list = {{QStringLiteral("service"), QStringLiteral("服务凭证")},
                                                            {QStringLiteral("voucher"), QStringLiteral("兑换券")},
                                                            {QStringLiteral("activity"), QStringLiteral("活动报名")}};
    return list;
}

QString YouthRightsContent::statusLabel(const std::optional<QString> &status)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("unused"), QStringLiteral("待使用")},  {QStringLiteral("pending"), QStringLiteral("审核中")},
        {QStringLiteral("used"), QStringLiteral("已使用")},    {QStringLiteral("rejected"), QStringLiteral("未通过")},
        {QStringLiteral("expired"), QStringLiteral("已过期")}, {QStringLiteral("voided"), QStringLiteral("已失效")}};
    if (!status) return QStringLiteral("全部状态");
    // A status missing from the table gets the same text as no filter at all.
    return labels.value(*status, QStringLiteral("全部状态"));
}

// The empty choice stands for no status filter. Activities have two more states, pending and
// rejected, which gives them seven choices where the other types have five.
QList<std::optional<QString>> YouthRightsContent::statusChoices(const QString &contentType)
{
    const bool activity = contentType == QLatin1String("activity");
    QList<std::optional<QString>> out{std::nullopt, QStringLiteral("unused")};
    if (activity) out.append(QStringLiteral("pending"));
    out.append(QStringLiteral("used"));
    if (activity) out.append(QStringLiteral("rejected"));
    out.append(QStringLiteral("expired"));
    out.append(QStringLiteral("voided"));
    return out;
}

YouthRightsContent::YouthRightsContent(std::function<void(qint64)> onOpenContent, std::function<void(qint64)> onOpenVenue,
                                       QWidget *parent)
    : YouthListBody(parent), m_onOpenContent(std::move(onOpenContent)), m_onOpenVenue(std::move(onOpenVenue))
{
    // Only creates and arranges the controls. The tabs, the filter and the refresh action get
    // their handlers and state from rebuild().
    auto *column = youthColumn(this);
    auto *toolbar = new YouthBand(this);
    toolbar->setFixedHeight(52);
    auto *row = youthRow(toolbar, {20, 0, 16, 0}, 14);
    for (const auto &[key, text] : tabs()) {
        auto *tab = new YouthRightsTab(text, toolbar);
        m_tabs.append(tab);
        row->addWidget(tab);
    }
    row->addStretch(1);
    m_statusFilter = new YouthFilterAction(YouthFilterAction::Params{}, toolbar);
    row->addWidget(m_statusFilter);
    m_refresh = new YouthTextAction(YouthTextAction::Params{QStringLiteral("刷新")}, toolbar);
    row->addWidget(m_refresh);
    column->addWidget(toolbar);

    addList(column, [this](int page) { load(page); });
}

void YouthRightsContent::load(int page, bool restoreFiltersOnError)
{
    if (m_closing) return;
    // Each load outdates the one before it, so when tabs are switched quickly only the last reply
    // fills the list.
    const int generation = ++m_generation;
    core::spawnDetached(YouthRightsRuns::load(this, generation, page, m_contentType, m_status, restoreFiltersOnError),
                        QStringLiteral("YouthRights.load"));
}

// Changes the fields only; the toolbar shows the restored choice at the next rebuild().
void YouthRightsContent::restoreFilters()
{
    m_contentType = m_appliedContentType;
    m_status = m_appliedStatus;
}

void YouthRightsContent::selectTab(const QString &contentType)
{
    if (contentType == m_contentType) return;
    m_contentType = contentType;
    // The status choices depend on the type: "pending" chosen under activities does not exist for
    // vouchers, so a new tab starts without a status.
    m_status.reset();
    // Shows the new selection before the reply arrives. The load starts at page 1 because the old
    // page number belonged to another result set, and true lets a failure bring the previous
    // filters back.
    rebuild();
    load(1, true);
}

void YouthRightsContent::selectStatus(std::optional<QString> status)
{
    if (status == m_status) return;
    m_status = std::move(status);
    rebuild();
    load(1, true);
}

void YouthRightsContent::showStatus()
{
    QList<YouthChoice<QString>> choices;
    for (const std::optional<QString> &status : statusChoices(m_contentType)) choices.append({status, statusLabel(status)});
    // The choice dialog can answer after this widget has been destroyed, so the handler checks a
    // guarded pointer.
    QPointer<YouthRightsContent> self(this);
    YouthChoiceDialog<QString>::show(
        choices,
        [self](std::optional<QString> status) {
            if (self) self->selectStatus(std::move(status));
        },
        m_status, QStringLiteral("youth_home_right_status_dialog"), QStringLiteral("权益状态"));
}

void YouthRightsContent::openItem(const YouthRightItemEntity &item)
{
    // An item with neither id has nothing to open, so the tap is ignored and the list is not
    // reloaded.
    if (!item.rightId && !item.registrationId) return;
    core::spawnDetached(YouthRightsRuns::openItem(this, item), QStringLiteral("YouthRights.openItem"));
}

void YouthRightsContent::rebuild()
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QString key = tabs()[i].first;
        // Starts from the tab's current parameters so that its label is kept; only the selection
        // and the handler are replaced.
        YouthDesktopAction::Params params = m_tabs[i]->actionParams();
        params.selected = key == m_contentType;
        params.onTap = [this, key] { selectTab(key); };
        m_tabs[i]->setActionParams(std::move(params));
    }
    m_statusFilter->setParams(YouthFilterAction::Params{statusLabel(m_status), [this] { showStatus(); }, m_status.has_value()});
    m_refresh->setParams(YouthTextAction::Params{
        QStringLiteral("刷新"),
        m_list.loading ? std::function<void()>{} : std::function<void()>([this] { load(m_list.page); }),
        false, m_list.loading});

    // Cards are recreated only when the rows have changed. A rebuild for a tab highlight or the
    // loading state keeps the existing ones.
    if (m_list.rowsStale) {
        m_list.rowsStale = false;
        m_body.replaceRows(m_cards, m_list.items, [this](const YouthRightItemEntity &item, QWidget *list) {
            // Each card's handler holds its own copy of the item, so it does not depend on
            // m_list.items staying as it is.
            return new YouthRightCard(item, [this, item] { openItem(item); }, list);
        });
    }
    // Logging in starts from page 1, while a retry asks again for the page that failed to show.
    m_body.showGated(m_list, {.loadingText = QStringLiteral("正在加载我的权益"),
                              .loginText = QStringLiteral("登录后可查看领取和报名记录"),
                              .emptyText = QStringLiteral("当前分类下还没有相关权益"),
                              .onLogin = [this] { load(1); },
                              .onRetry = [this] { load(m_list.page); }});
    m_body.pager->setParams(YouthPager::Params{m_list.page, m_list.totalPages, m_list.total, m_list.loading,
                                               [this](int page) { load(page); }});
}
