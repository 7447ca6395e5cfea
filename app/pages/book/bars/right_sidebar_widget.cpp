/*
 * Shows the open feature panel at the editor's right edge, with a thin drag strip over its left
 * side. Changes in the side bar's or the editor's controller run refresh, which derives width,
 * visibility and content from them; a configuration change only repaints. The strip passes drags
 * to the side bar's controller, whose notification brings the new width back through refresh. The
 * panel's widget is rebuilt only when the panel or its speech session changes, so a drag keeps it
 * and its contents.
 */
#include "pages/book/bars/right_sidebar_widget.h"

#include "core/locator.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/correction/text_smart_correction_widget.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/reference/editor_reference_widget.h"
#include "pages/book/settings/editor_setting_logic.h"
#include "pages/book/settings/editor_setting_widget.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/book_full_search_widget.h"
#include "pages/book/speech/speech_panel.h"
#include "pages/book/speech/speech_session.h"
#include "utils/theme_util.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Null when no configuration is registered: painting then falls back to the theme's colours, and
// no settings panel is built.
std::shared_ptr<EditorConfigLogic> sidebarViewConfig()
{
    return Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
}

} // namespace

// The 3 px strip over the panel's left edge.
class RightSidebarWidget::Handle final : public QWidget {
public:
    explicit Handle(std::weak_ptr<RightSidebarLogic> logic, QWidget *parent) : QWidget(parent), m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("RightSidebarHandle"));
        setCursor(Qt::SizeHorCursor);
        // Keeps mouse events the strip does not accept, such as a right click, from reaching the
        // side bar beneath.
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        m_dragging = true;
        // Global coordinates are needed because the strip moves with the edge it drags; a local
        // position would shift under a still pointer.
        m_lastX = event->globalPosition().x();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging) return;
        const double x = event->globalPosition().x();
        // Each move passes on only the step since the last one: from 500 to 490 gives -10, which
        // widens the panel by 10.
        const double dx = x - m_lastX;
        m_lastX = x;
        if (auto logic = m_logic.lock(); logic && dx != 0) logic->dragActivePanel(dx);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release that did not follow a left press on the strip stores nothing.
        if (!m_dragging) return;
        m_dragging = false;
        // Only the reference panel's width survives a restart.
        if (auto logic = m_logic.lock()) logic->persistPanelWidth(logic->currentPanel());
        event->accept();
    }

private:
    std::weak_ptr<RightSidebarLogic> m_logic;
    bool m_dragging = false;
    double m_lastX = 0;
};

RightSidebarWidget::RightSidebarWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RightSidebarWidget"));
    if (Get::isRegistered<RightSidebarLogic>()) m_logic = Get::find<RightSidebarLogic>();
    if (Get::isRegistered<BookEditorLogic>()) m_editor = Get::find<BookEditorLogic>();
    // Must exist before the first refresh, which shows, places and raises it.
    m_handle = new Handle(m_logic, this);
    if (m_logic) m_subscriptions.push_back(m_logic->changes().listen([this] { refresh(); }));
    if (m_editor) m_subscriptions.push_back(m_editor->changes().listen([this] { refresh(); }));
    // Naming this widget as the context ends the connection when the widget is destroyed.
    if (auto config = sidebarViewConfig()) connect(config.get(), &EditorConfigLogic::changed, this, [this] { update(); });
    refresh();
}

RightSidebarWidget::~RightSidebarWidget() = default;

QWidget *RightSidebarWidget::handle() const
{
    return m_handle;
}

// Empty while no panel widget is shown.
QString RightSidebarWidget::panelTitle() const
{
    return m_frameTitle ? m_frameTitle->text() : QString();
}

void RightSidebarWidget::refresh()
{
    const bool immersive = m_editor && m_editor->isImmersiveMode();
    FeaturePanelType panel = m_logic ? m_logic->currentPanel() : FeaturePanelType::none;
    // The speech panel shows its session; without one there is nothing to show.
    if (panel == FeaturePanelType::speech && !(m_logic && m_logic->speechSession())) panel = FeaturePanelType::none;
    // Immersive mode only takes the width away; the controller keeps its open panel, so that panel
    // returns when the mode ends. Fractions are rounded, so 380.6 becomes 381.
    const int width = immersive || !m_logic ? 0 : int(std::lround(m_logic->getCurrentWidth()));
    setFixedWidth(width);
    // Before it has a parent, showing the bar would open it as a window of its own.
    if (parentWidget() || width == 0) setVisible(width > 0);
    // Immersive mode also drops the panel's widget, so leaving the mode builds a fresh one.
    rebuildFrame(immersive ? FeaturePanelType::none : panel);
    m_handle->setVisible(!immersive && m_logic && m_logic->hasResizeHandle() && width > 0);
    // Needed even when the width is unchanged: no resize event comes then, yet the panel's widget
    // may be new.
    place();
    update();
}

