/*
 * Draws and lays out the shared dialog card and its controls, and supplies the closer that dialogs
 * hand to them. The card widget is larger than the visible card, its contents margins being the
 * room for the shadow, so sizes meant for the card get those margins added before they reach Qt. A
 * frame stacks close icon, title, content and buttons, and can be fitted to the window at
 * construction or later. Closing goes through a small function object whose copies share one flag;
 * it dismisses the dialog in a coroutine and then runs the callback.
 */
#include "widget/dialog/standard_dialog_frame.h"

#include "core/async.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/accessible_info.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

// --- DialogCard ----------------------------------------------------------------------

DialogCard::DialogCard(int maxCardWidth, QWidget *parent) : QWidget(parent), m_maxCardWidth(maxCardWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The margins keep the layout out of the shadow's room, so the widget's maximum is the card
    // plus one margin on either side: 350 with a margin of 10 gives 370.
    const int m = shadowMargin();
    setContentsMargins(m, m, m, m);
    setMaximumWidth(maxCardWidth + m * 2);
}

void DialogCard::setMaxCardWidth(int width)
{
    m_maxCardWidth = width;
    setMaximumWidth(width + shadowMargin() * 2);
    // sizeHint() depends on the new width, and the parent layout would not ask for it again by
    // itself.
    updateGeometry();
}

int DialogCard::shadowMargin()
{
    return UiStyle::shadowExtent(kShadowBlur, kShadowSpread);
}

QRect DialogCard::cardRect() const
{
    return contentsRect();
}

QSize DialogCard::sizeHint() const
{
    // The layout's hint already contains the contents margins, so its height is used as it is;
    // only the width, which replaces the hint, needs them added.
    const QSize inner = QWidget::sizeHint();
    return {m_maxCardWidth + shadowMargin() * 2, inner.height()};
}

void DialogCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    UiStyle::paintShadowedCard(p, QRectF(cardRect()), kRadius, ThemeUtil::containerColor(),
                               ThemeUtil::containerShadowColor(), kShadowBlur, kShadowSpread);
}

// --- DialogCloseButton ---------------------------------------------------------------

DialogCloseButton::DialogCloseButton(int size, std::function<void()> onClose, double topRightRadius, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor,
                  .onTap = [onClose](MouseHover *, QPoint) {
                      if (onClose) onClose();
                  }},
                 parent),
      m_topRightRadius(topRightRadius)
{
    setFixedSize(size, size);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("关闭"));
}

void DialogCloseButton::paintClose(QPainter &p, const QRect &rect, bool hovered, double topRightRadius)
{
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        // Follows the card's rounded corner when it sits in it.
        QPainterPath path;
        const double r = topRightRadius;
        const QRectF b(rect);
        path.moveTo(b.topLeft());
        path.lineTo(b.right() - r, b.top());
        // With a rect 34 wide and r 8, the top edge runs to x 26, then the arc turns clockwise
        // from there to (34, 8). A radius of 0 leaves a square corner.
        if (r > 0) path.arcTo(QRectF(b.right() - 2 * r, b.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(b.bottomRight());
        path.lineTo(b.bottomLeft());
        path.closeSubpath();
        p.fillPath(path, ThemeUtil::pageBgColor());
    }
    SvgAssetWidget::paint(p, rect, QStringLiteral("assets/svgs/close.svg"), 12, ThemeUtil::titleColor());
}

void DialogCloseButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintClose(p, rect(), hovering(), m_topRightRadius);
}

// --- HoverCloseIcon --------------------------------------------------------------------

HoverCloseIcon::HoverCloseIcon(std::function<void()> action, int size, QWidget *parent)
    : MouseHover({.cursor = Qt::ArrowCursor}, parent)
{
    setFixedSize(size, size);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QStringLiteral("关闭"));
    // Reads m_action at click time, so setAction() can swap the action without registering the tap
    // again.
    setOnTap([this](MouseHover *, QPoint) {
        // A copy: the action may close the dialog that owns this icon.
        const auto action = m_action;
        if (action) action();
    });
    setAction(std::move(action));
}

