/*
 * Connects the correction session with the editor pane in use and the right sidebar. Opening the
 * panel or starting a check hands the chapter ids and the current body text to the session; its
 * notifications come back through sessionChanged(), which redraws the marks in the text and tells
 * this object's own listeners. Suggestions are addressed by their position in the session's edits,
 * so m_currentIndex is reset whenever that list may shift. After onClose() the session listener is
 * gone and m_closed makes the panel entry points return early.
 */
#include "pages/book/correction/text_smart_correction_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/correction/correction_session.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/sync/sync_feedback_actions.h"

namespace {

// Gives null for a logic that is not registered, so each caller has to cope with a missing sidebar
// or tab manager.
template<typename T>
std::shared_ptr<T> neighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

} // namespace

// Without a session given, the shared instance is used.
TextSmartCorrectionLogic::TextSmartCorrectionLogic(std::shared_ptr<CorrectionSession> session)
    : m_session(session ? std::move(session) : CorrectionSession::instancePtr())
{
}

TextSmartCorrectionLogic::~TextSmartCorrectionLogic()
{
    // Only needed when onClose() did not run; that one sets the id to 0, so the listener is not
    // removed twice.
    if (m_sessionListener) m_session->removeListener(m_sessionListener);
}

// Registration waits until here because weak_from_this() is still empty in the constructor, before
// a shared_ptr owns the object. The weak pointer keeps the session from holding this logic alive.
void TextSmartCorrectionLogic::onInit()
{
    std::weak_ptr<TextSmartCorrectionLogic> weak = weak_from_this();
    m_sessionListener = m_session->addListener([weak] {
        if (auto self = weak.lock()) self->sessionChanged();
    });
}

void TextSmartCorrectionLogic::onClose()
{
    if (m_closed) return;
    // Removed before hide(), so a notification from hide() no longer reaches this object.
    if (m_sessionListener) m_session->removeListener(std::exchange(m_sessionListener, 0));
    m_session->hide();
    m_panelOpen = false;
    m_closed = true;
}

// Looked up on each call and not stored, because the active tab can change between calls.
std::shared_ptr<EditorBodyTabLogic> TextSmartCorrectionLogic::editor() const
{
    auto manager = neighbour<EditorBodyTabManagerLogic>();
    if (!manager || manager->isClosed()) return nullptr;
    return manager->getActiveTabLogic();
}

// The order of the checks matters: an open panel is closed before the panes are counted, so it can
// still be closed after the editor has been split. With two or more panes only a toast appears.
void TextSmartCorrectionLogic::switchTextSmartCorrectionPanel()
{
    if (m_closed) return;
    if (!Account::instance().isLogin()) {
        CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                          .content = QStringLiteral("此功能需要登录后才能使用"),
                          .cancelText = QStringLiteral("取消"),
                          .confirmText = QStringLiteral("立即登录"),
                          .onConfirm = [] { SyncFeedbackActions::openLoginDialog(QString::fromLatin1(kLoginTag)); },
                          .clickMaskDismiss = false}
            .show();
        return;
    }
    if (m_panelOpen) {
        closeTextSmartCorrectionPanel();
        return;
    }
    auto manager = neighbour<EditorBodyTabManagerLogic>();
    if (manager && manager->panes().size() > 1) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("多分栏编辑不能使用智能纠错")),
                            QStringLiteral("TextSmartCorrectionLogic.switch"));
        return;
    }
    openTextSmartCorrectionPanel();
}

