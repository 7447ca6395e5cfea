/*
 * Puts two conflicting writing plans side by side as cards and hands back the one the author
 * confirms as a bool, true for the local plan. A conflict reaches the dialog through the chooser
 * set at install, waits until the app is unlocked, and then opens a view in the dialog layer.
 * Control returns through a shared optional: the view's confirmation writes it and closes the
 * dialog, and the dismissal reads it and settles the completer that the waiting coroutine holds.
 * An account switch fails that completer before it dismisses the dialog. Nothing here ends or
 * uploads a plan; the caller acts on the answer.
 */
#include "pages/statistic/plan/code_word_plan_conflict_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/app_lock/app_lock_screen.h"
#include "data/local/writer_session.h"
#include "data/sync/code_word_plan_conflict_resolver.h"
#include "entity/statistic/code_word_plan_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "utils/time_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The choice constants are used by both sizeHint() and paintEvent() of the card, which draws its
// text by hand. A change to one of them moves both, but a new painted line has to be added to
// sizeHint() as well.
constexpr int kPlanConflictPadding = 24;
constexpr int kPlanChoicePadding = 16;
constexpr int kPlanChoiceRowHeight = 26;
constexpr int kPlanChoiceLabelWidth = 64;
constexpr int kPlanChoiceHeadingHeight = 24;

// The sync-problem icon on its light blue tile.
class PlanConflictIconTile final : public QWidget {
public:
    PlanConflictIconTile() { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tile = planAccentColor();
        tile.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        SvgAssetWidget::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/sync_problem.svg"), 22, planAccentColor());
    }
};

// The note under the cards: an information icon and the text for the selection.
class PlanConflictNoteBox final : public QWidget {
public:
    // Takes over the caller's label: adding it to the row makes this box its parent, while the
    // caller keeps its pointer to change the text later.
    explicit PlanConflictNoteBox(QLabel *text)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        // An empty widget that only reserves the icon's place in the layout. The box paints the
        // icon at this widget's geometry, so the icon follows the layout without any position
        // arithmetic.
        auto *icon = new QWidget;
        icon->setFixedSize(16, 18);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        m_icon = icon;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        SvgAssetWidget::paint(p, QRectF(m_icon->geometry()), QStringLiteral("assets/svgs/warning.svg"), 14,
                              planAccentColor());
    }

private:
    QWidget *m_icon = nullptr;
};

// Gives the note for the current selection. The none case leaves the switch and shares the final
// return, which also serves as the result for a value outside the enum.
QString planConflictNote(CodeWordPlanConflictView::Choice choice)
{
    switch (choice) {
    case CodeWordPlanConflictView::Choice::local:
        return QStringLiteral("确认后，本机计划将上传并继续生效；云端计划会结束并保留在历史记录中。");
    case CodeWordPlanConflictView::Choice::cloud:
        return QStringLiteral("确认后，云端计划将同步到本机并继续生效；本机计划会结束并保留在历史记录中。");
    case CodeWordPlanConflictView::Choice::none: break;
    }
    return QStringLiteral("未被选择的计划只会结束，不会删除。已有的码字统计和计划历史都会完整保留。");
}

QString planConflictConfirmText(CodeWordPlanConflictView::Choice choice)
{
    switch (choice) {
    case CodeWordPlanConflictView::Choice::local: return QStringLiteral("确认使用本机计划");
    case CodeWordPlanConflictView::Choice::cloud: return QStringLiteral("确认使用云端计划");
    case CodeWordPlanConflictView::Choice::none: break;
    }
    return QStringLiteral("请先选择一份计划");
}

