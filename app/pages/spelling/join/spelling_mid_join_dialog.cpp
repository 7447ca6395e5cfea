/*
 * Builds the mid-join dialog and turns the user's choice into one awaited bool. show() creates the
 * controller, hands the dialog layer a builder for the scrolling view and the buttons, and then
 * waits on a completer that the buttons, the Enter shortcut, an invalidation and the dismissal all
 * answer. The view and the confirm button each listen to the controller and read its state anew on
 * every change. Dismissal disposes of the controller, which stops its timer and drops those
 * listeners.
 */
#include "pages/spelling/join/spelling_mid_join_dialog.h"

#include "core/async.h"
#include "pages/spelling/join/room_join_preview_controller.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The colour comes as a function that is called once, here, so the label keeps the colour of the
// moment it was built.
QLabel *midJoinLabel(const QString &text, int pixelSize, QColor (*color)(), QFont::Weight weight = QFont::Normal)
{
    QFont font = ThemeUtil::uiFont(pixelSize, weight);
    auto *label = PlainTextLabel::create(text, font, color());
    label->setWordWrap(true);
    return label;
}

// A clickable text that runs its action (the "刷新" at the end of the footer).
class MidJoinLink : public QLabel {
public:
    explicit MidJoinLink(std::function<void()> action) : m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // An inactive link stays visible but ignores clicks. Only the cursor changes here; the view's
    // refresh() sets the text colour.
    void setActive(bool active)
    {
        m_active = active;
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_active && m_action) m_action();
    }

private:
    std::function<void()> m_action;
    bool m_active = true;
};

// The scrolling box of the view, as tall as the view needs at its width (a wrapped label's
// own height hint is taken at a narrower width and left a band under the content), and
// growing or shrinking with it.
class MidJoinScroll final : public QScrollArea {
public:
    explicit MidJoinScroll(int contentWidth) : m_contentWidth(contentWidth) {}
    // Answers with the height the content needs at the fixed content width, not at the current
    // width. Without content, or with content whose height does not depend on its width, the base
    // hint applies.
    QSize sizeHint() const override
    {
        QWidget *content = widget();
        if (!content || !content->hasHeightForWidth()) return QScrollArea::sizeHint();
        return {m_contentWidth, content->heightForWidth(m_contentWidth)};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea::setWidget() installs the scroll area as an event filter on its content, so
        // the content's layout requests arrive here. updateGeometry() makes the surrounding layout
        // ask for sizeHint() again, and the event still goes on to the base class, which resizes
        // the content.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int m_contentWidth;
};

// A missing count is shown as 0.
QString midJoinCount(const std::optional<qint64> &value)
{
    return QString::number(value.value_or(0));
}

} // namespace

SpellingMidJoinView::SpellingMidJoinView(std::shared_ptr<RoomJoinPreviewController> controller, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("spellingMidJoinView"));
    setAutoFillBackground(false);
    const RoomJoinPreviewEntity &preview = m_controller->preview();
    // The kind of race is read once and decides which rows exist; later previews change only the
    // values in them.
    const bool wordRace = preview.isWordRace();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_roomName = midJoinLabel(QString(), 15, &ThemeUtil::titleColor, QFont::Medium);
    m_mode = midJoinLabel(QString(), 13, &ThemeUtil::subtitleColor);
    layout->addWidget(m_roomName);
    layout->addWidget(m_mode);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 6);
    int row = 0;
    // Each call fills the next grid row, the name in column 0 and the value in column 1, which
    // share spare width 4 to 6.
    const auto addRow = [&](const QString &name, QLabel *value) {
        grid->addWidget(midJoinLabel(name, 13, &ThemeUtil::mutedTextColor), row, 0);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        ++row;
    };
    m_elapsed = midJoinLabel(QString(), 13, &ThemeUtil::titleColor);
    addRow(QStringLiteral("已开始"), m_elapsed);
    // Only a word race gets the leading row, so m_leading stays null otherwise and refresh() has
    // to test it. m_remaining is created in both branches and needs no test.
    if (wordRace) {
        m_leading = midJoinLabel(QString(), 13, &ThemeUtil::titleColor);
        addRow(QStringLiteral("当前领先"), m_leading);
        m_remaining = midJoinLabel(QString(), 13, &ThemeUtil::titleColor);
        addRow(QStringLiteral("距 24 小时上限"), m_remaining);
    } else {
        m_remaining = midJoinLabel(QString(), 13, &ThemeUtil::titleColor, QFont::DemiBold);
        addRow(QStringLiteral("距离结束"), m_remaining);
    }
    m_members = midJoinLabel(QString(), 13, &ThemeUtil::titleColor);
    addRow(QStringLiteral("当前人数"), m_members);
    layout->addLayout(grid);
    if (wordRace) {
        layout->addWidget(midJoinLabel(QStringLiteral("有人达到目标即结束，可能随时结束。上限倒计时不是实际剩余比赛时间。"), 12,
                                       &ThemeUtil::mutedTextColor));
    }

    auto *separator = new QFrame;
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    palette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    separator->setPalette(palette);
    layout->addWidget(separator);
    layout->addWidget(midJoinLabel(QStringLiteral("本次加入须知"), 14, &ThemeUtil::titleColor, QFont::Medium));
    // Left empty here; refresh() fills it from the preview's notices.
    m_notices = new QVBoxLayout;
    m_notices->setSpacing(6);
    layout->addLayout(m_notices);

    m_reason = midJoinLabel(QString(), 13, &ThemeUtil::errorColor);
    m_reason->setObjectName(QStringLiteral("midJoinUnavailableReason"));
    layout->addWidget(m_reason);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    m_footer = midJoinLabel(QString(), 12, &ThemeUtil::mutedTextColor);
    m_footer->setWordWrap(false);
    // The link does not own the controller, and a click after the controller is gone does nothing.
    std::weak_ptr<RoomJoinPreviewController> weak = m_controller;
    auto *link = new MidJoinLink([weak] {
        if (const auto controller = weak.lock()) controller->refresh();
    });
    link->setTextFormat(Qt::PlainText);
    link->setText(QStringLiteral("刷新"));
    link->setObjectName(QStringLiteral("midJoinRefresh"));
    link->setFont(ThemeUtil::uiFont(12, QFont::Medium));
    m_refreshLink = link;
    footer->addWidget(m_footer);
    footer->addWidget(link);
    footer->addStretch();
    layout->addLayout(footer);
    layout->addStretch();

    // The listener captures the bare view pointer, so it must be removed before the view goes, as
    // the destructor does.
    m_listener = m_controller->addListener([this] { refresh(); });
    // Listeners hear only of later changes, so the first values are filled in by hand.
    refresh();
}

