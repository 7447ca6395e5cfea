/*
 * Shows the writing plan as a card with today's and the current cycle's progress, or an invitation
 * to create a plan when there is none. A snapshot or an account change leads to apply(), which
 * refreshes the texts and values and picks an arrangement from the width and the presence of a
 * plan. The child widgets are created once; arrange() only replaces the layout around them.
 * heightForWidth() repeats the geometry of each arrangement by calculation, so it and arrange()
 * have to change together. Each progress piece likewise measures and paints itself by the same
 * line rules.
 */
#include "pages/statistic/plan/code_word_plan_overview_card.h"

#include "data/local/account_session_source.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "pages/statistic/plan/code_word_plan_setting_dialog.h"
#include "utils/theme_util.h"
#include "widget/account/account_state_watcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These distances are used twice, by arrange() for the real layout and by heightForWidth() for the
// calculated height.
constexpr int kPlanCardPadding = 16;
constexpr int kPlanCardInsetLeft = kPlanCardPadding + 4;
constexpr int kPlanCardRowGap = 28;
constexpr int kPlanCardPieceGap = 24;
constexpr int kPlanCardLineGap = 14;
// The piece constants play the same part inside a progress piece, shared by its heightForWidth()
// and paintEvent().
constexpr int kPlanPieceLineGap = 6;
constexpr int kPlanPieceBarHeight = 4;

QFont planPieceLabelFont()
{
    return ThemeUtil::uiFont(12);
}

QFont planPieceStatusFont()
{
    return ThemeUtil::uiFont(12, QFont::Medium);
}

QFont planPieceNumberFont()
{
    return ThemeUtil::uiFont(16, QFont::DemiBold);
}

} // namespace

// ---- the pure rules ---------------------------------------------------------------------

qint64 CodeWordPlanOverviewCard::percent(qint64 words, qint64 target)
{
    // A missing or zero target gives 0 percent instead of a division by zero.
    if (target <= 0 || words <= 0) return 0;
    // The product is formed in 128 bits because words * 100 could overflow a 64-bit count.
    // Division truncates, so 1999 of 2000 words is 99 and not 100, and the result is not capped:
    // 3000 of 2000 gives 150.
    return qint64(static_cast<__int128>(words) * 100 / target);
}

// Reaching the daily target replaces the percentage with the done text, so today's status stays
// below 100%. With no positive target it reads 0% whatever was written.
QString CodeWordPlanOverviewCard::todayStatus(qint64 words, qint64 dailyTarget)
{
    if (dailyTarget > 0 && words >= dailyTarget) return QStringLiteral("已完成");
    return QString::number(percent(words, dailyTarget)) + QLatin1Char('%');
}

// The cycle has no done text and keeps counting past its target: 12000 of 10000 words shows 120%.
QString CodeWordPlanOverviewCard::cycleStatus(qint64 words, qint64 cycleTarget)
{
    return QString::number(percent(words, cycleTarget)) + QLatin1Char('%');
}

// Unlike the percentage, the bar stops at full: 500 of 2000 words gives 0.25, and 3000 of 2000
// gives 1.
double CodeWordPlanOverviewCard::barFill(qint64 words, qint64 target)
{
    if (target <= 0 || words <= 0) return 0;
    return std::min(1.0, double(words) / double(target));
}

// Tests the widest arrangement first, and a width equal to a threshold already gets the wider one.
// apply(), resizeEvent() and heightForWidth() all ask here, so that the measured and the shown
// arrangement agree for a given width.
CodeWordPlanOverviewCard::Arrangement CodeWordPlanOverviewCard::arrangementFor(int width, bool hasPlan)
{
    if (!hasPlan) return Arrangement::noPlan;
    if (width >= kOneRowWidth * kTextScale) return Arrangement::oneRow;
    if (width >= kTwoRowWidth) return Arrangement::twoRows;
    return Arrangement::threeRows;
}

// ---- PlanProgressPiece ------------------------------------------------------------------

