/*
 * Shows a pop-up menu of rows on the dialog layer and gives the index of the chosen row to an
 * awaiting coroutine. showRows closes the menu before it, gives the new one its own tag and opens
 * a full-window layer, which places the card by the anchor. A click on a row or a press outside
 * the card runs one shared finish closure, while a dismissal from elsewhere goes through
 * onDismiss. Both end in the same completer, and the first result wins. The open tag and the
 * counter are shared by the whole file.
 */
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_overlay_menu.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/ui_style.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

QWidget *circleMenuTextRow(const QString &label, bool current, QColor color)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(label, box);
    text->setTextFormat(Qt::PlainText);
    text->setFont(ThemeUtil::uiFont(13, current ? QFont::DemiBold : QFont::Medium));
    QPalette palette = text->palette();
    // The current row's blue wins over `color`; an invalid `color`, which is the default argument,
    // falls back to the title colour.
    const QColor shown = current ? QColor::fromRgba(0xFF0099FF) : color.isValid() ? color : ThemeUtil::titleColor();
    palette.setColor(QPalette::WindowText, shown);
    text->setPalette(palette);
    layout->addWidget(text);
    // The stretch takes the free width, so the label stays at the left and the tick added after it
    // ends up at the right.
    layout->addStretch(1);
    if (current) {
        auto *tick = new QLabel(QStringLiteral("✓"), box);
        tick->setPalette(palette);
        layout->addWidget(tick);
    }
    return box;
}

namespace {

// Empty when no menu is open. showRows sets it, and a menu's onDismiss clears it only while it
// still holds that menu's own tag.
QString g_currentTag;
// Goes up by one for each menu shown and is not lowered on closing, so the number in a tag is not
// used twice.
int g_menuCount = 0;

// One row of the menu: divider, header or item; only a selectable item reacts.
class MenuRowWidget : public QWidget {
public:
    MenuRowWidget(const CircleMenuRow &row, std::function<void()> onChosen, QWidget *parent)
        : QWidget(parent), m_row(row), m_onChosen(std::move(onChosen))
    {
        setFixedHeight(qRound(row.height));
        setAttribute(Qt::WA_Hover, row.selectable);
        if (row.selectable) setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        // Header text comes before `child`: a row with both shows just the text. A divider gets
        // neither, as paintEvent draws its line.
        if (!row.isDivider && !row.headerText.isEmpty()) {
            auto *label = new QLabel(row.headerText, this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(ThemeUtil::uiFont(11));
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, CircleStyle::mutedTextColor());
            label->setPalette(pal);
            layout->addWidget(label);
        } else if (!row.isDivider && row.child) {
            // The factory may return null; the row then stays blank but keeps its height.
            QWidget *content = row.child();
            if (content) {
                content->setParent(this);
                // The content lets the mouse through, so hover, press and release reach the row
                // even when the pointer is over a label inside it.
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
                layout->addWidget(content);
            }
        }
        layout->addStretch(1);
    }
    bool isHovered() const { return m_hover; }
    const CircleMenuRow &row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_row.isDivider) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(CircleStyle::borderColor(), 0.5));
            const double y = height() / 2.0;
            p.drawLine(QPointF(0, y), QPointF(width(), y));
            return;
        }
        if (m_row.selectable && m_hover) p.fillRect(rect(), LearningStyle::hoverColor());
    }
    void enterEvent(QEnterEvent *e) override
    {
        if (m_row.selectable) {
            m_hover = true;
            update();
        }
        QWidget::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        m_hover = false;
        update();
        QWidget::leaveEvent(e);
    }
    // Taking the press makes this row the receiver of the matching release, wherever the pointer
    // is by then.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        // The choice falls on release, and only inside the row: pressing here, dragging off and
        // letting go chooses nothing.
        if (m_row.selectable && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onChosen)
            m_onChosen();
    }

private:
    CircleMenuRow m_row;
    std::function<void()> m_onChosen;
    bool m_hover = false;
};