void HoverCloseIcon::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HoverCloseIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DialogCloseButton::paintClose(p, rect(), hovering());
}

// --- StandardDialogButton ------------------------------------------------------------

StandardDialogButton::StandardDialogButton(const QString &label, QColor (*background)(),
                                           std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), m_background(background), m_onPressed(std::move(onPressed))
{
    setText(label);
    setAccessibleName(label);
    // Clicking the button leaves the keyboard focus where it was, for instance in a text field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) m_onPressed();
    });
}

StandardDialogButton *StandardDialogButton::cancel(std::function<void()> onPressed)
{
    // Passes the getter, not a colour, so paintEvent asks the theme afresh and a repaint is enough
    // to follow a change.
    return new StandardDialogButton(QStringLiteral("取消"), &ThemeUtil::subtitleColor, std::move(onPressed));
}

StandardDialogButton *StandardDialogButton::confirm(std::function<void()> onPressed, const QString &label)
{
    return new StandardDialogButton(label, &ThemeUtil::titleColor, std::move(onPressed));
}

QSize StandardDialogButton::sizeHint() const
{
    const double w = TextBlock::advance(ThemeUtil::uiFont(12), text());
    // Leaves 12 on either side of the label, but is at least 76 wide: a label of 40 gives 76, one
    // of 60.2 gives 61 + 24 = 85.
    return {std::max(76, int(std::ceil(w)) + 24), 30};
}

void StandardDialogButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(path, m_background());
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::containerColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// --- StandardDialogFrame -------------------------------------------------------------

int StandardDialogFrame::cardWidth(int wanted, QSize window)
{
    // The minimum bounds the window's share, not `wanted`: for 350, a window 380 wide gives 332
    // and one 300 wide gives 320.
    return std::min(wanted, std::max(kMinWidth, window.width() - kWindowMargin));
}

int StandardDialogFrame::heightLimit(int maxHeight, double dialogMaxHeight, QSize window)
{
    const int byWindow = std::max(kMinWidth, window.height() - kWindowMargin);
    // The smallest bound wins: 680, 600.7 and a window 700 high give min(680, 600, 652) = 600.
    // Rounding down keeps the card within the dialog height.
    return std::min({maxHeight, int(std::floor(dialogMaxHeight)), byWindow});
}

namespace {

int standardFrameCardWidth(const StandardDialogFrame::Params &params)
{
    if (!params.windowFit) return StandardDialogFrame::kMaxWidth;
    return StandardDialogFrame::cardWidth(params.windowFit->width, PcScreenUtil::instance().windowSize());
}

} // namespace

StandardDialogFrame::StandardDialogFrame(Params params, QWidget *parent)
    : DialogCard(standardFrameCardWidth(params), parent)
{
    if (params.windowFit) setWindowFit(*params.windowFit);
    // A fitted card gives the room its content does not need to the content.
    const int contentStretch = params.windowFit ? 1 : 0;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar: the close icon at the right.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    m_close = new DialogCloseButton(34, params.onClose, kRadius);
    top->addWidget(m_close);
    layout->addLayout(top);

    // The title, 30 from the left.
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(30, 0, 30, 0);
    auto *title = new OverflowTooltipText(
        {.text = params.title, .style = {.font = ThemeUtil::uiFont(16, QFont::Medium)}, .maxLines = 1});
    m_title = title;
    titleRow->addWidget(title);
    layout->addLayout(titleRow);

    // The content: 30 at the sides, 25 above, 10 below.
    auto *contentBox = new QVBoxLayout;
    contentBox->setContentsMargins(30, 25, 30, 10);
    if (params.content) contentBox->addWidget(params.content, contentStretch);
    m_content = params.content;
    layout->addLayout(contentBox, contentStretch);

    // Bottom bar: the buttons 10 apart, right-aligned, 20 from the right, 15 above, 25 below.
    QList<QWidget *> buttons = params.actions;
    if (buttons.isEmpty()) {
        if (params.cancelButton) buttons.append(params.cancelButton);
        if (params.confirmButton) buttons.append(params.confirmButton);
    }
    if (buttons.isEmpty()) return;
    m_actionRow = new QHBoxLayout;
    m_actionRow->setContentsMargins(0, 15, 20, 25);
    m_actionRow->setSpacing(10);
    m_actionRow->addStretch();
    for (QWidget *button : std::as_const(buttons)) m_actionRow->addWidget(button);
    layout->addLayout(m_actionRow);
}