// Opens the dialog and settles `answer` when it closes: with the confirmed side, with
// the session-changed error after an account switch, or with an error when it closed
// any other way (replaced, or no dialog layer to show it on).
void openPlanConflict(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud, core::Completer<bool> answer)
{
    // The tag identifies the dialog to the layer; the session watch and the view's closer both
    // dismiss by it.
    const QString tag = QString::fromLatin1(CodeWordPlanConflictDialog::kTag);
    // Captured when the dialog opens, so the watch below can tell a real change of account from an
    // event that leaves this session current.
    const WriterSession session = WriterSession::capture();
    // Shared between the view's callback, which writes it, and settle, which reads it. Empty means
    // no choice was made, which differs from false, the choice of the cloud plan.
    auto chosen = std::make_shared<std::optional<bool>>();
    // The subscription lives in a shared pointer so that the copyable settle closure can own it
    // and cancel it. The handler does not capture the pointer itself, so the subscription and its
    // handler form no ownership cycle.
    auto sessionWatch = std::make_shared<EventSubscription>(
        eventBus.on<AccountSessionChangedEvent>([session, answer, tag](const AccountSessionChangedEvent &) {
            if (session.isCurrent()) return;
            // A captured value is const inside a non-mutable lambda, so a copy is settled. Copies
            // share one outcome: show() awaits its own copy while the closures here settle theirs.
            auto failing = answer;
            // Fails before the dismissal is started, so the waiter gets the session error. The
            // dismissal then runs settle, which has its own outcome to report, so the earlier one
            // has to be the one that counts.
            failing.fail(WriterDatabaseSessionChangedException::shared());
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CodeWordPlanConflictDialog.sessionChanged"));
        }));
    // Captures both plans by value because the layer may call the builder after this function has
    // returned.
    auto builder = [local, cloud, chosen, tag](const DialogHandle &) -> QWidget * {
        const DialogCloser close = closeOnceThen(tag, QStringLiteral("CodeWordPlanConflictDialog"));
        return new CodeWordPlanConflictView(local, cloud, [chosen, close](bool keepLocal) {
            *chosen = keepLocal;
            // The choice is stored before closing, since the dismissal runs settle and settle
            // decides by that value. In the opposite order a confirmed plan could be reported as
            // no choice.
            close(nullptr);
        });
    };
    auto settle = [sessionWatch, chosen, answer] {
        // Ends the watch first: once the dialog is gone, a later account change must not fail this
        // answer or dismiss another dialog opened under the same tag.
        sessionWatch->cancel();
        auto settling = answer;
        // The first star reaches the optional, the second its bool. After a click on the cloud
        // card and a confirmation the optional holds false, so has_value() is true and the answer
        // completes with false.
        if (chosen->has_value()) settling.complete(**chosen);
        else settling.fail(std::make_exception_ptr(std::runtime_error("码字计划冲突未作选择")));
    };
    // Mask and back dismissal are both off, which leaves confirming and the account switch as the
    // ways this code closes the dialog. A dismissal from elsewhere still ends in settle, so the
    // waiter is not left hanging.
    DialogLayer::show({
        .builder = builder,
        .tag = tag,
        .clickMaskDismiss = false,
        .backDismiss = false,
        .onDismiss = settle,
        // Sync may ask while the editor is in front: the question is not tied to a page.
        .bindPage = false,
    });
}

} // namespace

// ---- the dialog -------------------------------------------------------------------------

QCoro::Task<bool> CodeWordPlanConflictDialog::show() const
{
    // The dialog is often a temporary: what it holds is copied before the first wait.
    const CodeWordPlanEntity local = m_local;
    const CodeWordPlanEntity cloud = m_cloud;
    // Asked of the author, never over the app lock's unlock screen: the question waits
    // until the author has unlocked, and is not asked of an account that left meanwhile.
    const WriterSession session = WriterSession::capture();
    QCoro::Task<> unlocking = AppLockScreen::whenUnlocked();
    co_await std::move(unlocking);
    // Nothing suspends between this check and the capture in openPlanConflict(), so the dialog
    // starts with the session that was just found current. An account change during the unlock
    // wait ends here, with the same error as a change while the dialog is open.
    if (!session.isCurrent()) std::rethrow_exception(WriterDatabaseSessionChangedException::shared());
    const core::Completer<bool> answer;
    openPlanConflict(local, cloud, answer);
    // Suspends until one of the closures settles the completer. A failure is rethrown here and so
    // leaves through the task to whoever awaits it.
    const bool keepLocal = co_await answer;
    co_return keepLocal;
}

// The dialog built in the chooser is a temporary that is destroyed as soon as the lambda returns,
// while its task may still be waiting. This works because show() copies both plans into the
// coroutine before its first wait and does not touch its members afterwards.
void CodeWordPlanConflictDialog::install()
{
    CodeWordPlanConflictResolver::setChooser([](CodeWordPlanEntity local, CodeWordPlanEntity cloud) {
        return CodeWordPlanConflictDialog(std::move(local), std::move(cloud)).show();
    });
}

