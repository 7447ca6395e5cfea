/*
 * Shows the floating find-and-replace box and the top bar item that toggles it, leaving the search
 * state to EditorSearchBoxLogic. Typing, taps and drags call the logic, and its change notifier
 * calls refresh() back, which copies texts, counter, place and visibility into the child widgets.
 * m_applying keeps that copying from being taken for typing. A resize of the parent area arrives
 * through an event filter and is passed on as the new area before the box is placed. The toggle
 * item listens to the same logic, to the pane manager and to the active pane to work out whether
 * it is enabled and selected.
 */
#include "pages/book/search/editor_search_box_widget.h"
#include "pages/book/bars/editor_top_bar_widget.h"

#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

using core::Get;

namespace {

constexpr int kSearchBoxPadding = 16;
constexpr int kSearchBoxFieldHeight = 34;
constexpr int kSearchBoxButtonHeight = 30;
constexpr int kSearchBoxRadius = 8;
constexpr QRgb kSearchBoxFocusColor = 0xFF0099FF;

// Takes the getter as a member pointer, so one test covers the case where no config was registered
// and the fallback is used.
QColor searchBoxColor(const std::shared_ptr<EditorConfigLogic> &config, QColor (EditorConfigLogic::*getter)() const,
                      QColor fallback)
{
    return config ? ((*config).*getter)() : fallback;
}

QString searchBoxCss(const QColor &c)
{
    // HexArgb writes the alpha first, as #AARRGGBB, so translucent colours stay translucent in the
    // style sheets.
    return c.name(QColor::HexArgb);
}

} // namespace

// A painted button: text or an icon, a background by state, hover colour, hand pointer
// only while active. Taps always reach the action (which does nothing when inactive).
class EditorSearchBoxWidget::Button : public QWidget {
public:
    Button(QString text, QString icon, QSize size, QWidget *parent, std::function<void()> action)
        : QWidget(parent), m_text(std::move(text)), m_icon(std::move(icon)), m_action(std::move(action))
    {
        setFixedSize(size);
        // Makes Qt send the hover events that event() turns into repaints.
        setAttribute(Qt::WA_Hover);
    }
    // An invalid hover colour means the background stays the same under the pointer. `active`
    // affects the look and the cursor, not whether a tap runs the action.
    void setLook(QColor background, QColor foreground, QColor hover, bool active)
    {
        m_background = background;
        m_foreground = foreground;
        m_hoverColor = hover;
        m_active = active;
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    bool isActive() const { return m_active; }
    const QString &text() const { return m_text; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
        return QWidget::event(event);
    }
    // Accepting the press keeps it from reaching the box behind, which would start a drag.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // Releasing outside the button cancels the tap.
        if (rect().contains(event->position().toPoint()) && m_action) m_action();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_background;
        // A text button lights up only while active; an icon button does so in either state.
        if (underMouse() && m_hoverColor.isValid() && (m_active || m_text.isEmpty())) fill = m_hoverColor;
        if (fill.isValid() && fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        if (!m_icon.isEmpty()) {
            // The 34 wide close button gets a 12 pixel icon, the 30 wide arrows a 16 pixel one.
            const int side = m_text.isEmpty() && width() >= 34 ? 12 : 16;
            // Rendered at twice the size and marked with a pixel ratio of 2 below, so a 12 pixel
            // icon has 24 pixels of detail on dense screens.
            QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the image is changed and drawn.
                QPainter ip(&image);
                QSvgRenderer(SvgAssetWidget::resourcePath(m_icon)).render(&ip);
                // SourceIn keeps the icon's alpha and replaces its colours, so one SVG serves
                // every foreground colour.
                ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
                ip.fillRect(image.rect(), m_foreground);
            }
            image.setDevicePixelRatio(2);
            p.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), image);
            return;
        }
        p.setPen(m_foreground);
        p.setFont(ThemeUtil::uiFont(12));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QString m_icon;
    std::function<void()> m_action;
    QColor m_background;
    QColor m_foreground;
    QColor m_hoverColor;
    bool m_active = false;
};