// The limits are reckoned for the card, so the shadow margins are added before they are set on the
// widget. The window size is read at the time of the call; following a later change takes another
// call.
void StandardDialogFrame::setWindowFit(const WindowFit &fit)
{
    const QSize window = PcScreenUtil::instance().windowSize();
    setMaxCardWidth(cardWidth(fit.width, window));
    const int limit = heightLimit(fit.maxHeight, PcScreenUtil::instance().dialogMaxHeight(), window);
    const int margins = shadowMargin() * 2;
    m_fixedHeight = fit.height.has_value();
    if (m_fixedHeight) {
        setFixedHeight(std::min(*fit.height, limit) + margins);
    } else {
        // Undoes an earlier setFixedHeight(), which also set the minimum; left in place, that
        // would keep the card from shrinking.
        setMinimumHeight(0);
        setMaximumHeight(limit + margins);
    }
    updateGeometry();
}

QSize StandardDialogFrame::sizeHint() const
{
    const QSize hint = DialogCard::sizeHint();
    // setFixedHeight() made minimum and maximum equal, so the minimum is the height. Otherwise the
    // content's height counts up to the maximum, which is Qt's very large default on a standard
    // card.
    if (m_fixedHeight) return {hint.width(), minimumHeight()};
    return {hint.width(), std::min(hint.height(), maximumHeight())};
}

// --- ParagraphWidget -----------------------------------------------------------------

namespace {
// Lays the text out afresh at the widget's width, with the same parameters as the constructor's
// measurement, so lines and truncation match the height fixed there.
TextBlock paragraph(const ParagraphWidget *w, const ParagraphWidget::Params &p)
{
    return TextBlock(p.text, w->width(),
                     {.font = ThemeUtil::uiFont(p.pixelSize), .lineHeight = p.lineHeight, .maxLines = p.maxLines});
}
} // namespace

ParagraphWidget::ParagraphWidget(Params params, int width, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const TextBlock block(m_params.text, width,
                          {.font = ThemeUtil::uiFont(m_params.pixelSize), .lineHeight = m_params.lineHeight,
                           .maxLines = m_params.maxLines});
    setFixedSize(width, int(std::ceil(block.height())));
}

bool ParagraphWidget::isTruncated() const
{
    return paragraph(this, m_params).truncated();
}

QStringList ParagraphWidget::shownLines() const
{
    return paragraph(this, m_params).lines();
}

void ParagraphWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paragraph(this, m_params).paint(p, rect(), m_params.color ? m_params.color() : ThemeUtil::titleColor());
}

namespace {

// Parameters are taken by value, since the coroutine goes on after its caller has returned and
// references could dangle.
QCoro::Task<> dismissThen(QString tag, std::function<void()> then)
{
    auto closing = DialogLayer::dismiss(tag);
    co_await std::move(closing);
    if (then) then();
}

struct CloseOnce {
    QString tag;
    QString where;
    // Shared by copies of this object, including those std::function makes; a plain bool would
    // give each copy its own flag and let cancel and confirm both close.
    std::shared_ptr<bool> used = std::make_shared<bool>(false);
    void operator()(std::function<void()> then) const
    {
        // A later call is dropped together with its callback. The flag is set before the task
        // starts and is never reset, so presses during the closing are refused too.
        if (*used) return;
        *used = true;
        core::spawnDetached(dismissThen(tag, std::move(then)), where);
    }
};

} // namespace

DialogCloser closeOnceThen(const QString &tag, const QString &where)
{
    return CloseOnce{tag, where};
}

bool isClosing(const DialogCloser &closer)
{
    // target() is null for an empty function or one that holds another type; such a closer counts
    // as not closing.
    const CloseOnce *once = closer.target<CloseOnce>();
    return once && *once->used;
}