// ---- PlanChoiceCard ---------------------------------------------------------------------

QList<QPair<QString, QString>> PlanChoiceCard::rowsFor(const CodeWordPlanEntity &plan)
{
    // Any cycle type other than 1 is shown as a monthly plan.
    const bool weekly = plan.cycleType == 1;
    const bool automatic = plan.isAutoTarget();
    // The cycle target is resolved against the clock at this moment. The card calls this once, in
    // its constructor, so an open dialog keeps the figure it started with.
    const qint64 cycle = CodeWordPlanUtil::resolvedCycleTarget(plan, core::Clock::instance().now());
    return {
        {QStringLiteral("计划周期"), weekly ? QStringLiteral("周计划") : QStringLiteral("月计划")},
        {QStringLiteral("每日目标"), QString::number(plan.dailyTarget) + QStringLiteral(" 字")},
        {weekly ? QStringLiteral("每周目标") : QStringLiteral("每月目标"),
         QString::number(cycle) + QStringLiteral(" 字") + (automatic ? QStringLiteral("（自动）") : QString())},
        {QStringLiteral("生效日期"), plan.effectiveDate},
        {QStringLiteral("目标方式"), automatic ? QStringLiteral("自动计算") : QStringLiteral("自定义")},
        {QStringLiteral("最近更新"),
         plan.updatedAt < 1 ? QStringLiteral("暂无记录") : TimeUtil::dateTimeStr(plan.updatedAt)},
    };
}

