/*
 * Opens a dialog that pages through a log of point changes and draws it under month headers.
 * PointsDetailContent builds the widgets and starts the first load; PointsLogLogic keeps the lines
 * and page position and calls onChanged before a request and after its reply. That runs apply(),
 * which picks the visible widget and has PointsLogModel take a new row list for PointsLogDelegate
 * to draw. Scrolling near the end leads back into loadLogs(). Model, delegate and a running load
 * share ownership of the logic, so it can outlive the dialog.
 */
#include "pages/points/points_detail_dialog.h"

#include "core/async.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/page_entity.h"
#include "pages/points/points_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QDateTime>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kGainGreen = QColor::fromRgba(0xFF17A589);
// Row heights by kind, picked in sizeHint(). paint() counts on the 64 px of a line row: 12 px off
// the top and bottom leave 40 px, two text lines of 20 px.
constexpr int kMonthRowHeight = 30;
constexpr int kLineRowHeight = 64;
constexpr int kMoreRowHeight = 44;

// A date-time text as the service writes it (ISO 8601, optional time and zone). With a
// zone it is shown in UTC, without one as written.
std::optional<QDateTime> readLogTime(const std::optional<QString> &text)
{
    if (!text) return std::nullopt;
    QString t = text->trimmed();
    static const QRegularExpression spaced(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}) (\d))"));
    t.replace(spaced, QStringLiteral("\\1T\\2"));
    // A zone counts only after a T. Without that condition the "-01" that ends the plain date
    // "2024-03-01" would pass for an offset.
    static const QRegularExpression zoned(QStringLiteral(R"(T.*([Zz]|[+-]\d{2}(:?\d{2})?)$)"));
    const bool hasZone = zoned.match(t).hasMatch();
    QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(t, Qt::ISODate);
    if (!at.isValid()) {
        // The last try reads the text as a date alone and sets midnight. If this fails too there
        // is no value, and the callers choose their own fallback text.
        const QDate day = QDate::fromString(t, Qt::ISODate);
        if (!day.isValid()) return std::nullopt;
        at = QDateTime(day, QTime(0, 0));
    }
    // "2024-03-01T07:30:00+08:00" becomes 23:30 on 29 February, so its line goes under "2024年02月".
    return hasZone ? at.toUTC() : at;
}

class PointsLogDelegate : public QStyledItemDelegate {
public:
    // Draws from the model's items rather than from data(), and asks the logic whether a load is
    // running. The model is not owned here: it is a child of the dialog content, as is the list
    // that owns this delegate.
    explicit PointsLogDelegate(PointsLogModel *model, std::shared_ptr<PointsLogLogic> logic, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_logic(std::move(logic))
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        switch (m_model->item(index.row()).kind) {
        case PointsLogLogic::Item::Kind::month: return QSize(option.rect.width(), kMonthRowHeight);
        case PointsLogLogic::Item::Kind::line: return QSize(option.rect.width(), kLineRowHeight);
        case PointsLogLogic::Item::Kind::more: return QSize(option.rect.width(), kMoreRowHeight);
        }
        return {};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const PointsLogLogic::Item &item = m_model->item(index.row());
        const QRect r = option.rect.adjusted(24, 0, -24, 0);
        // The view uses the same painter for further rows, so restore() at the end has to undo the
        // pen, brush, font and hints set below.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setRenderHint(QPainter::TextAntialiasing);
        switch (item.kind) {
        case PointsLogLogic::Item::Kind::month:
            p->setFont(ThemeUtil::uiFont(12));
            p->setPen(ThemeUtil::subtitleColor());
            p->drawText(r.adjusted(0, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.month);
            break;
        case PointsLogLogic::Item::Kind::more:
            if (m_logic->isLoading()) {
                // A 16 px square around the row's centre. Qt counts angles in sixteenths of a
                // degree, so the arc starts at twelve o'clock and runs 100 degrees clockwise.
                const QRectF s(r.center().x() - 8, r.center().y() - 8, 16, 16);
                p->setPen(QPen(ThemeUtil::titleColor(), 2, Qt::SolidLine, Qt::RoundCap));
                p->drawArc(s, 90 * 16, -100 * 16);
            } else {
                p->setFont(ThemeUtil::uiFont(12));
                p->setPen(ThemeUtil::subtitleColor());
                p->drawText(r, Qt::AlignCenter, QStringLiteral("继续滚动加载"));
            }
            break;
        case PointsLogLogic::Item::Kind::line: {
            // A missing change counts as 0, and 0 is drawn like a loss: faint circle,
            // remove_circle icon, title colour.
            const qint64 change = item.line.changeValue.value_or(0);
            const QRectF circle(r.left(), r.center().y() - 17, 34, 34);
            if (change > 0) {
                p->setPen(Qt::NoPen);
                p->setBrush(UserCenterColors::softFill());
                p->drawEllipse(circle);
                paintPointsCoin(*p, circle.adjusted(9, 9, -9, -9));
            } else {
                QColor faint = ThemeUtil::placeholderColor();
                faint.setAlphaF(faint.alphaF() * 0.16);
                p->setPen(Qt::NoPen);
                p->setBrush(faint);
                p->drawEllipse(circle);
                SvgAssetWidget::paint(*p, circle, QStringLiteral("assets/svgs/remove_circle.svg"), 18,
                                      ThemeUtil::subtitleColor());
            }
            const QString changeText = PointsLogLogic::changeText(item.line.changeValue);
            const QFont changeFont = ThemeUtil::uiFont(16, QFont::DemiBold);
            const int changeWidth = QFontMetrics(changeFont).horizontalAdvance(changeText) + 4;
            p->setFont(changeFont);
            p->setPen(change > 0 ? kGainGreen : ThemeUtil::titleColor());
            p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, changeText);
            // The 46 is the 34 px circle plus the 12 px gap. With an option 460 px wide r has 412,
            // and an amount of 40 px leaves 412 - 46 - 40 - 12 = 314 px for the reason.
            const QRect text(int(circle.right()) + 12, r.top() + 12, r.width() - 46 - changeWidth - 12, r.height() - 24);
            const QFont reasonFont = ThemeUtil::uiFont(14, QFont::Medium);
            p->setFont(reasonFont);
            p->setPen(ThemeUtil::titleColor());
            p->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(reasonFont).elidedText(item.line.reason.value_or(QStringLiteral("-")), Qt::ElideRight,
                                                            text.width()));
            p->setFont(ThemeUtil::uiFont(12));
            p->setPen(ThemeUtil::subtitleColor());
            p->drawText(QRect(text.left(), text.center().y(), text.width(), text.height() / 2),
                        Qt::AlignLeft | Qt::AlignVCenter, PointsLogLogic::timeText(item.line.createdAt));
            break;
        }
        }
        p->restore();
    }