void TextSmartCorrectionLogic::openTextSmartCorrectionPanel()
{
    auto pane = editor();
    // Repeats the login check because this method can also be called without going through the
    // switch.
    if (m_closed || !pane || !pane->searchChapter() || !Account::instance().isLogin()) return;
    // togglePanel() flips the state, so it is called only when the panel is not showing yet;
    // otherwise it would hide it.
    if (auto sidebar = neighbour<RightSidebarLogic>(); sidebar && !sidebar->isSmartCorrectionOpen())
        sidebar->togglePanel(FeaturePanelType::smartCorrection);
    // Set before attaching, so a notification raised while attach() runs already draws its marks.
    m_panelOpen = true;
    const ChapterEntity chapter = *pane->searchChapter();
    QCoro::Task<> attaching = m_session->attach(chapter.bookId.value(), chapter.id.value(), pane->bodyController().text());
    core::spawnDetached(std::move(attaching), QStringLiteral("TextSmartCorrectionLogic.open"));
    update();
}

void TextSmartCorrectionLogic::closeTextSmartCorrectionPanel()
{
    ++m_panelCloses;
    m_session->hide();
    // Must come before applyAnnotations(), which sends an empty list when the panel is closed and
    // so removes the marks from the text.
    m_panelOpen = false;
    m_currentIndex = -1;
    applyAnnotations();
    if (auto sidebar = neighbour<RightSidebarLogic>(); sidebar && sidebar->isSmartCorrectionOpen())
        sidebar->togglePanel(FeaturePanelType::smartCorrection);
    if (!m_closed) update();
}

void TextSmartCorrectionLogic::sessionChanged()
{
    if (m_closed) return;
    applyAnnotations();
    update();
}

void TextSmartCorrectionLogic::update()
{
    m_changes.notify();
}

// Rebuilds the complete list each time. Marks are made only with the panel open, a valid result
// and a pending check for the very chapter in the active pane, so one chapter's offsets are never
// drawn on another's text.
void TextSmartCorrectionLogic::applyAnnotations()
{
    auto pane = editor();
    if (!pane || pane->isClosed()) return;
    QList<RichTextAnnotation> list;
    const CorrectionPendingEntity *pending = m_session->pending();
    if (m_panelOpen && m_session->resultValid() && pending && pane->searchChapter()
        && pane->searchChapter()->id.value() == pending->chapterId) {
        EditorTextStyle style;
        QColor mark = QColor::fromRgba(kMarkArgb);
        mark.setAlphaF(float(kMarkOpacity));
        style.backgroundColor = mark;
        style.decoration = EditorTextStyle::Decoration::underline;
        style.decorationStyle = EditorTextStyle::DecorationStyle::wavy;
        style.decorationColor = QColor::fromRgba(kUnderlineArgb);
        style.decorationThickness = 1.0;
        const QList<CorrectionEditEntity> &edits = m_session->edits();
        list.reserve(edits.size());
        for (int i = 0; i < edits.size(); ++i) {
            RichTextAnnotation annotation;
            annotation.type = AnnotationType::correction;
            annotation.range = {int(edits[i].start), int(edits[i].end)};
            annotation.style = style;
            // The position in edits(), the same numbering as m_currentIndex, which tells the
            // editor the current mark.
            annotation.index = i;
            list.append(annotation);
        }
    }
    // Called with an empty list too, since that is how old marks are cleared.
    pane->bodyController().changeCorrectionAnnotations(m_currentIndex, list, m_panelOpen);
}

QList<CorrectionEditEntity> TextSmartCorrectionLogic::correctedFragmentList() const
{
    return m_session->resultValid() ? m_session->edits() : QList<CorrectionEditEntity>{};
}

void TextSmartCorrectionLogic::scroll(const CorrectionEditEntity &edit)
{
    if (!m_session->resultValid()) return;
    // Finds the edit by equality in the present list; one that has been applied or dropped since
    // gives -1 and is ignored.
    const int index = int(m_session->edits().indexOf(edit));
    if (index < 0) return;
    m_currentIndex = index;
    applyAnnotations();
    if (auto pane = editor()) {
        const TextRange range{int(edit.start), int(edit.end)};
        // The second argument is false for an edit that covers no text: start 5 and end 5 make a
        // collapsed range.
        pane->scrollToTextRange(range, !range.isCollapsed());
    }
    update();
}