PlanProgressPiece::PlanProgressPiece(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Without this flag in the size policy, layouts would not ask the piece for heightForWidth()
    // and would miss the extra line of a wrapped status.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlanProgressPiece::setValues(Values values)
{
    // Stored first, because numbersText() in the next statement reads the stored values.
    m_values = std::move(values);
    setAccessibleName(m_values.label + QStringLiteral("，") + numbersText() + QStringLiteral("，") + m_values.status);
    // New values can change both the preferred width and whether the status wraps, so the parent
    // layout has to measure again.
    updateGeometry();
    update();
}

QString PlanProgressPiece::numbersText() const
{
    return QString::number(m_values.words) + QStringLiteral(" / ") + QString::number(m_values.target);
}

QColor PlanProgressPiece::numbersColor() const
{
    return m_values.words != 0 ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor();
}

QColor PlanProgressPiece::statusColor() const
{
    return m_values.statusDone ? planAccentColor() : ThemeUtil::subtitleColor();
}

// The label and status share a line only if 12 pixels fit between them. With a label of 24 and a
// status of 40 they need 76, so a width of 76 keeps one line and 75 wraps. Measuring and painting
// both use this answer.
bool PlanProgressPiece::statusWraps(int width) const
{
    const double label = QFontMetricsF(planPieceLabelFont()).horizontalAdvance(m_values.label);
    const double status = QFontMetricsF(planPieceStatusFont()).horizontalAdvance(m_values.status);
    return label + 12 + status > width;
}

// With a label line of 16 and numbers of 22 the height is 16 + 6 + 22 + 6 + 4 = 54. When the
// status wraps, the first part becomes 16 * 2 + 2 = 34 and the height 72.
int PlanProgressPiece::heightForWidth(int width) const
{
    const int line = QFontMetrics(planPieceLabelFont()).height();
    const int numbers = QFontMetrics(planPieceNumberFont()).height();
    const int lines = statusWraps(width) ? line * 2 + 2 : line;
    return lines + kPlanPieceLineGap + numbers + kPlanPieceLineGap + kPlanPieceBarHeight;
}

QSize PlanProgressPiece::sizeHint() const
{
    // Rounded up, with a few pixels to spare, so that the numbers fit at the preferred width;
    // short numbers still get 120.
    const int width = int(std::ceil(planTabularTextWidth(numbersText(), planPieceNumberFont()))) + 8;
    return {std::max(width, 120), heightForWidth(std::max(width, 120))};
}

QSize PlanProgressPiece::minimumSizeHint() const
{
    return {80, heightForWidth(80)};
}

void PlanProgressPiece::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int line = QFontMetrics(planPieceLabelFont()).height();
    const bool wraps = statusWraps(w);

    p.setFont(planPieceLabelFont());
    p.setPen(ThemeUtil::subtitleColor());
    p.drawText(QRect(0, 0, w, line), Qt::AlignLeft | Qt::AlignVCenter, m_values.label);
    p.setFont(planPieceStatusFont());
    p.setPen(statusColor());
    if (wraps) p.drawText(QRect(0, line + 2, w, line), Qt::AlignLeft | Qt::AlignVCenter, m_values.status);
    else p.drawText(QRect(0, 0, w, line), Qt::AlignRight | Qt::AlignVCenter, m_values.status);

    // From here down the steps must match heightForWidth(); any difference would cut off the bar
    // or leave a gap under it.
    int y = (wraps ? line * 2 + 2 : line) + kPlanPieceLineGap;
    const int numbers = QFontMetrics(planPieceNumberFont()).height();
    paintPlanTabularText(p, QRectF(0, y, w, numbers), numbersText(), planPieceNumberFont(), numbersColor(),
                         Qt::AlignLeft | Qt::AlignVCenter);
    y += numbers + kPlanPieceLineGap;

    const QRectF track(0, y, w, kPlanPieceBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerSeparatorColor());
    p.drawRoundedRect(track, 2, 2);
    // The fill comes from the caller, so it is limited here as well and cannot run past the track.
    const double fill = std::clamp(m_values.fill, 0.0, 1.0);
    if (fill > 0) {
        p.setBrush(planAccentColor());
        // The least width of 4 is twice the corner radius, so slight progress still shows as a
        // round dot. On a track of 200, a fill of 0.01 would be 2 pixels wide and is drawn as 4.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(4.0, track.width() * fill), track.height()), 2, 2);
    }
}

// ---- the card ---------------------------------------------------------------------------

