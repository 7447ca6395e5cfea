/*
 * Ties the reference pane to its logic: taps on the header and tabs start work on the logic, and
 * each change the logic reports comes back through one listener to refresh(). That call marks the
 * active tab, creates its view if needed, fills it and brings it to the front. The three views
 * share the logic and one scroll memory. The tab buttons draw themselves and animate their
 * underline from the clock, with a timer that just asks for repaints.
 */
#include "pages/book/reference/editor_reference_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/reference/editor_reference_bookshelf_widget.h"
#include "pages/book/reference/editor_reference_learning_widget.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_memo_widget.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/custom_underline_tab_indicator.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace editor_reference;

namespace {

constexpr qint64 kIndicatorMs = 160;

// Fast at first, slow at the end: half the time gives 1 - 0.5³ = 0.875 of the way.
double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

// A bar with a divider line below it.
class HeaderBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), editor_reference::dividerColor());
    }
};

} // namespace

// ---- tab button ----------------------------------------------------------------------------

EditorReferenceTabButton::EditorReferenceTabButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    // Buttons with the same parent form a group in which checking one unchecks the others.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key; a mouse click doesn't take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
}

QSize EditorReferenceTabButton::sizeHint() const
{
    return {60, 40};
}

// The width is worked out from the elapsed time, not stepped per tick, so late ticks don't stretch
// the animation. Growing from 0 to a width of w, after 80 of the 160 ms it is 0.875 w. The clamp
// holds the end value when a repaint comes late.
double EditorReferenceTabButton::indicatorWidth() const
{
    if (!m_animating) return m_to;
    const double t = std::clamp(double(core::Clock::instance().monotonicMs() - m_started) / kIndicatorMs, 0.0, 1.0);
    return m_from + (m_to - m_from) * easeOutCubic(t);
}

void EditorReferenceTabButton::setSelected(bool selected)
{
    // Done before the early return: a click has already checked the clicked button by itself,
    // while m_selected still follows the logic. Setting it again brings the checked state back to
    // the active tab if the two differ.
    setChecked(selected);
    if (selected == m_selected) return;
    m_selected = selected;
    const double target = selected ? CustomUnderlineTabIndicator::kDefaultWidth : 0;
    // Nobody would see a hidden button move, so the width jumps to its target. A running animation
    // is stopped first, or its ticks would go on.
    if (MotionPreferences::disableAnimations() || !isVisible()) {
        m_tick.cancel();
        m_animating = false;
        m_from = m_to = target;
        update();
        return;
    }
    // Read before the target and start time change, because it depends on both. Starting from the
    // width now on screen lets a quick switch back shrink the half-grown line without a jump.
    m_from = indicatorWidth();
    m_to = target;
    m_started = core::Clock::instance().monotonicMs();
    m_animating = true;
    m_tick = core::Scheduler::instance().every(16, [this] {
        // The last tick stops the timer and settles both ends on the target; the repaint after it
        // draws the final width.
        if (core::Clock::instance().monotonicMs() - m_started >= kIndicatorMs) {
            m_tick.cancel();
            m_animating = false;
            m_from = m_to;
        }
        update();
    }, this);
    update();
}

void EditorReferenceTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeUtil::uiFont(14, m_selected ? QFont::DemiBold : QFont::Medium));
    p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor());
    // The text is centred in the height less 6, which leaves the bottom strip to the underline.
    p.drawText(QRect(0, 0, width(), height() - 6), Qt::AlignCenter, text());
    const double w = indicatorWidth();
    // A line this narrow can't be seen, so an unselected tab at rest skips the drawing.
    if (w <= 0.01) return;
    CustomUnderlineTabIndicator indicator;
    indicator.indicatorWidth = w;
    indicator.borderSide = BorderSide{2, accentColor()};
    indicator.insets = DirectionalInsets{0, 0, 0, 4};
    indicator.createBoxPainter().paint(p, QRectF(rect()), layoutDirection());
}

// ---- tab bar -------------------------------------------------------------------------------

EditorReferenceTabBar::EditorReferenceTabBar(std::function<void(EditorReferenceTab)> onTab, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(42);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the buttons off the pixel row where paintEvent() draws the
    // divider.
    row->setContentsMargins(8, 0, 8, 1);
    row->setSpacing(0);
    // The order has to follow the enum's numeric values, because setActive() and button() use the
    // tab's number as an index into m_buttons.
    const QList<std::pair<QString, EditorReferenceTab>> tabs = {
        {QStringLiteral("备忘录"), EditorReferenceTab::memo},
        {QStringLiteral("资料"), EditorReferenceTab::favorite},
        {QStringLiteral("书架"), EditorReferenceTab::bookshelf},
    };
    for (const auto &[label, tab] : tabs) {
        auto *button = new EditorReferenceTabButton(label, this);
        // A click just reports the tab. The underline moves when setActive() is called with it.
        connect(button, &QAbstractButton::clicked, this, [onTab, tab] {
            if (onTab) onTab(tab);
        });
        row->addWidget(button, 1);
        m_buttons.append(button);
    }
}