// Only starts the check. Progress and result arrive later through sessionChanged(), so nothing is
// redrawn here.
void TextSmartCorrectionLogic::onClickCheckBtn()
{
    auto pane = editor();
    if (m_closed || !pane || !pane->searchChapter()) return;
    const ChapterEntity chapter = *pane->searchChapter();
    QCoro::Task<> starting = m_session->start(chapter.bookId.value(), chapter.id.value(), pane->bodyController().text());
    core::spawnDetached(std::move(starting), QStringLiteral("TextSmartCorrectionLogic.check"));
}

// Hands the session a write callback instead of changing the text itself. The chapter id and body
// are captured up front and passed along with the new text, so the pane can tell which text the
// correction was made for.
void TextSmartCorrectionLogic::apply(const std::optional<CorrectionEditEntity> &edit)
{
    auto pane = editor();
    if (!pane || !pane->searchChapter()) return;
    const QString chapterId = pane->searchChapter()->id.value();
    const QString body = pane->bodyController().text();
    // Applying can change the list of edits, so the old index might point at a different
    // suggestion.
    m_currentIndex = -1;
    std::weak_ptr<EditorBodyTabLogic> weakPane = pane;
    const auto write = [weakPane, chapterId, body](const QString &newText) {
        auto target = weakPane.lock();
        // Throwing tells the session that nothing was written, and it ends in the catch below,
        // which shows the toast.
        if (!target) throw std::runtime_error("纠错所属正文已变化");
        target->applyCorrectionText(chapterId, body, newText);
    };
    try {
        m_session->apply(chapterId, write, edit, body);
    } catch (...) {
        // The suggestions left over no longer fit: nothing was written.
        LogUtil::w(QStringLiteral("纠错建议未采纳：") + core::describeException(std::current_exception()));
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("采纳未完成，请核对正文后重新检查")),
                            QStringLiteral("TextSmartCorrectionLogic.apply"));
    }
    if (!m_closed) {
        applyAnnotations();
        update();
    }
}

// Does not redraw by itself; the marks follow when the session notifies its listeners.
void TextSmartCorrectionLogic::ignore(const CorrectionEditEntity &edit)
{
    m_currentIndex = -1;
    m_session->ignore(edit);
}

QCoro::Task<> TextSmartCorrectionLogic::refreshCorrection()
{
    // Keeps this object alive over the awaits, even if its last outside owner lets go in the
    // meantime.
    auto self = shared_from_this();
    // One refresh at a time: m_refreshingAll covers this method, the two session flags cover loads
    // started elsewhere.
    if (m_closed || m_refreshingAll || m_session->loadingCatalog() || m_session->loadingBalance()) co_return;
    m_refreshingAll = true;
    update();
    // All three run together; each is awaited to its end, the first failure raised after.
    std::exception_ptr failure;
    // QCoro tasks start running when they are created, so making them all before the first await
    // is what lets them overlap.
    QCoro::Task<> catalog = m_session->refreshCatalog();
    QCoro::Task<> balance = m_session->refreshBalance();
    std::optional<QCoro::Task<>> task;
    if (m_session->pending()) task.emplace(m_session->refresh());
    // Each await has its own try, so one failure does not skip the others. If balance and task
    // both fail, the balance error is kept because it is awaited first.
    try {
        co_await std::move(catalog);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(balance);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (task) {
        try {
            co_await std::move(*task);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Reset before rethrowing, or a failed refresh would block all later ones.
    self->m_refreshingAll = false;
    if (!self->m_closed) self->update();
    if (failure) std::rethrow_exception(failure);
}

void TextSmartCorrectionLogic::adjustCorrectedFragmentPositions(const QString &oldText, const QString &newText,
                                                                const std::optional<QString> &chapterId)
{
    // Both a missing id and a null string mean there is no chapter to match, and the change is not
    // passed on.
    if (!chapterId || chapterId->isNull()) return;
    m_session->textChanged(*chapterId, oldText, newText);
}