// The card: at most 360 high plus its padding, scrolling when the rows are taller.
class CircleSmartMenu : public QWidget {
public:
    // `onSelected` gets the position in `rows` with headers and dividers counted, so showMenu can
    // index its entries with it directly.
    CircleSmartMenu(const QList<CircleMenuRow> &rows, double width, std::function<void(int)> onSelected, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("circleSmartMenu"));
        double sum = 0;
        for (const auto &r : rows) sum += r.height;
        // Rows of 44, 32 and 12 sum to 88 and make a card 88 + 12 = 100 high; rows summing to 500
        // are cut to 360 and make one of 372.
        const int rowsHeight = qRound(std::min(std::max(sum, 0.0), CircleOverlayUtil::kMaxHeight));
        setFixedSize(qRound(width), rowsHeight + 2 * int(CircleOverlayUtil::kVerticalPadding));
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("circleSmartMenuScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(sum > CircleOverlayUtil::kMaxHeight ? Qt::ScrollBarAsNeeded
                                                                               : Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        scroll->viewport()->setAutoFillBackground(false);
        // The scroll area starts below the top padding and ends above the bottom one, so scrolled
        // rows do not run over the card's rounded corners.
        scroll->setGeometry(0, int(CircleOverlayUtil::kVerticalPadding), qRound(width), rowsHeight);
        auto *body = new QWidget;
        QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 0, 0), 0);
        for (int i = 0; i < rows.size(); ++i)
            column->addWidget(new MenuRowWidget(rows[i], [onSelected, i] { onSelected(i); }, body));
        scroll->setWidget(body);
        // The scroll area turns the background on for its widget: off again, so the rows
        // stand on the card's own colour.
        body->setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::containerColor());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// The full-window layer: a transparent tap catcher with the menu on it.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(QList<CircleMenuRow> rows, QPointer<QWidget> anchor, double width, std::optional<QPoint> position,
                 std::function<void(std::optional<int>)> finish)
        : m_rows(std::move(rows)), m_anchor(std::move(anchor)), m_width(width), m_position(position),
          m_finish(std::move(finish))
    {
        setObjectName(QStringLiteral("circleOverlayLayer"));
        for (const auto &r : m_rows) m_rowsHeight += r.height;
        // The card is a child of this layer and goes with it, so its callback does not outlive
        // `this`.
        m_menu = new CircleSmartMenu(m_rows, width, [this](int i) { m_finish(i); }, this);
    }
    // Far larger than a screen, so a host that limits the hint to its own size gives the layer the
    // whole window.
    QSize sizeHint() const override { return QSize(100000, 100000); }
    QWidget *menu() const { return m_menu; }

protected:
    // Placed again on each resize and show, because the position depends on the layer's size and
    // on where the anchor is at that moment.
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }
    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        // A press on the card's padding is not taken by a row and arrives here, but it lies inside
        // the geometry and leaves the menu open.
        if (!m_menu->geometry().contains(e->position().toPoint())) m_finish(std::nullopt);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card = m_menu->geometry();
        // The layer paints the shadow because the card cannot paint outside its own rectangle.
        UiStyle::paintShadow(p, card, 8, ThemeUtil::containerShadowColor(), 16, 0, QPointF(0, 4));
    }

private:
    void place()
    {
        // The anchor's rectangle is in the host's coordinates, so the result fits as long as this
        // layer covers the host from its top-left corner.
        const QPoint at = CircleOverlayUtil::placeMenu(size(), CircleOverlayUtil::_globalRectOf(m_anchor), m_position,
                                                       m_width, m_rowsHeight);
        m_menu->move(at);
    }

    QList<CircleMenuRow> m_rows;
    QPointer<QWidget> m_anchor;
    double m_width;
    std::optional<QPoint> m_position;
    std::function<void(std::optional<int>)> m_finish;
    double m_rowsHeight = 0;
    CircleSmartMenu *m_menu;
};

} // namespace

QString CircleOverlayUtil::currentTag()
{
    return g_currentTag;
}

int CircleOverlayUtil::menuCount()
{
    return g_menuCount;
}

double CircleOverlayUtil::menuHeight(double rowsHeight)
{
    // Must stay in step with the size CircleSmartMenu gives itself, since placeMenu judges by this
    // number whether the card fits.
    return std::min(std::max(rowsHeight, 0.0), kMaxHeight) + 2 * kVerticalPadding;
}