EditorSearchBoxWidget::EditorSearchBoxWidget(std::shared_ptr<EditorSearchBoxLogic> logic, QWidget *area)
    : QWidget(area), m_logic(std::move(logic))
{
    if (Get::isRegistered<EditorConfigLogic>()) m_config = Get::find<EditorConfigLogic>();
    const int m = kShadowMargin;
    const int w = int(EditorSearchBoxLogic::kBoxWidth);
    // The widget is larger than the visible box by the shadow margin on each side, so child
    // positions below start at m rather than 0.
    setFixedSize(w + 2 * m, int(EditorSearchBoxLogic::kBoxHeight) + 2 * m);
    // Any bare part of the box can be dragged; the fields and buttons set cursors of their own.
    setCursor(Qt::SizeAllCursor);

    m_title = new QLabel(QStringLiteral("查找替换"), this);
    m_title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    m_title->setGeometry(m + kSearchBoxPadding, m + 12, 160, 34);

    auto logicRef = m_logic;
    std::weak_ptr<EditorSearchBoxLogic> weak = m_logic;
    // Turns a method of the logic into a button action. The weak pointer means a button adds no
    // further owner of the logic.
    auto call = [weak](void (EditorSearchBoxLogic::*action)()) {
        return [weak, action] {
            if (auto logic = weak.lock()) ((*logic).*action)();
        };
    };
    m_close = new Button(QString(), QStringLiteral("assets/svgs/close.svg"), QSize(34, 34), this,
                         call(&EditorSearchBoxLogic::closeSearchBox));
    m_close->move(m + w - 8 - 34, m + 12);

    // `y` counts from the top of the visible box; the shadow margin is added here.
    auto makeField = [this](const QString &hint, int y) {
        auto *field = new QLineEdit(this);
        field->setPlaceholderText(hint);
        field->setFont(ThemeUtil::uiFont(14));
        field->setGeometry(kShadowMargin + kSearchBoxPadding, kShadowMargin + y,
                           int(EditorSearchBoxLogic::kBoxWidth) - 2 * kSearchBoxPadding, kSearchBoxFieldHeight);
        field->setCursor(Qt::IBeamCursor);
        return field;
    };
    m_search = makeField(QStringLiteral("要查找的内容"), 52);
    m_replace = makeField(QStringLiteral("要替换的内容"), 94);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // refresh() also triggers textChanged when it writes the field; without this test that
        // would go back to the logic as a new keyword in the middle of a refresh.
        if (!m_applying) m_logic->setSearchText(text);
    });
    connect(m_replace, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_applying) m_logic->setReplaceText(text);
    });
    // Enter steps to the next match and wraps from the last to the first.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_logic->selectNext(); });

    // The row spans 136 to 166 of the box's 180. Across its 300, the text buttons take 16 to 72
    // and 82 to 158, and previous, counter and next take 176 to 206, 206 to 254 and 254 to 284.
    const int rowY = m + 136;
    m_replaceButton = new Button(QStringLiteral("替换"), QString(), QSize(56, kSearchBoxButtonHeight), this,
                                 call(&EditorSearchBoxLogic::replace));
    m_replaceButton->move(m + kSearchBoxPadding, rowY);
    m_replaceAllButton = new Button(QStringLiteral("替换全部"), QString(), QSize(76, kSearchBoxButtonHeight), this,
                                    call(&EditorSearchBoxLogic::replaceAll));
    m_replaceAllButton->move(m + kSearchBoxPadding + 56 + 10, rowY);
    m_next = new Button(QString(), QStringLiteral("assets/svgs/arrow_right.svg"), QSize(30, kSearchBoxButtonHeight),
                        this, call(&EditorSearchBoxLogic::selectNext));
    m_next->move(m + w - kSearchBoxPadding - 30, rowY);
    m_counter = new QLabel(this);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFont(ThemeUtil::uiFont(12));
    m_counter->setGeometry(m + w - kSearchBoxPadding - 30 - 48, rowY, 48, kSearchBoxButtonHeight);
    m_previous = new Button(QString(), QStringLiteral("assets/svgs/arrow_left.svg"),
                            QSize(30, kSearchBoxButtonHeight), this, call(&EditorSearchBoxLogic::selectPrev));
    m_previous->move(m + w - kSearchBoxPadding - 30 - 48 - 30, rowY);

    // The logic keeps this callback and runs it a frame later, when the widget may be gone or
    // hidden; the QPointer and the visibility test cover both.
    m_logic->setFocusSearchField([guard = QPointer<EditorSearchBoxWidget>(this)] {
        if (guard && guard->isVisible()) {
            guard->m_search->setFocus(Qt::OtherFocusReason);
            // With the old text selected, typing replaces it.
            guard->m_search->selectAll();
        }
    });
    // The lambda holds a bare `this`, so the listening must not outlast the widget; the
    // subscription is kept as a member for that.
    m_subscription = m_logic->changes().listen([this] { refresh(); });
    // A parent's resize is not sent to its children, so the area's own events have to be watched.
    area->installEventFilter(this);
    // Must come after the labels, fields and buttons are made, because the refresh it ends with
    // writes to all of them.
    followArea();
    refresh();
}

