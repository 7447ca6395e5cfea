/*
 * Captures which widget has the keyboard focus and where the app stands at that moment, then
 * decides later whether the focus may go back. The constructor records session, route name, top
 * route and, on the editor route only, pane and chapter. restore() asks refusal() to compare them
 * with the present and sets the focus only when it names no reason. release() drops the focus but
 * keeps the snapshot, so it can come between the two.
 */
#include "pages/pet/floating/pet_editor_focus.h"

#include "core/locator.h"
#include "core/router.h"
#include "data/local/account_session_source.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/pet/floating/pet_window_state.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// A field the author types into (or a widget inside one).
bool isEditableText(const QWidget *widget)
{
    // Climbs from the widget towards its window, since the focus may sit on an inner child. The
    // nearest text widget decides: a read-only line edit gives false even inside a spin box.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *line = qobject_cast<const QLineEdit *>(w)) return !line->isReadOnly();
        if (auto *text = qobject_cast<const QTextEdit *>(w)) return !text->isReadOnly();
        if (auto *plain = qobject_cast<const QPlainTextEdit *>(w)) return !plain->isReadOnly();
        if (qobject_cast<const QAbstractSpinBox *>(w)) return true;
        if (w->testAttribute(Qt::WA_InputMethodEnabled)) return true;
        // The window itself is still tested above; its parents are not, so a field behind a dialog
        // does not count.
        if (w->isWindow()) break;
    }
    return false;
}

} // namespace

PetEditorFocus::PetEditorFocus()
{
    m_focus = QApplication::focusWidget();
    m_session = AccountSessionSource::current().sessionGeneration();
    m_routeName = currentRouteName();
    m_route = petRouteObserver().route();
    if (m_routeName == QLatin1String(kEditorRoute) && core::Get::isRegistered<EditorBodyTabManagerLogic>()) {
        m_paneId = core::Get::find<EditorBodyTabManagerLogic>()->activePaneId();
        if (core::Get::isRegistered<EditorBodyTabLogic>(*m_paneId))
            m_chapterId = core::Get::find<EditorBodyTabLogic>(*m_paneId)->currentChapterId();
    }
}

QString PetEditorFocus::currentRouteName()
{
    const core::Router *router = petRouteObserver().router();
    return router ? router->currentRoute() : QString();
}

void PetEditorFocus::release()
{
    if (m_focus && m_focus->hasFocus()) m_focus->clearFocus();
}

std::optional<QString> PetEditorFocus::refusal() const
{
    if (!PetWindowState::instance().foreground()) return QStringLiteral("background");
    if (AccountSessionSource::current().sessionGeneration() != m_session) return QStringLiteral("session");
    if (currentRouteName() != m_routeName) return QStringLiteral("route name");
    const std::optional<PetRoute> top = petRouteObserver().route();
    const core::Router *router = petRouteObserver().router();
    // A route missing at capture or now refuses, so two absent routes do not pass as equal.
    if (!m_route || !top || !(*top == *m_route) || !router || router->currentPage() != m_route->page)
        return QStringLiteral("route");
    // The QPointer is null once the widget has been destroyed.
    if (!m_focus || m_focus->focusPolicy() == Qt::NoFocus || !m_focus->isEnabled() || !m_focus->isVisible())
        return QStringLiteral("focus widget");
    if (EditorDialogBlocker::blockingReason()) return QStringLiteral("dialog");
    if (m_routeName == QLatin1String(kEditorRoute)) {
        if (!m_paneId || !core::Get::isRegistered<EditorBodyTabManagerLogic>()) return QStringLiteral("pane");
        if (core::Get::find<EditorBodyTabManagerLogic>()->activePaneId() != *m_paneId) return QStringLiteral("pane");
        if (!core::Get::isRegistered<EditorBodyTabLogic>(*m_paneId)) return QStringLiteral("pane");
        const QString chapter = core::Get::find<EditorBodyTabLogic>(*m_paneId)->currentChapterId();
        // No captured chapter compares as an empty id, so it matches only a pane whose chapter id
        // is empty now.
        const QString captured = m_chapterId.value_or(QString());
        if (chapter != captured) return QStringLiteral("chapter");
    }
    // A button or similar widget may lose the focus to the restored one; another editable field
    // keeps it.
    QWidget *now = QApplication::focusWidget();
    if (now && now != m_focus && isEditableText(now)) return QStringLiteral("another field");
    return std::nullopt;
}

bool PetEditorFocus::restore()
{
    if (refusal()) return false;
    // No refusal also means that m_focus is not null here.
    m_focus->setFocus(Qt::OtherFocusReason);
    return true;
}
