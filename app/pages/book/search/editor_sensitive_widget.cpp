/*
 * Shows a pane's sensitive-word count as a rounded badge in the lower right of the editor area and
 * jumps to the first word when clicked. Changes of the highlights, the pane or the config all lead
 * to refresh, which re-reads the count and hides, or restyles and places, the badge. The logic is
 * held weakly, so a badge that outlives it simply hides at the next refresh.
 */
#include "pages/book/search/editor_sensitive_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "utils/theme_util.h"

#include <QEvent>
#include <QMouseEvent>

using core::Get;

// The locator is asked once, here: a logic, pane or config registered later is not followed, so
// they must exist before the badge is built. The area must not be null, as its events are
// filtered.
EditorSensitiveWidget::EditorSensitiveWidget(QString paneTag, QWidget *area) : QLabel(area), m_tag(std::move(paneTag))
{
    setFont(ThemeUtil::uiFont(12));
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    if (Get::isRegistered<EditorSensitiveLogic>(m_tag)) {
        auto logic = Get::find<EditorSensitiveLogic>(m_tag);
        m_logic = logic;
        m_logicSubscription = logic->changes().listen([this] { refresh(); });
    }
    if (Get::isRegistered<EditorBodyTabLogic>(m_tag)) {
        // The pane's layers change also when a chapter is loaded or cleared.
        auto tab = Get::find<EditorBodyTabLogic>(m_tag);
        m_titleSubscription = tab->changes().listen([this] { refresh(); });
    }
    if (Get::isRegistered<EditorConfigLogic>()) {
        m_configConnection = QObject::connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this,
                                              [this] { refresh(); });
    }
    area->installEventFilter(this);
    refresh();
}

// QObject would cut the connection as well, but only in its own destructor, after this class's
// members are gone.
EditorSensitiveWidget::~EditorSensitiveWidget()
{
    QObject::disconnect(m_configConnection);
}

void EditorSensitiveWidget::refresh()
{
    auto logic = m_logic.lock();
    const int count = logic && !logic->isClosed() ? logic->highlightCount() : 0;
    const bool enabled = logic && logic->isEnabled();
    if (!enabled || count <= 0) {
        hide();
        return;
    }
    setText(QStringLiteral("敏感词: %1个").arg(count));
    const Colors badge = colors(ThemeUtil::isDarkMode());
    QColor border = QColor::fromRgba(EditorSensitiveLogic::kSensitiveColor);
    border.setAlphaF(0.45f);
    // HexArgb keeps the border's 0.45 opacity, which the default colour name would drop. The
    // radius of 11 is half the fixed height of 22, giving round ends.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 11px; "
                                 "padding: 0 10px; }")
                      .arg(badge.text.name(QColor::HexArgb), badge.background.name(QColor::HexArgb),
                           border.name(QColor::HexArgb)));
    // Text and style come first because they determine the width, and place() needs the final size
    // to align the right and bottom edges.
    adjustSize();
    setFixedHeight(22);
    place();
    show();
    raise();
}

EditorSensitiveWidget::Colors EditorSensitiveWidget::colors(bool dark)
{
    // The highlight's orange itself is too light for text on a light fill (under 2:1).
    if (dark) return {QColor::fromRgb(0xFFB74D), QColor::fromRgb(0x3D2C12)};
    return {QColor::fromRgb(0xA84C00), QColor::fromRgb(0xFFF1DC)};
}

// In an area 800 wide, a badge 100 wide has its left edge at 700 minus kRightInset.
void EditorSensitiveWidget::place()
{
    if (!parentWidget()) return;
    move(parentWidget()->width() - kRightInset - width(), parentWidget()->height() - kBottomInset - height());
}

// Only watches: the event is passed on, so the area still handles its own resize.
bool EditorSensitiveWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void EditorSensitiveWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepted before the checks, so that a release outside the badge does not reach the area
    // either. Such a release starts nothing.
    event->accept();
    auto logic = m_logic.lock();
    if (!logic || !rect().contains(event->position().toPoint())) return;
    // The local shared pointer may go at once, since the coroutine takes its own reference when it
    // starts.
    core::spawnDetached(logic->scrollToFirstSensitive(), QStringLiteral("EditorSensitiveWidget.scrollToFirstSensitive"));
}