void RightSidebarWidget::rebuildFrame(FeaturePanelType panel)
{
    // The session's address serves only for comparison and is never followed; a different session
    // for the speech panel therefore gets a new widget.
    const void *session = panel == FeaturePanelType::speech && m_logic ? m_logic->speechSession().get() : nullptr;
    if (m_framePanel == int(panel) && m_frameSession == session) return;
    // Recorded before anything is built, so a panel whose widget cannot be made is not tried again
    // until the panel or session changes.
    m_framePanel = int(panel);
    m_frameSession = session;
    // The old frame may be handling the click that closed it (the settings panel's close
    // button): it goes once that event has returned.
    if (m_frame) {
        m_frame->hide();
        m_frame->deleteLater();
    }
    m_frame = nullptr;
    m_frameTitle = nullptr;
    if (panel == FeaturePanelType::none) return;

    // Each panel is its feature's own widget with its own header; the editor registers
    // every panel's controller, so there is always one to show.
    if (EditorSettingLogic::isSettingPanel(panel)) {
        if (auto config = sidebarViewConfig()) {
            auto *settings = new EditorSettingWidget(panel, config, this);
            m_frame = settings;
            m_frameTitle = settings->titleLabel();
            settings->loadCloudBgList();
        }
    } else if (panel == FeaturePanelType::fullSearch && Get::isRegistered<BookFullSearchLogic>()) {
        auto *search = new BookFullSearchWidget(Get::find<BookFullSearchLogic>(), this);
        m_frame = search;
        m_frameTitle = search->titleLabel();
    } else if (panel == FeaturePanelType::smartCorrection && Get::isRegistered<TextSmartCorrectionLogic>()) {
        auto *correction = new TextSmartCorrectionWidget(this);
        m_frame = correction;
        m_frameTitle = correction->titleLabel();
    } else if (panel == FeaturePanelType::reference && Get::isRegistered<EditorReferenceLogic>()) {
        auto *reference = new EditorReferenceWidget(this);
        m_frame = reference;
        m_frameTitle = reference->titleLabel();
    } else if (panel == FeaturePanelType::speech) {
        // SpeechPanel works on the concrete SpeechSession; for any other kind of session the cast
        // gives null and the side bar stays without a panel widget.
        if (auto speech = std::dynamic_pointer_cast<SpeechSession>(m_logic->speechSession())) {
            // The panel's close action holds the controller weakly and closes only the panel, so
            // reading aloud goes on.
            std::weak_ptr<RightSidebarLogic> weak = m_logic;
            auto *speechPanel = new SpeechPanel(speech,
                                                [weak] {
                                                    if (auto logic = weak.lock()) logic->closeSpeechPanel();
                                                },
                                                this);
            m_frame = speechPanel;
            m_frameTitle = speechPanel->titleLabel();
        }
    }
    if (!m_frame) return;
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_frame->show();
    // The new widget is stacked above its older siblings and would cover the strip, which then
    // could not be grabbed.
    m_handle->raise();
}

// Height changes come from the surrounding layout and not through refresh, so the children are
// placed again here.
void RightSidebarWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void RightSidebarWidget::place()
{
    // The first pixel column stays free for the divider: at a width of 380 the panel gets 379 from
    // x = 1. The lower bound keeps a closed bar of width 0 from asking for -1.
    if (m_frame) m_frame->setGeometry(1, 0, std::max(0, width() - 1), height());
    // Lies over the divider and the panel's first pixels, so it takes no width from the content.
    m_handle->setGeometry(0, 0, kHandleWidth, height());
    m_handle->raise();
}

void RightSidebarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto config = sidebarViewConfig();
    p.fillRect(rect(), config ? config->chromeSurfaceColor() : ThemeUtil::containerColor());
    // Drawn after the surface fill, in the one column that the panel's widget leaves uncovered.
    p.fillRect(QRect(0, 0, 1, height()), config ? config->chromeDividerColor() : ThemeUtil::containerSeparatorColor());
}