SpellingMidJoinView::~SpellingMidJoinView()
{
    // After dispose() the id is already gone from the controller and this removes nothing. The
    // view's shared pointer ensures that the controller still exists here.
    m_controller->removeListener(m_listener);
}

void SpellingMidJoinView::refresh()
{
    const RoomJoinPreviewEntity &preview = m_controller->preview();
    const QString target = midJoinCount(preview.target);
    m_roomName->setText(preview.roomName && !preview.roomName->isEmpty() ? *preview.roomName : QStringLiteral("拼字房间"));
    m_mode->setText(preview.isWordRace() ? QStringLiteral("字数赛 · 目标 %1 字").arg(target)
                                         : QStringLiteral("时长赛 · 全程 %1 分钟").arg(target));
    m_elapsed->setText(m_controller->elapsedText());
    if (m_leading) m_leading->setText(QStringLiteral("%1 / %2 字").arg(midJoinCount(preview.leadingWordCount), target));
    m_remaining->setText(m_controller->remainingText());
    m_members->setText(
        QStringLiteral("%1 / %2 人").arg(midJoinCount(preview.currentUserCount), midJoinCount(preview.maxUserCount)));

    const QStringList notices = preview.notices.value_or(QStringList());
    // Labels are rebuilt only when the number of notices changes, as this runs every second. Going
    // from three notices to three rewrites the texts in place; going from three to two deletes all
    // three labels and creates two. m_noticeCount starts at -1, so the first call takes this
    // branch.
    if (notices.size() != m_noticeCount || m_notices->count() == 0) {
        while (QLayoutItem *item = m_notices->takeAt(0)) {
            // A layout item does not own its widget, so the label and the item are deleted
            // separately.
            delete item->widget();
            delete item;
        }
        for (const QString &notice : notices) m_notices->addWidget(midJoinLabel(notice, 13, &ThemeUtil::subtitleColor));
        m_noticeCount = int(notices.size());
    } else {
        for (int i = 0; i < notices.size(); ++i)
            if (auto *label = qobject_cast<QLabel *>(m_notices->itemAt(i)->widget())) label->setText(notices[i]);
    }

    const std::optional<QString> reason = m_controller->unavailableReason();
    m_reason->setText(reason.value_or(QString()));
    // The label is hidden when joining is possible, so it leaves no gap in the layout.
    m_reason->setVisible(reason.has_value());
    const bool refreshing = m_controller->isRefreshing();
    m_footer->setText(refreshing ? QStringLiteral("正在更新房间信息…") : QStringLiteral("房间信息每 10 秒更新"));
    QPalette palette = m_refreshLink->palette();
    // QLabel draws plain text in the WindowText colour, so changing that role greys the link
    // during a reload.
    palette.setColor(QPalette::WindowText, refreshing ? ThemeUtil::disabledTextColor() : ThemeUtil::titleColor());
    m_refreshLink->setPalette(palette);
    // The member is declared as a QLabel, but the constructor stores a MidJoinLink in it; the cast
    // depends on that.
    static_cast<MidJoinLink *>(m_refreshLink)->setActive(!refreshing);
}