EditorSearchBoxWidget::~EditorSearchBoxWidget()
{
    // The logic can outlive this widget, so its focus callback is taken back.
    m_logic->setFocusSearchField(nullptr);
}

QWidget *EditorSearchBoxWidget::replaceButton() const { return m_replaceButton; }
QWidget *EditorSearchBoxWidget::replaceAllButton() const { return m_replaceAllButton; }
QWidget *EditorSearchBoxWidget::previousButton() const { return m_previous; }
QWidget *EditorSearchBoxWidget::nextButton() const { return m_next; }
QWidget *EditorSearchBoxWidget::closeButton() const { return m_close; }

// The visible box in the area's coordinates, without the shadow margin; it undoes the offset
// applied in refresh().
QRect EditorSearchBoxWidget::boxGeometry() const
{
    return geometry().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

bool EditorSearchBoxWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) followArea();
    // The event is only observed, and the area still handles it itself.
    return QWidget::eventFilter(watched, event);
}

// Runs while the box is hidden too, so its place is already known when it opens.
void EditorSearchBoxWidget::followArea()
{
    if (!parentWidget()) return;
    m_logic->layoutArea(parentWidget()->width(), parentWidget()->height());
    refresh();
}

void EditorSearchBoxWidget::refresh()
{
    const bool shown = m_logic->isShown();
    const QPointF offset = m_logic->boxOffset();
    // boxOffset() is the corner of the visible box, while the widget begins one shadow margin
    // further up and left.
    const QPoint at(int(offset.x()) - kShadowMargin, int(offset.y()) - kShadowMargin);
    if (pos() != at) move(at);
    m_applying = true;
    // setText() moves the cursor to the end and drops the selection, so writing an equal text on
    // each refresh would disturb someone typing in the middle of the field.
    if (m_search->text() != m_logic->searchText()) m_search->setText(m_logic->searchText());
    if (m_replace->text() != m_logic->replaceText()) m_replace->setText(m_logic->replaceText());
    m_applying = false;
    m_counter->setText(m_logic->counterText());
    applyColours();
    // Comes last, after place, texts and colours are set, so the box does not appear with its old
    // state.
    if (shown != isVisible()) setVisible(shown);
    // Siblings created or raised later would otherwise cover the box.
    if (shown) raise();
}