QPoint CircleOverlayUtil::placeMenu(QSize window, std::optional<QRect> anchor, std::optional<QPoint> position,
                                    double width, double rowsHeight)
{
    const double W = window.width();
    const double H = window.height();
    const double M = menuHeight(rowsHeight);
    double left = kMargin;
    double top = kMargin;
    if (anchor) {
        // In a window of 800 x 600, take an anchor at (700, 100) sized 40 x 30, a width of 125 and
        // rows of 88. Left is 740 - 125 = 615 and top is 130 + 4 = 134; the card ends at 234,
        // within 592, so it stays below. With the anchor at y = 540 the top would be 574 and the
        // end 674, so it goes above, at 540 - 100 - 4 = 436.
        const QRectF r(*anchor);
        left = r.right() - width;
        top = r.bottom() + kGap;
        if (top + M > H - kMargin) top = r.top() - M - kGap;
    } else if (position) {
        left = position->x();
        top = position->y();
    }
    // std::clamp needs its low bound not above its high one, hence the inner max: in a window too
    // small for the menu both become 8. For a window 800 wide and a menu of 125 the range is 8 to
    // 667.
    left = std::clamp(left, kMargin, std::max(kMargin, W - width - kMargin));
    top = std::clamp(top, kMargin, std::max(kMargin, H - M - kMargin));
    return QPoint(qRound(left), qRound(top));
}

std::optional<QRect> CircleOverlayUtil::_globalRectOf(const QPointer<QWidget> &anchor)
{
    // A QPointer turns null when its widget is destroyed. With none returned, placeMenu goes on to
    // `position` or to the corner.
    if (!anchor || !anchor->isVisible() || anchor->size().isEmpty()) return std::nullopt;
    QWidget *host = DialogLayer::host();
    if (!host) return std::nullopt;
    // mapTo works only towards an ancestor, so an anchor elsewhere, such as in another window,
    // goes through global coordinates.
    const QPoint origin = host->isAncestorOf(anchor) ? anchor->mapTo(host, QPoint(0, 0))
                                                     : host->mapFromGlobal(anchor->mapToGlobal(QPoint(0, 0)));
    // QRect's right() is one short of the far edge: the rectangle's exact extent.
    return QRect(origin, anchor->size());
}

QCoro::Task<std::optional<int>> CircleOverlayUtil::showRows(QList<CircleMenuRow> rows, QWidget *anchor, double width,
                                                            std::optional<QPoint> position)
{
    // An empty list returns before anything is touched: a menu already open stays open and the
    // counter does not move.
    if (rows.isEmpty()) co_return std::nullopt;
    // Closed while the tag still names the earlier menu. Should its onDismiss run only after the
    // new tag is set, the comparison there keeps the new tag in place.
    if (!g_currentTag.isEmpty()) DialogLayer::find(g_currentTag).close();
    ++g_menuCount;
    const QString tag = QString::fromLatin1(kTagPrefix) + QString::number(g_menuCount);
    g_currentTag = tag;

    // The closures work on copies and the coroutine awaits this one, so the code relies on copies
    // sharing one result.
    core::Completer<std::optional<int>> completer;
    const auto finish = [completer, tag](std::optional<int> index) mutable {
        if (completer.isCompleted()) return;
        // Completed before the close, so that the onDismiss it leads to finds a result and does
        // not put none in its place.
        completer.complete(index);
        DialogLayer::find(tag).close();
    };
    // The layer may be built or resized after the anchor is gone, so it gets a guarded pointer.
    QPointer<QWidget> anchorRef(anchor);
    DialogOptions options;
    options.tag = tag;
    options.maskColor = QColor(Qt::transparent);
    options.alignment = Qt::AlignTop | Qt::AlignLeft;
    // OverlayLayer handles presses outside the card itself, so the mask must not dismiss as well.
    options.clickMaskDismiss = false;
    options.animation = DialogAnimation::None;
    options.animationMs = 0;
    options.builder = [rows, anchorRef, width, position, finish](const DialogHandle &) -> QWidget * {
        return new OverlayLayer(rows, anchorRef, width, position, finish);
    };
    options.onDismiss = [completer, tag]() mutable {
        if (g_currentTag == tag) g_currentTag.clear();
        if (!completer.isCompleted()) completer.complete(std::nullopt);
    };
    DialogLayer::show(std::move(options));
    const std::optional<int> chosen = co_await completer;
    co_return chosen;
}
