/*
 * Draws and wires the widgets shared by the history dialogs and decides where their menus open and
 * how their children close. The text, buttons and progress line paint themselves from stored
 * state, so a setter changes that state and asks for a repaint. A button's action also decides
 * whether it is enabled, which makes an empty function the way to switch one off. The frame and
 * the notice are assembled from these smaller widgets. Dialogs opened on top are found by tags
 * built from the controller's address, and closing them walks a fixed list of names one at a time.
 */
#include "pages/book/history/history_dialog_controls.h"

#include "core/clock.h"
#include "pages/book/history/chapter_history_controller.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- one line of text -----------------------------------------------------------------

HistoryElidedText::HistoryElidedText(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // Ignored lets the layout set the width freely, so a long text never pushes its neighbours
    // aside. The height is fixed once from the font size and line height, rounded up: 13 px × 1.25
    // = 16.25 gives 17.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(m_params.pixelSize * m_params.lineHeight)));
}

void HistoryElidedText::setText(const QString &text)
{
    if (text == m_params.text) return;
    m_params.text = text;
    // The width hint is measured from the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void HistoryElidedText::setWeight(QFont::Weight weight)
{
    if (weight == m_params.weight) return;
    m_params.weight = weight;
    update();
}

void HistoryElidedText::setColor(std::function<QColor()> color)
{
    // The colour is a function called at each paint, so a repaint picks up the current theme.
    // Functions can't be compared, hence no early return as in the other setters.
    m_params.color = std::move(color);
    update();
}

QFont HistoryElidedText::font() const
{
    return ThemeUtil::uiFont(m_params.pixelSize, m_params.weight);
}

bool HistoryElidedText::isElided() const
{
    // The half pixel absorbs fractional text widths: 100.4 in a widget 100 wide still counts as
    // fitting, 100.6 does not.
    return QFontMetricsF(font()).horizontalAdvance(m_params.text) > width() + 0.5;
}

QSize HistoryElidedText::sizeHint() const
{
    // Rounded up, since a hint cut down to whole pixels would be too narrow for its own text.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_params.text))), height()};
}

QSize HistoryElidedText::minimumSizeHint() const
{
    return {0, height()};
}

void HistoryElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_params.color ? m_params.color() : ThemeUtil::titleColor());
    const QString shown = QFontMetrics(font()).elidedText(m_params.text, Qt::ElideRight, width());
    p.drawText(rect(), int(m_params.alignment) | Qt::TextSingleLine, shown);
    // Whether the text is cut depends on the current width, so the tooltip is settled here, after
    // eliding, and cleared again once the whole text fits.
    setToolTip(shown == m_params.text ? QString() : PlainTextLabel::toolTip(m_params.text));
}

// ---- text button ------------------------------------------------------------------------

HistoryTextButton::HistoryTextButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_params(std::move(params))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AccessibleInfo::setRole(this, QAccessible::Button);
    // The action is copied before it runs, so it may call setAction on this button, or lead to its
    // deletion, without destroying the function being executed.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto action = m_params.action) action();
    });
    refresh();
}

void HistoryTextButton::setLabel(const QString &label)
{
    if (label == m_params.label) return;
    m_params.label = label;
    updateGeometry();
    refresh();
}

void HistoryTextButton::setAction(std::function<void()> action)
{
    // Having an action is what enables the button, so refresh has to follow to update the enabled
    // state and the cursor.
    m_params.action = std::move(action);
    refresh();
}

void HistoryTextButton::setSelected(bool selected)
{
    if (selected == m_params.selected) return;
    m_params.selected = selected;
    // The selected label is semi-bold and so measures differently from the normal one.
    updateGeometry();
    refresh();
}

void HistoryTextButton::setColor(std::function<QColor()> color)
{
    m_params.color = std::move(color);
    update();
}

QColor HistoryTextButton::textColor() const
{
    // A missing action wins over a given colour: a disabled button ignores m_params.color.
    if (!m_params.action) return ThemeUtil::disabledTextColor();
    return m_params.color ? m_params.color() : ThemeUtil::titleColor();
}

QFont HistoryTextButton::labelFont() const
{
    return ThemeUtil::uiFont(13, m_params.selected ? QFont::DemiBold : QFont::Normal);
}