// The button is not made checkable: a click only emits clicked(), and the view decides which card
// is marked through setSelected(). That keeps the two cards exclusive without a button group.
PlanChoiceCard::PlanChoiceCard(bool local, const CodeWordPlanEntity &plan, QWidget *parent)
    : QAbstractButton(parent), m_local(local), m_rows(rowsFor(plan))
{
    setObjectName(local ? QStringLiteral("planConflictLocalCard") : QStringLiteral("planConflictCloudCard"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click on a card does not take keyboard focus from the view, whose
    // key handler maps the arrows and Enter.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibleInfo::setRole(this, QAccessible::Button);
    const QString label = QStringLiteral("选择") + (local ? QStringLiteral("本机") : QStringLiteral("云端")) +
                          QStringLiteral("计划");
    AccessibleInfo::setLabel(this, label);
    AccessibleInfo::setSelected(this, false);
    setAccessibleName(label);
}

// The view calls this on both cards after every change of choice; the early return spares the
// unchanged card a repaint and a repeated accessibility update.
void PlanChoiceCard::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    AccessibleInfo::setSelected(this, selected);
    update();
}

// Mirrors the vertical steps of paintEvent(). With the six rows of rowsFor() it gives 16 * 2 + 24
// + 10 + 6 * 26 = 222, and the fixed vertical size policy makes that the card's height.
QSize PlanChoiceCard::sizeHint() const
{
    const int height = kPlanChoicePadding * 2 + kPlanChoiceHeadingHeight + 10 + int(m_rows.size()) * kPlanChoiceRowHeight;
    return {240, height};
}

void PlanChoiceCard::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlanChoiceCard::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PlanChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a one-pixel border on whole pixels and keeps it inside the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    // Selection wins over hover, so moving the pointer over the chosen card does not change its
    // tint.
    if (m_selected) {
        fill = planAccentColor();
        fill.setAlphaF(0.06f);
    } else if (m_hover) {
        fill = ThemeUtil::pageBgColor();
    }
    p.setPen(QPen(m_selected ? planAccentColor() : ThemeUtil::containerSeparatorColor(), m_selected ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        QColor ring = planAccentColor();
        ring.setAlphaF(0.45f);
        p.setPen(QPen(ring, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 8, 8);
    }

    const double left = kPlanChoicePadding;
    const double right = width() - kPlanChoicePadding;
    double y = kPlanChoicePadding;

    // Heading: the selection mark, the side's name and where it lives.
    const QRectF mark(left, y + (kPlanChoiceHeadingHeight - 18) / 2.0, 18, 18);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(planAccentColor());
        p.drawEllipse(mark);
        SvgAssetWidget::paint(p, mark, QStringLiteral("assets/svgs/check.svg"), 12, QColor(Qt::white));
    } else {
        p.setPen(QPen(ThemeUtil::subtitleColor(), 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half of the 1.2 pen width, so the empty ring has the same outer size as the
        // filled mark.
        p.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
    }
    const QFont headingFont = ThemeUtil::uiFont(15, QFont::Medium);
    const QFont placeFont = ThemeUtil::uiFont(12);
    const QString place = m_local ? QStringLiteral("当前设备") : QStringLiteral("账号云端");
    // The place text is measured first because it keeps its full width; the name gets what remains
    // and is elided. The lower bound of 0 keeps that width from going negative on a very narrow
    // card.
    const double placeWidth = QFontMetricsF(placeFont).horizontalAdvance(place);
    p.setFont(placeFont);
    p.setPen(ThemeUtil::subtitleColor());
    p.drawText(QRectF(right - placeWidth, y, placeWidth, kPlanChoiceHeadingHeight), Qt::AlignRight | Qt::AlignVCenter,
               place);
    p.setFont(headingFont);
    p.setPen(ThemeUtil::titleColor());
    const double nameLeft = mark.right() + 8;
    const QString name = m_local ? QStringLiteral("本机计划") : QStringLiteral("云端计划");
    p.drawText(QRectF(nameLeft, y, std::max(0.0, right - placeWidth - 8 - nameLeft), kPlanChoiceHeadingHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(headingFont).elidedText(name, Qt::ElideRight, std::max(0.0, right - placeWidth - 8 - nameLeft)));
    // The first row starts at 16 + 24 + 10 = 50, and the sixth ends at 50 + 156 = 206, which
    // leaves the 16 of bottom padding that sizeHint() counted.
    y += kPlanChoiceHeadingHeight + 10;

    // The rows: the label in its column, the value on one line with an ellipsis.
    const QFont labelFont = ThemeUtil::uiFont(12);
    const QFont valueFont = ThemeUtil::uiFont(13, QFont::Medium);
    const QFontMetricsF valueMetrics(valueFont);
    for (const auto &[label, value] : m_rows) {
        const QRectF row(left, y, right - left, kPlanChoiceRowHeight);
        p.setFont(labelFont);
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(QRectF(row.left(), row.top(), kPlanChoiceLabelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
        // On a card 240 wide the value column starts at 16 + 64 + 8 = 88 and ends at 224, so a
        // value has 136 pixels before it is elided.
        const double valueLeft = row.left() + kPlanChoiceLabelWidth + 8;
        const double room = std::max(0.0, row.right() - valueLeft);
        p.setFont(valueFont);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(QRectF(valueLeft, row.top(), room, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                   valueMetrics.elidedText(value, Qt::ElideRight, room));
        y += kPlanChoiceRowHeight;
    }
}

// ---- the view ---------------------------------------------------------------------------

CodeWordPlanConflictView::CodeWordPlanConflictView(const CodeWordPlanEntity &local, const CodeWordPlanEntity &cloud,
                                                   std::function<void(bool)> onConfirmed)
    : DialogCard(StandardDialogFrame::cardWidth(CodeWordPlanConflictDialog::kWidth, PcScreenUtil::instance().windowSize())),
      m_onConfirmed(std::move(onConfirmed))
{
    setObjectName(QStringLiteral("codeWordPlanConflictDialog"));
    setFocusPolicy(Qt::StrongFocus);
    // The widget includes the shadow drawn around the panel, so the margin is added above and
    // below the panel height.
    setFixedHeight(planDialogPanelHeight(CodeWordPlanConflictDialog::kMaxHeight) + shadowMargin() * 2);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(kPlanConflictPadding, 22, kPlanConflictPadding, 14);
    header->setSpacing(12);
    header->addWidget(new PlanConflictIconTile, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(planLabel(QStringLiteral("解决码字计划冲突"), ThemeUtil::uiFont(18, QFont::Medium),
                                &ThemeUtil::titleColor));
    titles->addWidget(planLabel(QStringLiteral("请核对两份计划，并明确选择登录后继续使用的一份"), ThemeUtil::uiFont(12),
                                &ThemeUtil::subtitleColor, true));
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(kPlanConflictPadding, 4, kPlanConflictPadding, 8);
    rows->setSpacing(16);
    rows->addWidget(planLabel(QStringLiteral("检测到本机与云端各有一份不同的全局码字计划。同一账号同时只能有一份计划生效，"
                                             "本次选择会同步到账号的其他设备。"),
                              ThemeUtil::uiFont(13), &ThemeUtil::mutedTextColor, true));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_localCard = new PlanChoiceCard(true, local);
    m_cloudCard = new PlanChoiceCard(false, cloud);
    cards->addWidget(m_localCard, 1);
    cards->addWidget(m_cloudCard, 1);
    rows->addLayout(cards);
    // The label starts empty, as does the confirm button's text; apply() fills both at the end of
    // the constructor.
    m_note = planLabel(QString(), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor, true);
    m_note->setObjectName(QStringLiteral("planConflictNote"));
    rows->addWidget(new PlanConflictNoteBox(m_note));
    rows->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidget(body);
    // Lets the body take the viewport's width, so the wrapping labels break there and only
    // vertical scrolling is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body sits on the card: neither the scroller nor what it holds paints a ground.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), because QScrollArea turns on background filling for the widget
    // it is given.
    scroll->widget()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(kPlanConflictPadding, 12, kPlanConflictPadding, 20);
    auto *hint = planLabel(QStringLiteral("此选择用于解决同步冲突"), ThemeUtil::uiFont(12), &ThemeUtil::mutedTextColor);
    footer->addWidget(hint, 1, Qt::AlignVCenter);
    m_confirm = new PlanButton(PlanButton::Kind::primary, QString());
    m_confirm->setObjectName(QStringLiteral("planConflictConfirm"));
    m_confirm->setMinimumWidth(150);
    footer->addWidget(m_confirm);
    column->addLayout(footer);

    connect(m_localCard, &QAbstractButton::clicked, this, [this] { choose(Choice::local); });
    connect(m_cloudCard, &QAbstractButton::clicked, this, [this] { choose(Choice::cloud); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { confirm(); });
    // Comes last because it dereferences both cards, the note and the confirm button. It puts the
    // view in its starting state: no card marked and the confirm button disabled.
    apply();
    QPointer<CodeWordPlanConflictView> self(this);
    // Focus waits a frame because the constructor runs inside the layer's builder, before the view
    // has been handed over to be shown. The guarded pointer covers a view destroyed before that
    // frame.
    core::Scheduler::instance().nextFrame([self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
    }, this);
}

// Once a side is chosen the view can switch to the other but cannot return to none. After
// confirming, choices are ignored, so the marked card stays the one that was reported.
void CodeWordPlanConflictView::choose(Choice choice)
{
    if (m_confirmed || choice == Choice::none || choice == m_choice) return;
    m_choice = choice;
    apply();
}

void CodeWordPlanConflictView::confirm()
{
    // The disabled button does not cover the Enter key, which calls this directly, so the missing
    // choice is checked here too.
    if (m_confirmed || m_choice == Choice::none) return;
    // Set before the callback, so a second Enter or click while the dialog is closing cannot
    // report the choice again.
    m_confirmed = true;
    if (m_onConfirmed) m_onConfirmed(m_choice == Choice::local);
}

QString CodeWordPlanConflictView::noteText() const
{
    return m_note->text();
}

// Derives everything that depends on the choice from m_choice alone, so choose() only has to
// change that field and call this.
void CodeWordPlanConflictView::apply()
{
    m_localCard->setSelected(m_choice == Choice::local);
    m_cloudCard->setSelected(m_choice == Choice::cloud);
    m_note->setText(planConflictNote(m_choice));
    m_confirm->setText(planConflictConfirmText(m_choice));
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setEnabled(m_choice != Choice::none);
    m_confirm->updateGeometry();
}

// The arrow keys follow the layout, local on the left and cloud on the right, and pick a side
// directly instead of stepping. Enter is consumed even when there is nothing to confirm yet; other
// keys go to the base class.
void CodeWordPlanConflictView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return;
    case Qt::Key_Left:
        choose(Choice::local);
        return;
    case Qt::Key_Right:
        choose(Choice::cloud);
        return;
    default:
        DialogCard::keyPressEvent(event);
    }
}