private:
    PointsLogModel *m_model;
    std::shared_ptr<PointsLogLogic> m_logic;
};

} // namespace

// ---- PointsLogLogic ---------------------------------------------------------------------

void PointsLogLogic::changed()
{
    if (m_closed) return;
    // Calls a local copy, because close() clears onChanged and a callback that led there would
    // otherwise destroy itself while running.
    if (const auto notify = onChanged) notify();
}

// Fetches page 1 on refresh, else the page after the last one read. The position moves only after
// a reply was parsed, so a load that failed is asked for again by the next call.
QCoro::Task<> PointsLogLogic::loadLogs(bool refresh)
{
    // One load at a time: two together would ask for the same page and append its lines twice.
    // m_loading is therefore set before the await.
    if (m_loading || m_closed) co_return;
    // Keeps the logic alive across the await if the dialog goes away meanwhile. This needs an
    // owning shared_ptr, which create() and the private constructor ensure.
    auto self = shared_from_this();
    m_loading = true;
    changed();
    const int page = refresh ? 1 : m_currentPage + 1;
    HttpRequest request{WriterSession::capture()};
    request.data = {{"page", page}, {"pageSize", kPageSize}};
    QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getGoldLogList(), std::move(request));
    const ResponseEntity reply = co_await std::move(sending);
    self->m_loading = false;
    if (self->m_closed) co_return;
    if (reply.status == 200) {
        try {
            const PageEntity pageEntity = PageEntity::fromJson(reply.data);
            // Parsed into a local list first, so an exception halfway leaves the old lines and
            // page numbers as they were, on a refresh too. Elements that are not objects are
            // skipped.
            QList<PointsLogEntity> read;
            for (const core::Json &element : pageEntity.list)
                if (element.is_object()) read.append(PointsLogEntity::fromJson(element));
            if (refresh) self->m_lines.clear();
            self->m_lines.append(read);
            // The reply sets the position, not the number asked for: page 2 of 5 keeps hasMore()
            // true and makes 3 the next page.
            self->m_currentPage = pageEntity.currentPage;
            self->m_totalPages = pageEntity.totalPage;
        } catch (...) {
            self->changed();
            core::reportUncaughtError(std::current_exception(), QStringLiteral("PointsDetailDialog.loadLogs"));
            co_return;
        }
    } else if (self->toast) {
        self->toast(reply.message);
    }
    self->changed();
}

void PointsLogLogic::onScroll(int offset, int maxOffset)
{
    if (m_loading || !hasMore()) return;
    // With a maximum of 1000 and 120 px of load-ahead, offset 880 does nothing and 881 loads.
    // Further scroll events then stop at m_loading.
    if (offset > maxOffset - kLoadAheadPx) core::spawnDetached(loadLogs(false), QStringLiteral("PointsDetailDialog.next"));
}

// Works over all lines read so far, so a month that spans two pages keeps one header. A header is
// added where the label differs from the line before: May, May, April gives header, line, line,
// header, line. Nothing is sorted here, so a month that returns later gets another header.
QList<PointsLogLogic::Item> PointsLogLogic::displayItems(const QList<PointsLogEntity> &lines, bool hasMore)
{
    QList<Item> items;
    std::optional<QString> previous;
    for (const PointsLogEntity &line : lines) {
        const QString month = monthLabel(line.createdAt);
        if (!previous || *previous != month) items.append(Item{Item::Kind::month, month});
        previous = month;
        items.append(Item{Item::Kind::line, QString(), line});
    }
    if (hasMore) items.append(Item{Item::Kind::more});
    return items;
}