void EditorReferenceTabBar::setActive(EditorReferenceTab tab)
{
    for (int i = 0; i < m_buttons.size(); ++i) m_buttons.at(i)->setSelected(i == int(tab));
}

EditorReferenceTabButton *EditorReferenceTabBar::button(EditorReferenceTab tab) const
{
    // value() gives null for an index outside the list, where at() would assert.
    return m_buttons.value(int(tab));
}

void EditorReferenceTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), editor_reference::dividerColor());
}

// ---- the pane ------------------------------------------------------------------------------

EditorReferenceWidget::EditorReferenceWidget(QWidget *parent)
    : QWidget(parent), m_memory(std::make_shared<QHash<QString, int>>())
{
    setObjectName(QStringLiteral("EditorReferenceWidget"));
    // A registered logic is shared with the rest of the application; without one the pane makes
    // its own, so m_logic is set either way.
    m_logic = Get::isRegistered<EditorReferenceLogic>() ? Get::find<EditorReferenceLogic>()
                                                        : std::make_shared<EditorReferenceLogic>();
    if (Get::isRegistered<RightSidebarLogic>()) m_sidebar = Get::find<RightSidebarLogic>();
    std::weak_ptr<EditorReferenceLogic> weak = m_logic;
    // Empty when no sidebar is registered; the close button then does nothing.
    std::weak_ptr<RightSidebarLogic> weakSidebar = m_sidebar;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new HeaderBar(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    // The last margin, 1, leaves the header's bottom pixel row free for its divider.
    headerRow->setContentsMargins(16, 0, 8, 1);
    headerRow->setSpacing(2);
    m_title = new QLabel(QStringLiteral("写作参考"), header);
    m_title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(titlePalette);
    headerRow->addWidget(m_title, 1);
    m_refresh = new EditorReferenceIconButton(QStringLiteral("reference_refresh"), QStringLiteral("刷新当前内容"), [weak] {
        if (auto l = weak.lock()) core::spawnDetached(l->refreshCurrent(), QStringLiteral("EditorReferenceWidget.refresh"));
    }, 18, {}, header);
    headerRow->addWidget(m_refresh);
    m_close = new EditorReferenceIconButton(QStringLiteral("close"), QStringLiteral("关闭参考面板"), [weakSidebar] {
        if (auto sidebar = weakSidebar.lock()) sidebar->togglePanel(FeaturePanelType::reference);
    }, 18, {}, header);
    headerRow->addWidget(m_close);
    column->addWidget(header);

    m_tabs = new EditorReferenceTabBar([weak](EditorReferenceTab tab) {
        if (auto l = weak.lock()) core::spawnDetached(l->switchTab(tab), QStringLiteral("EditorReferenceWidget.tab"));
    }, this);
    column->addWidget(m_tabs);

    // A tab's view is built the first time the tab is shown.
    m_body = new QWidget(this);
    m_stack = new QStackedLayout(m_body);
    column->addWidget(m_body, 1);

    // Has to follow the creation of the tab bar and the stack, since refresh() uses both.
    m_subscription = m_logic->listen([this] { refresh(); });
    if (Get::isRegistered<EditorConfigLogic>())
        m_configConnection = connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this, [this] {
            // The colours used in painting are fetched at each paint, so a repaint is enough to
            // pick up a changed configuration; nothing is rebuilt.
            update();
            m_tabs->update();
        });
    // The first fill is made by hand and doesn't wait for the logic to report a change.
    refresh();
    // The active tab loads (if it has not yet) once the pane is on screen.
    core::Scheduler::instance().nextFrame([weak] {
        if (auto l = weak.lock()) core::spawnDetached(l->ensureLoaded(), QStringLiteral("EditorReferenceWidget.ensureLoaded"));
    }, this);
}

EditorReferenceWidget::~EditorReferenceWidget()
{
    // Cut here and not left to the base classes, which delete the child widgets before they drop
    // connections; a signal in between would reach a dead tab bar. Without a connection the handle
    // is empty and this does nothing.
    disconnect(m_configConnection);
}

void EditorReferenceWidget::refresh()
{
    const EditorReferenceTab tab = m_logic->activeTab();
    m_tabs->setActive(tab);
    switch (tab) {
    case EditorReferenceTab::memo:
        if (!m_memo) m_stack->addWidget(m_memo = new EditorReferenceMemoWidget(m_logic, m_memory, m_body));
        // Filled before it is brought to the front, so a view that was hidden for a while doesn't
        // first appear with its old content. The other tabs follow the same order.
        m_memo->refresh();
        m_stack->setCurrentWidget(m_memo);
        break;
    case EditorReferenceTab::favorite:
        if (!m_learning) m_stack->addWidget(m_learning = new EditorReferenceLearningWidget(m_logic, m_memory, m_body));
        m_learning->refresh();
        m_stack->setCurrentWidget(m_learning);
        break;
    case EditorReferenceTab::bookshelf:
        if (!m_bookshelf) m_stack->addWidget(m_bookshelf = new EditorReferenceBookshelfWidget(m_logic, m_memory, m_body));
        m_bookshelf->refresh();
        m_stack->setCurrentWidget(m_bookshelf);
        break;
    }
}

void EditorReferenceWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), surfaceColor());
}