CodeWordPlanOverviewCard::CodeWordPlanOverviewCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("codeWordPlanOverviewCard"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Each child gets the card, or the title block, as its parent here. The layouts therefore
    // never own them, and arrange() can delete a layout without losing a widget.
    m_titleBlock = new QWidget(this);
    m_titleBlock->setObjectName(QStringLiteral("planCardTitle"));
    auto *titles = new QVBoxLayout(m_titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    m_title = planLabel(QStringLiteral("码字计划"), ThemeUtil::uiFont(15, QFont::Medium), &ThemeUtil::titleColor);
    m_subtitle = planLabel(QString(), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor);
    m_subtitle->setObjectName(QStringLiteral("planCardSubtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    // Wrapping, so that the layout of this arrangement also answers for its height.
    m_empty = planLabel(QStringLiteral("设置每日码字目标"), ThemeUtil::uiFont(13), &ThemeUtil::mutedTextColor, true, this);
    m_empty->setObjectName(QStringLiteral("planCardEmpty"));
    m_today = new PlanProgressPiece(this);
    m_today->setObjectName(QStringLiteral("planCardToday"));
    m_cycle = new PlanProgressPiece(this);
    m_cycle->setObjectName(QStringLiteral("planCardCycle"));
    m_action = new PlanButton(PlanButton::Kind::accentText, QStringLiteral("创建计划"), this);
    m_action->setObjectName(QStringLiteral("planCardAction"));
    connect(m_action, &QAbstractButton::clicked, this, [this] {
        // A handler set on the card replaces the default action, opening the plan settings; it is
        // looked up at each click, so it may be set after construction.
        if (onAction) onAction();
        else CodeWordPlanSettingDialog::show();
    });
    // The subtitle depends on the login state, which is not part of the snapshot, so an account
    // change has to run apply() even when the plan stays the same.
    new AccountStateWatcher(this, [this] { apply(); });
    apply();
}

void CodeWordPlanOverviewCard::setSnapshot(const CodeWordPlanSnapshot &snapshot)
{
    m_snapshot = snapshot;
    apply();
}

QString CodeWordPlanOverviewCard::titleText() const
{
    return m_title->text();
}

QString CodeWordPlanOverviewCard::subtitleText() const
{
    // The label keeps the text of the last plan while it is hidden, so the snapshot decides
    // whether there is a subtitle to report.
    return m_snapshot.plan() ? m_subtitle->text() : QString();
}

QString CodeWordPlanOverviewCard::emptyText() const
{
    // The invitation label holds its text all the time; with a plan it is merely hidden, and this
    // reports it as empty.
    return m_snapshot.plan() ? QString() : m_empty->text();
}

void CodeWordPlanOverviewCard::apply()
{
    const std::optional<CodeWordPlanEntity> &plan = m_snapshot.plan();
    m_action->setText(plan ? QStringLiteral("调整计划") : QStringLiteral("创建计划"));
    m_action->setAccessibleName(m_action->text());
    m_action->updateGeometry();
    // Without a plan the pieces keep their old values. That does not show, because the arrangement
    // chosen below hides them.
    if (plan) {
        const bool weekly = plan->cycleType == 1;
        QString subtitle = weekly ? QStringLiteral("周计划") : QStringLiteral("月计划");
        if (!AccountSessionSource::current().isLogin()) subtitle += QStringLiteral(" · 单机模式");
        m_subtitle->setText(subtitle);
        const qint64 today = m_snapshot.todayWords();
        const qint64 daily = plan->dailyTarget;
        m_today->setValues({.label = QStringLiteral("今日"),
                            .status = todayStatus(today, daily),
                            .statusDone = daily > 0 && today >= daily,
                            .words = today,
                            .target = daily,
                            .fill = barFill(today, daily)});
        const qint64 cycle = m_snapshot.cycleWords();
        const qint64 target = m_snapshot.cycleTarget();
        m_cycle->setValues({.label = weekly ? QStringLiteral("本周") : QStringLiteral("本月"),
                            .status = cycleStatus(cycle, target),
                            .words = cycle,
                            .target = target,
                            .fill = barFill(cycle, target)});
    }
    const Arrangement next = arrangementFor(width(), plan.has_value());
    // The flag forces the first arrangement even when it equals the field's initial value, as no
    // layout exists yet. Later calls rebuild the layout only when the arrangement changes.
    if (!m_arranged || next != m_arrangement) arrange(next);
    update();
}

void CodeWordPlanOverviewCard::arrange(Arrangement arrangement)
{
    m_arranged = true;
    m_arrangement = arrangement;
    // A widget holds one layout at a time, so the old one must go before the new column is
    // installed. Deleting it also deletes the nested rows but leaves the widgets alive.
    delete layout();
    const bool plan = arrangement != Arrangement::noPlan;
    m_titleBlock->setVisible(plan);
    m_today->setVisible(plan);
    m_cycle->setVisible(plan);
    m_empty->setVisible(!plan);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPlanCardInsetLeft, kPlanCardPadding, kPlanCardPadding, kPlanCardPadding);
    column->setSpacing(kPlanCardLineGap);
    switch (arrangement) {
    case Arrangement::noPlan: {
        auto *row = new QHBoxLayout;
        row->addWidget(m_empty, 1);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
        column->addLayout(row);
        break;
    }
    case Arrangement::oneRow: {
        auto *row = new QHBoxLayout;
        row->setSpacing(kPlanCardRowGap);
        // Fixing the width sets both the minimum and the maximum, which the stacked arrangements
        // have to undo.
        m_titleBlock->setFixedWidth(kTitleWidth);
        row->addWidget(m_titleBlock, 0, Qt::AlignVCenter);
        row->addWidget(m_today, 1, Qt::AlignVCenter);
        row->addWidget(m_cycle, 1, Qt::AlignVCenter);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
        column->addLayout(row);
        break;
    }
    case Arrangement::twoRows:
    case Arrangement::threeRows: {
        // Lifts the fixed width a former single row may have left behind; otherwise the title
        // could not stretch across the head row.
        m_titleBlock->setMinimumWidth(0);
        m_titleBlock->setMaximumWidth(QWIDGETSIZE_MAX);
        auto *head = new QHBoxLayout;
        head->addWidget(m_titleBlock, 1);
        head->addWidget(m_action, 0, Qt::AlignVCenter);
        column->addLayout(head);
        if (arrangement == Arrangement::twoRows) {
            auto *pieces = new QHBoxLayout;
            pieces->setSpacing(kPlanCardPieceGap);
            pieces->addWidget(m_today, 1);
            pieces->addWidget(m_cycle, 1);
            column->addLayout(pieces);
        } else {
            column->addWidget(m_today);
            column->addWidget(m_cycle);
        }
        break;
    }
    }
}

int CodeWordPlanOverviewCard::heightForWidth(int width) const
{
    // Measured by the rules of the arrangement at that width, not by the current layout,
    // so that a parent may ask about any width.
    const int inner = std::max(0, width - kPlanCardInsetLeft - kPlanCardPadding);
    const int action = m_action->sizeHint().height();
    const int head = std::max(m_titleBlock->sizeHint().height(), action);
    int content = 0;
    switch (arrangementFor(width, m_snapshot.plan().has_value())) {
    case Arrangement::noPlan: content = std::max(m_empty->sizeHint().height(), action); break;
    case Arrangement::oneRow: {
        // Four items in the row leave three gaps of 28, 84 in all. What the title, the button and
        // the gaps leave over is split evenly, as the equal stretch factors in arrange() do.
        const int piece = std::max(0, (inner - kTitleWidth - m_action->sizeHint().width() - 3 * kPlanCardRowGap) / 2);
        content = std::max({head, m_today->heightForWidth(piece), m_cycle->heightForWidth(piece)});
        break;
    }
    case Arrangement::twoRows: {
        // With an inner width of 464 each piece gets (464 - 24) / 2 = 220. The taller of the two
        // sets the row's height, as only one status may wrap.
        const int piece = std::max(0, (inner - kPlanCardPieceGap) / 2);
        content = head + kPlanCardLineGap + std::max(m_today->heightForWidth(piece), m_cycle->heightForWidth(piece));
        break;
    }
    case Arrangement::threeRows:
        // Stacked pieces each get the full inner width, and the three blocks are parted by two
        // line gaps of 14.
        content = head + kPlanCardLineGap + m_today->heightForWidth(inner) + kPlanCardLineGap +
                  m_cycle->heightForWidth(inner);
        break;
    }
    return content + kPlanCardPadding * 2;
}

void CodeWordPlanOverviewCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const Arrangement next = arrangementFor(width(), m_snapshot.plan().has_value());
    // Rebuilds only when the new width crosses a threshold; within an arrangement the existing
    // layout adapts by itself.
    if (next != m_arrangement) arrange(next);
}

void CodeWordPlanOverviewCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