void HistoryTextButton::refresh()
{
    // The enabled state is derived from the action on every refresh, so a direct setEnabled from
    // outside lasts only until the next one. Use setAction instead.
    const bool enabled = static_cast<bool>(m_params.action);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The base class gets the label too, though paintEvent draws from m_params.label.
    setText(m_params.label);
    AccessibleInfo::setLabel(this, m_params.label);
    AccessibleInfo::setSelected(this, m_params.selected);
    update();
}

QSize HistoryTextButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // 8 px on each side of the label, then 6 px of gap and 10 px of icon. A 26 px label asks for
    // 42, or 58 with an icon; a 10 px label would give 26 and is raised to 36.
    double width = metrics.horizontalAdvance(m_params.label) + 16;
    if (!m_params.trailingIcon.isEmpty()) width += 6 + 10;
    return {std::max(36, int(std::ceil(width))), 34};
}

QSize HistoryTextButton::minimumSizeHint() const
{
    return {36, 34};
}

void HistoryTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = textColor();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const bool icon = !m_params.trailingIcon.isEmpty();
    const double iconWidth = icon ? 6 + 10 : 0;
    // Only 8 px are held back here, not the 16 of sizeHint, so a squeezed label may come within 4
    // px of each edge before it is cut. At 36 px with an icon, 36 - 8 - 16 leaves 12 for the text.
    // The icon's share is taken first, so it stays visible.
    const double available = std::max(0.0, width() - 8.0 - iconWidth);
    const QString shown = QFontMetrics(font).elidedText(m_params.label, Qt::ElideRight, int(available));
    const double textWidth = metrics.horizontalAdvance(shown);
    const double contentWidth = textWidth + iconWidth;
    // Label and icon are centred as one block, measured after eliding.
    const double left = (width() - contentWidth) / 2;
    p.setFont(font);
    p.setPen(color);
    // The extra pixel keeps rounding from clipping the last glyph.
    p.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (icon) {
        SvgAssetWidget::paint(p, QRectF(left + textWidth + 6, 0, 10, height()), m_params.trailingIcon, 10, color);
    }
    if (hasFocus()) {
        QColor ring = historyAccentBlue();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a pixel so that the 1 px pen falls on whole pixels and stays inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void HistoryTextButton::keyPressEvent(QKeyEvent *event)
{
    // The base class already handles Space. Returning here leaves the event accepted, so a parent
    // with its own Enter handling doesn't act on the same press.
    if (isHistoryEnterKey(event) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- icon button --------------------------------------------------------------------------

HistoryIconButton::HistoryIconButton(Params params, QWidget *parent)
    : QAbstractButton(parent), m_params(std::move(params))
{
    setFixedSize(34, 34);
    setFocusPolicy(Qt::StrongFocus);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_params.accessibleLabel);
    setAccessibleName(m_params.accessibleLabel);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (auto action = m_params.action) action();
    });
    // Goes through the setter so that the enabled state and cursor match the initial action. The
    // argument is taken by value, so passing the button's own field is fine.
    setAction(m_params.action);
}

void HistoryIconButton::setAction(std::function<void()> action)
{
    m_params.action = std::move(action);
    const bool enabled = static_cast<bool>(m_params.action);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void HistoryIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = m_params.action ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
    // The hover patch is 28 × 28, the target less 3 px on each side, and is left out while there
    // is no action.
    if (underMouse() && m_params.action) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
    }
    SvgAssetWidget::paint(p, QRectF(rect()), m_params.icon, 12, color);
}