QString PointsLogLogic::monthLabel(const std::optional<QString> &createdAt)
{
    const std::optional<QDateTime> at = readLogTime(createdAt);
    return at ? at->toString(QStringLiteral("yyyy年MM月")) : QStringLiteral("未知时间");
}

QString PointsLogLogic::timeText(const std::optional<QString> &createdAt)
{
    if (!createdAt) return QStringLiteral("-");
    const std::optional<QDateTime> at = readLogTime(createdAt);
    return at ? at->toString(QStringLiteral("MM月dd日 HH:mm:ss")) : *createdAt;
}

QString PointsLogLogic::changeText(const std::optional<qint64> &changeValue)
{
    const qint64 value = changeValue.value_or(0);
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

// ---- the model --------------------------------------------------------------------------

PointsLogModel::PointsLogModel(std::shared_ptr<PointsLogLogic> logic, QObject *parent)
    : QAbstractListModel(parent), m_logic(std::move(logic))
{
    // The rows are a copy. Lines the logic appends stay hidden from the view until reset()
    // announces them.
    m_items = m_logic->items();
}

int PointsLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PointsLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const PointsLogLogic::Item &item = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (item.kind) {
        case PointsLogLogic::Item::Kind::month: return item.month;
        case PointsLogLogic::Item::Kind::more: return QStringLiteral("继续滚动加载");
        case PointsLogLogic::Item::Kind::line:
            return item.line.reason.value_or(QStringLiteral("-")) + QLatin1Char(' ') +
                   PointsLogLogic::timeText(item.line.createdAt) + QLatin1Char(' ') +
                   PointsLogLogic::changeText(item.line.changeValue);
        }
    }
    return {};
}

void PointsLogModel::reset()
{
    beginResetModel();
    m_items = m_logic->items();
    endResetModel();
}

// ---- the dialog -------------------------------------------------------------------------

void PointsDetailDialog::show()
{
    DialogLayer::show({.builder = [](const DialogHandle &) -> QWidget * { return new PointsDetailContent; },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 64),
                       .clickMaskDismiss = false});
}

PointsDetailContent::PointsDetailContent(QWidget *parent)
    : DialogCard(PointsDetailDialog::kMaxWidth, parent), m_logic(PointsLogLogic::create())
{
    setObjectName(QStringLiteral("pointsDetailDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    // Three quarters of the window height, at most 620: 720 gives 540, 900 gives 620. A height of
    // 0 also falls back to 620.
    const int height = window.height() > 0 ? std::min(int(window.height() * 0.75), 620) : 620;
    setFixedHeight(height + 2 * shadowMargin());
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(pointsTopBar(QStringLiteral("积分明细"), [] {
        // The topmost dialog: this one.
        core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("PointsDetailDialog.close"));
    }));
    m_spinner = new QWidget;
    m_spinner->setObjectName(QStringLiteral("pointsLoading"));
    column->addWidget(m_spinner, 1);
    m_empty = new EmptyDataPlaceholder(QStringLiteral("暂无明细"));
    m_empty->setObjectName(QStringLiteral("pointsLogEmpty"));
    column->addWidget(m_empty, 1);
    m_model = new PointsLogModel(m_logic, this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("pointsLogList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PointsLogDelegate(m_model, m_logic, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes the scroll bar count in pixels, which onScroll() needs for its distance to the end.
    // Counted per item, kLoadAheadPx would mean 120 rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stylePointsScroll(m_list);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_list, 1);
    const std::weak_ptr<PointsLogLogic> weak = m_logic;
    QScrollBar *bar = m_list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [weak, bar](int value) {
        if (const auto logic = weak.lock()) logic->onScroll(value, bar->maximum());
    });
    // The logic stores this callback and may live longer than the widget, so the pointer has to
    // turn null by itself.
    QPointer<PointsDetailContent> self(this);
    m_logic->onChanged = [self] {
        if (self) self->apply();
    };
    m_logic->toast = [](QString message) {
        if (!message.isEmpty()) core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("PointsDetailDialog.toast"));
    };
    apply();
    // Comes last because loadLogs() calls changed() ahead of its await: apply() then needs the
    // widgets and the callback in place to swap the empty placeholder for the loading widget.
    core::spawnDetached(m_logic->loadLogs(true), QStringLiteral("PointsDetailDialog.load"));
}

PointsDetailContent::~PointsDetailContent()
{
    // A load still running holds the logic, sees the closed mark after its await and drops the
    // reply without lines or toast.
    m_logic->close();
}

void PointsDetailContent::apply()
{
    const bool none = m_logic->lines().isEmpty();
    m_spinner->setVisible(none && m_logic->isLoading());
    m_empty->setVisible(none && !m_logic->isLoading());
    m_list->setVisible(!none);
    // A model reset can move the view, so the offset is read before it and put back after.
    // Otherwise a newly loaded page could throw the reader back to the top.
    const int scroll = m_list->verticalScrollBar()->value();
    m_model->reset();
    m_list->verticalScrollBar()->setValue(scroll);
}