QCoro::Task<bool> SpellingMidJoinDialog::show(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                              std::function<bool()> stillRelevant)
{
    // The lambdas below hold copies of this completer, and completing one of them resumes the
    // co_await at the end.
    core::Completer<bool> result;
    const QString tag = QString::fromLatin1(kTag);
    // Completes once, whichever of the buttons, the invalidation or a close comes first;
    // the dialog is closed by its tag before the answer is given.
    auto completeWith = [result, tag](bool value) mutable {
        // The first answer wins. A later press, an invalidation or the dismissal started below
        // finds the result completed and changes nothing.
        if (result.isCompleted()) return;
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("SpellingMidJoinDialog.close"));
        result.complete(value);
    };
    auto controller = RoomJoinPreviewController::create(std::move(preview), std::move(reload), std::move(stillRelevant),
                                                        [completeWith]() mutable { completeWith(false); });

    DialogOptions options;
    options.tag = tag;
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    // Mask clicks and back requests are switched off, so a stray click or key does not decline the
    // join.
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.onBackRequest = [] {};
    // Runs on dismissal, whatever caused it. After an answer only the controller is left to stop;
    // without one the result becomes false, so that the awaiting caller is not left suspended.
    options.onDismiss = [controller, result]() mutable {
        controller->dispose();
        if (!result.isCompleted()) result.complete(false);
    };
    options.builder = [controller, completeWith](const DialogHandle &) -> QWidget * {
        auto *view = new SpellingMidJoinView(controller);
        // The card's width less the frame's side margins.
        const int contentWidth =
            StandardDialogFrame::cardWidth(kMaxWidth, PcScreenUtil::instance().windowSize()) - 60;
        auto *scroll = new MidJoinScroll(contentWidth);
        scroll->setObjectName(QStringLiteral("midJoinScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
        // The scroll area takes ownership of the view and starts filtering its events, on which
        // MidJoinScroll relies to follow its height.
        scroll->setWidget(view);

        auto *decline = new DesktopDialogActionButton(
            {.label = QStringLiteral("暂不加入"),
             .onPressed = [completeWith]() mutable { completeWith(false); },
             .style = DesktopDialogActionStyle::secondary});
        decline->setObjectName(QStringLiteral("midJoinDecline"));
        auto *confirm = new DesktopDialogActionButton(
            {.label = QStringLiteral("确认加入"), .style = DesktopDialogActionStyle::primary});
        confirm->setObjectName(QStringLiteral("midJoinConfirm"));
        // The listener below can outlive the button, since it stays registered until dispose().
        // QPointer turns null when the button is destroyed, and the listener then returns.
        const QPointer<DesktopDialogActionButton> confirmButton = confirm;
        // Gives the button its action only while canConfirm() holds and takes it away otherwise,
        // for instance during a reload, after a failed one or once the time has run out.
        auto applyConfirm = [controller, confirmButton, completeWith]() mutable {
            if (!confirmButton) return;
            if (controller->canConfirm()) confirmButton->setOnPressed([completeWith]() mutable { completeWith(true); });
            else confirmButton->setOnPressed({});
        };
        // Sets the state at opening, before any tick has told the listeners.
        applyConfirm();
        // This listener holds the controller that stores it, a cycle which dispose() breaks by
        // clearing the listeners. That is also why the returned id is not kept.
        controller->addListener(applyConfirm);

        auto *frame = new StandardDialogFrame({.title = QStringLiteral("中途加入拼字"),
                                               .content = scroll,
                                               .onClose = [completeWith]() mutable { completeWith(false); },
                                               .actions = {decline, confirm},
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kMaxWidth,
                                                                                           .maxHeight = 100000}});
        frame->setObjectName(QStringLiteral("spellingMidJoinDialog"));
        // Enter confirms while confirming is possible.
        auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), frame);
        // The shortcut works while the focus is on the frame or on one of its child widgets.
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(enter, &QShortcut::activated, frame, [controller, completeWith]() mutable {
            // Checked at the key press itself, because the time may have run out since the last
            // tick.
            if (controller->canConfirm()) completeWith(true);
        });
        return frame;
    };
    DialogLayer::show(std::move(options));
    // Suspends until completeWith() or onDismiss gives the answer; meanwhile the options moved
    // into the layer carry the controller.
    const bool confirmed = co_await result;
    co_return confirmed;
}