void HistoryIconButton::keyPressEvent(QKeyEvent *event)
{
    if (isHistoryEnterKey(event) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- notice -------------------------------------------------------------------------------

HistoryNotice::HistoryNotice(QString message, std::function<void()> retry, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(8);
    m_message = new HistoryElidedText({.text = std::move(message), .pixelSize = 12, .color = &ThemeUtil::errorColor,
                                       .lineHeight = 1.5},
                                      this);
    m_retry = new HistoryTextButton({.label = QStringLiteral("重试"), .action = std::move(retry)}, this);
    // The message takes the stretch and, having no minimum width, is the one that gets cut when
    // space is short; the retry button keeps its size.
    row->addWidget(m_message, 1);
    row->addWidget(m_retry);
    AccessibleInfo::setRole(this, QAccessible::AlertMessage);
    AccessibleInfo::setLabel(this, m_message->text());
}

QString HistoryNotice::message() const
{
    return m_message->text();
}

void HistoryNotice::setMessage(const QString &message)
{
    // The same message again is not announced a second time.
    if (message == m_message->text()) return;
    m_message->setText(message);
    // The label changes before the alert goes out, so a reader that responds to it finds the new
    // text.
    AccessibleInfo::setLabel(this, message);
    // A live region: the new error is read out at once.
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void HistoryNotice::setRetry(std::function<void()> retry)
{
    m_retry->setAction(std::move(retry));
}

// ---- progress line ------------------------------------------------------------------------

HistoryProgressLine::HistoryProgressLine(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here because the header only forward-declares core::TimerHandle, and unique_ptr needs
// the complete type to delete it.
HistoryProgressLine::~HistoryProgressLine() = default;

void HistoryProgressLine::setRunning(bool running)
{
    // Without this check a repeated setRunning(true) would restart the sweep from the left each
    // time.
    if (running == m_running) return;
    m_running = running;
    if (running) {
        m_startedAt = core::Clock::instance().monotonicMs();
        // Ticks only ask for a repaint, about 60 a second; the bar's position comes from the
        // clock, so a late tick makes it jump ahead rather than slow down.
        m_ticks = std::make_unique<core::TimerHandle>(
            core::Scheduler::instance().every(16, [this] { update(); }, this));
    } else {
        m_ticks.reset();
    }
    // When stopping, this last repaint clears the bar.
    update();
}

void HistoryProgressLine::paintEvent(QPaintEvent *)
{
    if (!m_running || width() <= 0) return;
    QPainter p(this);
    // A bar a third of the line wide sweeping across once every 1.2 s.
    constexpr qint64 kSweepMs = 1200;
    const double phase = double((core::Clock::instance().monotonicMs() - m_startedAt) % kSweepMs) / kSweepMs;
    const double barWidth = width() / 3.0;
    const double left = -barWidth + phase * (width() + barWidth);
    p.fillRect(QRectF(left, 0, barWidth, height()), historyAccentBlue());
}

// ---- frame --------------------------------------------------------------------------------

HistoryDialogFrame::HistoryDialogFrame(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setMinimumHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    // 7 px above and below the 34 px close button add up to kHeaderHeight.
    row->setContentsMargins(20, 7, 7, 7);
    row->setSpacing(0);
    m_title = new HistoryElidedText({.text = m_params.title, .pixelSize = 15, .weight = QFont::DemiBold}, header);
    row->addWidget(m_title, 1);
    // The actions keep their list order between title and close control. Adding them to the row
    // makes them children of the header, which then owns them.
    for (QWidget *action : std::as_const(m_params.headerActions)) row->addWidget(action);
    row->addSpacing(4);
    m_close = new HistoryIconButton({.accessibleLabel = QStringLiteral("关闭") + m_params.title,
                                     .icon = QStringLiteral("assets/svgs/close.svg"),
                                     .action = m_params.closeAction},
                                    header);
    row->addWidget(m_close);
    column->addWidget(header);

    // Paints nothing itself: it reserves the 1 px row in which paintEvent draws the line.
    auto *separator = new QWidget(this);
    separator->setFixedHeight(1);
    separator->setAttribute(Qt::WA_StyledBackground, false);
    separator->setObjectName(QStringLiteral("historyFrameSeparator"));
    column->addWidget(separator);

    m_body = m_params.body ? m_params.body : new QWidget(this);
    // The frame becomes the body's parent and so its owner; without a body an empty widget fills
    // the space.
    m_body->setParent(this);
    column->addWidget(m_body, 1);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

QSize HistoryDialogFrame::fittedSize(QSize preferred, QSize window)
{
    // Each direction is fitted separately: 800 × 600 preferred in a 700 × 640 window gives 652 ×
    // 592. In a window narrower than the margin the difference is negative and becomes 0.
    return {std::max(0, std::min(preferred.width(), window.width() - kWindowMargin)),
            std::max(0, std::min(preferred.height(), window.height() - kWindowMargin))};
}

void HistoryDialogFrame::setTitle(const QString &title)
{
    m_params.title = title;
    m_title->setText(title);
    // The close control's spoken name contains the title and has to change with it.
    m_close->setAccessibleName(QStringLiteral("关闭") + title);
    AccessibleInfo::setLabel(m_close, QStringLiteral("关闭") + title);
}

QString HistoryDialogFrame::title() const
{
    return m_params.title;
}

void HistoryDialogFrame::setCloseAction(std::function<void()> action)
{
    // Copied first, because the next line moves the function away.
    m_params.closeAction = action;
    m_close->setAction(std::move(action));
}

QSize HistoryDialogFrame::sizeHint() const
{
    const QSize preferred(m_params.preferredWidth, m_params.preferredHeight);
    const QWidget *top = parentWidget() ? window() : nullptr;
    // Without a parent, or as a window of its own, the frame has no surrounding window to fit
    // into; measuring against itself would shrink it by the margin each time.
    if (!top || top == this) return preferred;
    return fittedSize(preferred, top->size());
}

void HistoryDialogFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is known for certain only once the frame is shown, and may differ at a later
    // show, so the filter moves along with it. A destroyed window leaves the QPointer null and
    // nothing to remove.
    if (window() == m_watchedWindow) return;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window();
    if (m_watchedWindow != this) m_watchedWindow->installEventFilter(this);
}

bool HistoryDialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The window's size decides the frame's: the layouts around it ask again instead of
    // answering from their cache when the dialog layer places it.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        // Each layout between the frame and the window caches size hints, so all of the ancestors
        // below the window are invalidated, not just the frame.
        for (QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) w->updateGeometry();
    }
    // The resize is only observed; the window still handles it.
    return QWidget::eventFilter(watched, event);
}

void HistoryDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, ThemeUtil::containerColor());
    p.fillRect(QRectF(0, kHeaderHeight, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- tags ---------------------------------------------------------------------------------

const QStringList &HistoryDialogTags::menuNames()
{
    // closeChildren looks for these names and those of dialogNames only, so a child opened under
    // another name stays open unless it is added to one of the lists.
    static const QStringList names = {QStringLiteral("speed"), QStringLiteral("capacity"),
                                      QStringLiteral("backup-limit"), QStringLiteral("cleanup")};
    return names;
}

const QStringList &HistoryDialogTags::dialogNames()
{
    static const QStringList names = {QStringLiteral("restore"), QStringLiteral("storage-confirm"),
                                      QStringLiteral("settings"), QStringLiteral("times")};
    return names;
}

QString HistoryDialogTags::access(const ChapterHistoryController *controller)
{
    // The address serves purely as a number and is never dereferenced. Dialogs with different live
    // controllers therefore get different tags.
    return QStringLiteral("chapter-history-") + QString::number(quintptr(controller));
}

QString HistoryDialogTags::of(const ChapterHistoryController *controller, const QString &name)
{
    return of(access(controller), name);
}

QString HistoryDialogTags::of(const QString &base, const QString &name)
{
    // For a controller at address 4096 the speed menu's tag is "chapter-history-4096-speed".
    return base + QLatin1Char('-') + name;
}

// The base tag is taken by value because the coroutine may outlive its caller's string; a
// reference could dangle after the first suspension.
QCoro::Task<> HistoryDialogTags::closeChildren(QString base)
{
    QStringList tags;
    for (const QString &name : menuNames()) tags << of(base, name);
    for (const QString &name : dialogNames()) tags << of(base, name);
    for (const QString &tag : std::as_const(tags)) {
        // An empty tag would close whatever dialog is on top.
        if (!DialogLayer::isShowing(tag)) continue;
        QCoro::Task<> closing = DialogLayer::dismiss(tag);
        co_await std::move(closing);
    }
}

// ---- drop-down placement ------------------------------------------------------------------

int historyDropdownTop(int windowHeight, int menuHeight, QPoint anchorPos, QSize anchorSize)
{
    int top = anchorPos.y() + anchorSize.height();
    // In a window 600 high with a 200 px menu and a 34 px control, an anchor at y = 100 gives 134,
    // which fits. At y = 500 the menu would end at 734, past 592, so it goes above the control, to
    // 300.
    if (top + menuHeight > windowHeight - 8) top = anchorPos.y() - menuHeight;
    // A menu taller than the window makes the upper bound negative; the inner max keeps it at 8 or
    // more, as std::clamp requires, and the menu starts at 8.
    return std::clamp(top, 8, std::max(8, windowHeight - menuHeight - 8));
}

DialogTargetAdjust historyDropdownPosition(const QWidget *context, int itemCount, int itemHeight)
{
    // The dialog layer's host is preferred and the context's window is the fallback. With neither,
    // the height stays 0 and the rule puts the menu at 8.
    int windowHeight = 0;
    if (DialogLayerHost *host = DialogLayer::host()) windowHeight = host->height();
    else if (context) windowHeight = context->window()->height();
    const int menuHeight = itemCount * itemHeight + 20;
    // The heights are captured now, so the returned rule doesn't touch `context` later, nor does
    // it follow a later resize.
    return [windowHeight, menuHeight](QPoint anchorPos, QSize anchorSize) {
        const int top = historyDropdownTop(windowHeight, menuHeight, anchorPos, anchorSize);
        // With a 34 px anchor, a wanted top of 300 is reported as 266, and the layer adds the 34
        // back.
        return QPoint(anchorPos.x(), top - anchorSize.height());
    };
}

// ---- confirmation -------------------------------------------------------------------------

bool isHistoryEnterKey(const QKeyEvent *event)
{
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

namespace {

// The alert's card; Enter confirms unless a focused button of the card takes it.
class HistoryConfirmFrame final : public StandardDialogFrame {
public:
    HistoryConfirmFrame(Params params, QAbstractButton *confirm) : StandardDialogFrame(std::move(params)), m_confirm(confirm)
    {
        // The card can hold the focus itself, so it receives Enter even when none of its buttons
        // is focused.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The keypad's Enter carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt
        // the key goes to the base class.
        if (isHistoryEnterKey(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto *focused = qobject_cast<QAbstractButton *>(focusWidget());
            // With "取消" focused, Enter cancels; the confirm button is pressed only when no button
            // of the card has the focus.
            if (focused && isAncestorOf(focused)) focused->click();
            else if (m_confirm) m_confirm->click();
            return;
        }
        StandardDialogFrame::keyPressEvent(event);
    }

private:
    QPointer<QAbstractButton> m_confirm;
};

} // namespace

DialogHandle HistoryConfirmDialog::show() const
{
    // The builder captures this copy rather than `this`, because the object show() is called on
    // may be a temporary that is gone when the builder runs.
    const HistoryConfirmDialog params = *this;
    // One closer for the buttons, the close icon and Escape: the first of them wins.
    const DialogCloser press = closeOnceThen(params.tag, QStringLiteral("HistoryConfirmDialog"));
    auto builder = [params, press](const DialogHandle &) -> QWidget * {
        auto *message = new ParagraphWidget({.text = params.content,
                                             .pixelSize = 14,
                                             .lineHeight = CustomAlertDialog::kLineHeight,
                                             .maxLines = CustomAlertDialog::kMaxLines,
                                             .color = &ThemeUtil::mutedTextColor},
                                            StandardDialogFrame::kContentWidth);
        message->setObjectName(QStringLiteral("alertMessage"));
        // A null follow-up closes without running anything; only the confirm button passes
        // onConfirm along.
        auto *cancel = new StandardDialogButton(QStringLiteral("取消"), &ThemeUtil::subtitleColor,
                                                [press] { press(nullptr); });
        cancel->setObjectName(QStringLiteral("alertCancel"));
        auto *confirm = new StandardDialogButton(params.confirmLabel, &ThemeUtil::titleColor,
                                                 [press, then = params.onConfirm] { press(then); });
        confirm->setObjectName(QStringLiteral("alertConfirm"));
        // The confirm button is passed twice: once for the card's layout, once as the target of
        // Enter.
        auto *frame = new HistoryConfirmFrame({.title = params.title,
                                               .content = message,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = [press] { press(nullptr); }},
                                              confirm);
        frame->setObjectName(QStringLiteral("historyConfirmDialog"));
        return frame;
    };
    // Mask clicks and automatic back dismissal are off, so cancelling with Escape goes through the
    // same closer as the buttons. The tag must match the one given to closeOnceThen above.
    return DialogLayer::show({
        .builder = builder,
        .maskColor = ThemeUtil::nestedDialogMaskColor(),
        .tag = params.tag,
        .clickMaskDismiss = false,
        .backDismiss = false,
        // Escape is "取消".
        .onBackRequest = [press] { press(nullptr); },
    });
}