void EditorSearchBoxWidget::applyColours()
{
    const QColor title = ThemeUtil::titleColor();
    const QColor secondary = searchBoxColor(m_config, &EditorConfigLogic::chromeSecondaryTextColor, ThemeUtil::mutedTextColor());
    const QColor inactive = searchBoxColor(m_config, &EditorConfigLogic::chromeInactiveTrackColor, QColor(0xE0E3E8));
    const QColor hover = searchBoxColor(m_config, &EditorConfigLogic::chromeHoverColor, QColor(0x14000000));
    const QColor surface = searchBoxColor(m_config, &EditorConfigLogic::chromeControlSurfaceColor, ThemeUtil::containerColor());
    const QColor outline = searchBoxColor(m_config, &EditorConfigLogic::chromeControlOutlineColor, ThemeUtil::containerSeparatorColor());
    const QColor container = ThemeUtil::containerColor();
    const bool hasCurrent = m_logic->hasCurrentMatch();
    const bool hasMatches = m_logic->hasMatches();
    // Style sheets are costly to apply: only when a colour or a button's state changed
    // (not on every keystroke in the chapter).
    const QString look = QStringList{title.name(QColor::HexArgb), secondary.name(QColor::HexArgb),
                                     inactive.name(QColor::HexArgb), hover.name(QColor::HexArgb),
                                     surface.name(QColor::HexArgb), outline.name(QColor::HexArgb),
                                     container.name(QColor::HexArgb), QString::number(int(hasCurrent)),
                                     QString::number(int(hasMatches))}
                             .join(QLatin1Char(','));
    // The string holds each varying value used below. A new colour or state must be added to it,
    // or a change of that value alone would not be shown.
    if (look == m_look) return;
    m_look = look;

    m_title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(searchBoxCss(title)));
    const QString fieldCss = QStringLiteral(
        "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 0 8px; }"
        "QLineEdit:focus { border-color: %4; }")
        .arg(searchBoxCss(surface), searchBoxCss(title), searchBoxCss(outline),
             searchBoxCss(QColor::fromRgba(kSearchBoxFocusColor)));
    m_search->setStyleSheet(fieldCss);
    m_replace->setStyleSheet(fieldCss);

    // An enabled button inverts the theme, with the title colour as background and the container
    // colour as text. Replace depends on a current match, replace all on there being matches at
    // all.
    m_replaceButton->setLook(hasCurrent ? title : inactive, hasCurrent ? container : secondary, QColor(), hasCurrent);
    m_replaceAllButton->setLook(hasMatches ? title : inactive, hasMatches ? container : secondary, QColor(), hasMatches);
    for (Button *arrow : {m_previous, m_next})
        arrow->setLook(Qt::transparent, hasMatches ? title : secondary, hover, hasMatches);
    // Closing does not depend on the matches, so this button stays active.
    m_close->setLook(Qt::transparent, title, hover, true);
    m_counter->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(searchBoxCss(hasMatches ? title : secondary)));
    // The box's own background is painted from the config, not from a style sheet, so it needs a
    // repaint as well.
    update();
}

void EditorSearchBoxWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // A soft shadow: layered rounded outlines fading outwards.
    QColor shadow = ThemeUtil::containerShadowColor();
    // Read once before the loop, because setAlpha() overwrites it on each pass.
    const int baseAlpha = shadow.alpha();
    // Goes from the widest and faintest layer inwards. The outermost has the base alpha divided by
    // four times the margin, the innermost a quarter of the base alpha, and the overlapping layers
    // add up towards the box.
    for (int i = kShadowMargin; i >= 1; --i) {
        shadow.setAlpha(baseAlpha * (kShadowMargin - i + 1) / (kShadowMargin * 4));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        // The top edge moves 1 down and the bottom edge 2 further down, so the shadow leans below
        // the box.
        p.drawRoundedRect(box.adjusted(-i * 0.6 - 1, -i * 0.6 + 1, i * 0.6 + 1, i * 0.6 + 2), kSearchBoxRadius + i * 0.6,
                          kSearchBoxRadius + i * 0.6);
    }
    // Painted after the shadow, covering the part of the layers that lies under the box.
    p.setBrush(searchBoxColor(m_config, &EditorConfigLogic::chromeControlSurfaceColor, ThemeUtil::containerColor()));
    p.drawRoundedRect(box, kSearchBoxRadius, kSearchBoxRadius);
}

void EditorSearchBoxWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    // Uses the area's coordinates: the widget moves along with the pointer, so positions inside it
    // would shift with each step of the drag.
    m_logic->dragStart(mapToParent(event->position().toPoint()));
    event->accept();
}

void EditorSearchBoxWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) return;
    // The logic clamps the place and notifies, and refresh() then moves the widget.
    m_logic->dragUpdate(mapToParent(event->position().toPoint()));
    event->accept();
}

void EditorSearchBoxWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) return;
    m_dragging = false;
    // Commits the place reached, which the next drag starts from.
    m_logic->dragEnd();
    event->accept();
}

void EditorSearchBoxWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape pressed in a field arrives here because QLineEdit leaves it unhandled. Closing also
    // empties both fields.
    if (event->key() == Qt::Key_Escape) {
        m_logic->closeSearchBox();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the top bar's item -------------------------------------------------------------------------

EditorSearchToggleItem::EditorSearchToggleItem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditorSearchToggleItem"));
    setAccessibleName(QStringLiteral("查找替换"));
    setFixedSize(EditorTopBarTile::kWidth, EditorTopBarTile::kHeight);
    setAttribute(Qt::WA_Hover);
    // The logic is looked up only here and held weakly; if it is not registered yet, or goes away
    // later, the item shows as disabled.
    if (Get::isRegistered<EditorSearchBoxLogic>()) {
        auto logic = Get::find<EditorSearchBoxLogic>();
        m_logic = logic;
        m_searchSubscription = logic->changes().listen([this] { refresh(); });
    }
    // Switching panes changes which chapter counts, so the manager is followed as well.
    if (Get::isRegistered<EditorBodyTabManagerLogic>())
        m_managerSubscription = Get::find<EditorBodyTabManagerLogic>()->changes().listen([this] { refresh(); });
    refresh();
}

void EditorSearchToggleItem::refresh()
{
    auto logic = m_logic.lock();
    std::shared_ptr<EditorBodyTabLogic> pane;
    if (Get::isRegistered<EditorBodyTabManagerLogic>()) pane = Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic();
    // Subscribes again only when the active pane is a different one; with no pane before and none
    // now, nothing happens.
    if (pane != m_followedPane.lock()) {
        // The active pane's chapter decides whether the item is enabled.
        m_followedPane = pane;
        // Replaces the subscription to the former pane; without an active pane an empty one takes
        // its place.
        m_paneSubscription = pane ? pane->changes().listen([this] { refresh(); }) : EditorChangeNotifier::Subscription();
    }
    const bool enabled = logic && pane && pane->currentChapter().has_value();
    const bool selected = logic && logic->isShown();
    // Refreshed with the top bar on every key: drawn again only when its look changed.
    if (enabled == m_enabled && selected == m_selected && m_refreshed) return;
    // Lets the first call through even when both flags equal their starting values, so the cursor
    // gets set.
    m_refreshed = true;
    m_enabled = enabled;
    m_selected = selected;
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool EditorSearchToggleItem::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        // A chapter loaded meanwhile shows up as soon as the pointer comes near.
        refresh();
        // refresh() returns early when neither flag changed, so the hover look needs its own
        // repaint.
        update(); // drawn hovered or not
    }
    return QWidget::event(event);
}

void EditorSearchToggleItem::paintEvent(QPaintEvent *)
{
    // Drawn as one of the top bar's tiles.
    QPainter p(this);
    EditorTopBarTileLook look{QStringLiteral("assets/svgs/article_search.svg"), QStringLiteral("查找替换"), {}, {},
                              m_selected, {}};
    // An enabled item passes a do-nothing action and a disabled one leaves it unset; the click
    // itself is handled in mouseReleaseEvent().
    if (!m_enabled) look.color = ThemeUtil::disabledTextColor();
    else look.action = [] {};
    EditorTopBarTile::paint(p, rect(), look, underMouse(), true);
}

void EditorSearchToggleItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Brings m_enabled up to date before it is tested, in case the chapter changed without a
    // notification.
    refresh();
    if (!m_enabled || !rect().contains(event->position().toPoint())) return;
    if (auto logic = m_logic.lock()) logic->switchSearchBarDisplay();
}
