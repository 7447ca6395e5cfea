/*
 * Ties one pane's text to undo, word count, input statistics and highlighting. Typed edits come in
 * through formatContentInput, which returns the formatted value to the field, while undo, redo and
 * setContentWithUndo write to m_body themselves; the word count follows from m_body's text
 * notifications. The highlighters are built on first use and read mode, scope and style back from
 * the pane through callbacks, so they see its present state. onClose ends this for good:
 * afterwards editing commands do nothing and the highlight scope is empty.
 */
#include "pages/book/logics/editor_body_tab_logic.h"

#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/writer_session.h"
#include "pages/book/utils/editor_text_diff.h"
#include "utils/string_util.h"

namespace {

// A login without a user id counts as 0 too, the same as no login.
qint64 paneDatabaseOwnerNow()
{
    const AccountSessionSource &session = AccountSessionSource::current();
    return session.isLogin() ? session.userId().value_or(0) : 0;
}

QColor highlightColorAt(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The owner is read once here and never updated; ownsCurrentDatabase compares it with the account
// current at the time of the call.
EditorBodyTabLogic::EditorBodyTabLogic(QString paneId, EditorPaneServices services)
    : m_paneId(std::move(paneId)), m_services(std::move(services)), m_owner(paneDatabaseOwnerNow())
{
    // A weak pointer cannot be had in a constructor, hence the plain this. onClose cancels the
    // subscription, and as a member declared after m_body it is destroyed before the controller it
    // listens to.
    m_bodyTextSubscription = m_body.textChanges().listen([this] { onBodyTextChanged(); });
}

// Covers a pane destroyed without onClose. The highlighters hold a pointer to m_body and may have
// other owners, so they are stopped here, while the members still exist.
EditorBodyTabLogic::~EditorBodyTabLogic()
{
    if (m_characterHighlights) m_characterHighlights->dispose();
    if (m_foreshadowHighlights) m_foreshadowHighlights->dispose();
}

void EditorBodyTabLogic::onClose()
{
    if (m_closed) return;
    // Set first, so that anything called back during the steps below already finds the pane
    // closed; a second call returns above.
    m_closed = true;
    // The highlighters go before m_body is disposed, because they work on it through a pointer.
    if (m_characterHighlights) m_characterHighlights->dispose();
    if (m_foreshadowHighlights) m_foreshadowHighlights->dispose();
    m_bodyTextSubscription.cancel();
    m_undoHistory.clear();
    m_inputFormatter.reset();
    m_title.dispose();
    m_body.dispose();
}

bool EditorBodyTabLogic::ownsCurrentDatabase() const
{
    return paneDatabaseOwnerNow() == m_owner;
}

void EditorBodyTabLogic::onBodyTextChanged()
{
    // Only the replaced range is counted again: the old and new texts share the rest.
    const auto &change = m_body.lastTextChange();
    // Without a recorded change there is nothing to count and the total stays.
    if (!change) return;
    const QString &newText = change->newText;
    // With no old text there is no difference to work from, so the whole text is counted.
    if (!change->oldText) {
        m_bodyWordCount = StringUtil::getTextContentCount(newText);
        return;
    }
    const QString &oldText = *change->oldText;
    // Example: characters 10 to 12 are replaced and the new piece reaches from 10 to 15. If the
    // old piece counts 2 and the new one 5, a total of 100 becomes 103.
    m_bodyWordCount += StringUtil::getTextContentCountInRange(newText, change->start, change->newEnd)
                       - StringUtil::getTextContentCountInRange(oldText, change->start, change->oldEnd);
}

void EditorBodyTabLogic::recordInput(const QString &fragment, bool petEligible)
{
    if (m_services.inputRecorder) m_services.inputRecorder->recordInput(fragment, petEligible);
}

// ---- editing ----------------------------------------------------------------------------

TextEditingValue EditorBodyTabLogic::formatContentInput(const TextEditingValue &oldValue,
                                                        const TextEditingValue &newValue)
{
    // Options are handed over on each edit, so changed settings take effect with the next input
    // without any notification.
    m_inputFormatter.updateOptions(m_settings.emptyRowCount(), m_settings.isCompletePunctuation,
                                   m_settings.isFormatIntent);
    TextEditingValue formatted = m_inputFormatter.formatEditUpdate(oldValue, newValue);

    if (const auto &edit = m_inputFormatter.lastEdit()) {
        // Input made while an external origin is open, such as a paste, is still recorded but not
        // as pet eligible.
        recordInput(edit->insertedText, m_writingOrigin.externalDepth() == 0);
    } else if (!EditorTextDiff::sameText(oldValue.text, newValue.text)) {
        // An edit inside a running composition: writing activity without words.
        recordInput(QString(), true);
    }
    // The step starts from the formatter's own base, which need not be oldValue; when it names
    // none, this edit adds no undo step.
    if (const auto &base = m_inputFormatter.undoBase()) m_undoHistory.record(*base, formatted);
    // Comes after the history is updated, so a top bar that asks isCanUndo gets the answer for
    // this edit.
    if (m_services.refreshTopBar) m_services.refreshTopBar();
    return formatted;
}

// Equal text ends the call before setValue, so a value that differs only in its selection is not
// applied either. The change bypasses the formatter and is not recorded as input.
void EditorBodyTabLogic::setContentWithUndo(const TextEditingValue &value)
{
    if (m_closed || EditorTextDiff::sameText(m_body.text(), value.text)) return;
    // Must precede setValue: m_body.value() is still the state to return to.
    m_undoHistory.record(m_body.value(), value);
    m_body.setValue(value);
}

// A pane without a chapter offers no undo, even if the history still holds steps.
bool EditorBodyTabLogic::isCanUndo() const
{
    return !m_closed && m_searchChapter.has_value() && m_undoHistory.canUndo();
}

bool EditorBodyTabLogic::isCanCancelUndo() const
{
    return !m_closed && m_searchChapter.has_value() && m_undoHistory.canRedo();
}

void EditorBodyTabLogic::undo()
{
    if (!isCanUndo()) return;
    if (m_services.inputRecorder) m_services.inputRecorder->recordDocumentActivity();
    // The formatter's memory of the last edit describes text that is about to be replaced; the
    // next input must not build on it.
    m_inputFormatter.reset();
    // The history receives the present value along with the request. When it returns none, the
    // body stays as it is.
    if (auto value = m_undoHistory.undo(m_body.value())) m_body.setValue(*value);
}

// Mirror of undo, with the same formatter reset and the same activity record.
void EditorBodyTabLogic::redo()
{
    if (!isCanCancelUndo()) return;
    if (m_services.inputRecorder) m_services.inputRecorder->recordDocumentActivity();
    m_inputFormatter.reset();
    if (auto value = m_undoHistory.redo(m_body.value())) m_body.setValue(*value);
}

// ---- highlights -------------------------------------------------------------------------

std::optional<EditorHighlightScope> EditorBodyTabLogic::highlightScope() const
{
    // Highlighters ask again after their waits, so a pane that was closed or whose account changed
    // meanwhile gets no marks. The session generation makes scopes from two sessions differ even
    // for the same chapter.
    if (m_closed || !ownsCurrentDatabase() || !m_searchChapter || m_searchChapter->type != 0) return std::nullopt;
    return EditorHighlightScope{AccountSessionSource::current().sessionGeneration(), m_searchChapter->bookId,
                                m_searchChapter->id};
}

// "#E85D75" becomes "0xffE85D75", read as 0xFFE85D75. "#80112233" becomes "0xff80112233", ten
// digits that need 64 bits; the mask cuts off the added ff and leaves 0x80112233. Without "#" or
// "0x" the text is read as decimal, so "255" is 0x000000FF with alpha 0. Text is not trimmed: a
// leading space before "#" gives the fallback colour.
QColor EditorBodyTabLogic::parseCharacterColor(const QString &text)
{
    QString number = text;
    const qsizetype hash = number.indexOf(QLatin1Char('#'));
    if (hash >= 0) number.replace(hash, 1, QStringLiteral("0xff"));
    bool ok = false;
    qulonglong value = 0;
    if (number.startsWith(QLatin1String("0x")) || number.startsWith(QLatin1String("0X"))) {
        value = number.mid(2).toULongLong(&ok, 16);
    } else {
        value = number.toULongLong(&ok, 10);
    }
    if (!ok || number.isEmpty()) return QColor::fromRgba(kUnreadableCharacterColor);
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

// Modes other than 2 and 3 land in the last branch, 0 included. CharacterHighlightController does
// not ask for a style in mode 0, so "off" is decided there and not here.
EditorTextStyle EditorBodyTabLogic::characterStyle(const BookCharacterEntity &character, int mode) const
{
    const QColor color = parseCharacterColor(character.highlightColor);
    EditorTextStyle style;
    if (mode == 2) {
        style.backgroundColor = highlightColorAt(color, 0.2);
    } else if (mode == 3) {
        style.decoration = EditorTextStyle::Decoration::underline;
        style.decorationColor = color;
        style.decorationThickness = 2.0;
    } else {
        style.color = color;
        style.fontWeight = 600;
    }
    return style;
}

EditorTextStyle EditorBodyTabLogic::foreshadowStyle() const
{
    EditorTextStyle style;
    // Background and underline share the brand colour and differ only in alpha. It is read from
    // the settings at each call, so a new theme colour shows the next time the marks are styled.
    style.backgroundColor = highlightColorAt(m_settings.chromeBrandTextColor, 0.1);
    style.decoration = EditorTextStyle::Decoration::underline;
    style.decorationStyle = EditorTextStyle::DecorationStyle::dotted;
    style.decorationColor = highlightColorAt(m_settings.chromeBrandTextColor, 0.78);
    style.decorationThickness = 1.2;
    return style;
}

// Created on first request and then kept. The result is null when the pane is closed before that
// or has no factory; if the factory itself returns null, the next call tries again.
EditorCharacterHighlighter *EditorBodyTabLogic::characterHighlights()
{
    if (m_characterHighlights || m_closed || !m_services.characterHighlighterFactory) return m_characterHighlights.get();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    EditorCharacterHighlighter::Params params;
    // Points at a member of this pane, which is why onClose and the destructor dispose the
    // highlighter before the body goes.
    params.controller = &m_body;
    params.loader = [](QString bookId) -> QCoro::Task<QList<BookCharacterEntity>> {
        TBBookCharacter mapper(WriterSession::capture());
        return mapper.findCharacterList(bookId, false, std::nullopt, false);
    };
    // The pane owns the highlighter, so a strong pointer in these callbacks would form a cycle and
    // neither would be freed. Once the pane is gone they answer mode 0, a plain style and no
    // scope.
    params.mode = [weak] {
        auto self = weak.lock();
        return self ? self->m_settings.characterHighlightModeIndex : 0;
    };
    params.style = [weak](const BookCharacterEntity &character, int mode) {
        auto self = weak.lock();
        return self ? self->characterStyle(character, mode) : EditorTextStyle{};
    };
    params.scope = [weak]() -> std::optional<EditorHighlightScope> {
        auto self = weak.lock();
        return self ? self->highlightScope() : std::nullopt;
    };
    m_characterHighlights = m_services.characterHighlighterFactory(std::move(params));
    return m_characterHighlights.get();
}

// Same lifetime rules as characterHighlights, but without a mode callback: the params carry no on
// and off switch for this layer.
EditorForeshadowHighlighter *EditorBodyTabLogic::foreshadowHighlights()
{
    if (m_foreshadowHighlights || m_closed || !m_services.foreshadowHighlighterFactory)
        return m_foreshadowHighlights.get();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    EditorForeshadowHighlighter::Params params;
    params.controller = &m_body;
    // Only foreshadows planted and waiting for their payoff (status 1) are marked.
    params.loader = [](QString bookId) -> QCoro::Task<QList<BookForeshadowEntity>> {
        TBBookForeshadow mapper(WriterSession::capture());
        return mapper.findForeshadowList(bookId, 1, false, std::nullopt, false);
    };
    params.scope = [weak]() -> std::optional<EditorHighlightScope> {
        auto self = weak.lock();
        return self ? self->highlightScope() : std::nullopt;
    };
    params.style = [weak](const BookForeshadowEntity &) {
        auto self = weak.lock();
        return self ? self->foreshadowStyle() : EditorTextStyle{};
    };
    m_foreshadowHighlights = m_services.foreshadowHighlighterFactory(std::move(params));
    return m_foreshadowHighlights.get();
}

// Static with both pointers passed by value, so the coroutine frame itself keeps pane and
// highlighter alive until the refresh has ended. Without a highlighter, or on a closed pane, it
// completes at once.
QCoro::Task<> EditorBodyTabLogic::refreshLayer(std::shared_ptr<EditorBodyTabLogic> self,
                                               std::shared_ptr<EditorLayerHighlighter> highlighter, bool reload)
{
    if (!highlighter || self->m_closed) co_return;
    auto task = highlighter->refresh(reload);
    co_await std::move(task);
}

// The first call builds the highlighter, so it has to come before m_characterHighlights is copied
// into the arguments. The pane must be owned by a shared_ptr, or shared_from_this throws.
QCoro::Task<> EditorBodyTabLogic::refreshCharacterHighlights(bool reloadCharacters)
{
    characterHighlights();
    return refreshLayer(shared_from_this(), m_characterHighlights, reloadCharacters);
}

QCoro::Task<> EditorBodyTabLogic::refreshForeshadowHighlights(bool reloadForeshadows)
{
    foreshadowHighlights();
    return refreshLayer(shared_from_this(), m_foreshadowHighlights, reloadForeshadows);
}

void EditorBodyTabLogic::detectAllSensitive()
{
    if (m_closed || !m_services.sensitiveDetectorLookup) return;
    // Looked up by pane id on every call and not kept, so a detector that appears or goes later is
    // respected.
    auto detector = m_services.sensitiveDetectorLookup(m_paneId);
    if (!detector) return;
    detector->detectSensitive(m_title);
    detector->detectSensitive(m_body);
}

void EditorBodyTabLogic::onSearchStatusChanged(bool enabled, const QList<RichTextAnnotation> &annotations, int index)
{
    m_body.changeSearchAnnotations(enabled, annotations, index);
}

// highlightScope takes its ids from m_searchChapter, which is not changed here. The chapter should
// carry its new ids before this call; otherwise the remapped key in CharacterHighlightController
// does not match the scope and the characters are loaded again.
void EditorBodyTabLogic::replaceReferenceIdentities(const EditorIdentityReplacements &result)
{
    if (m_services.replayRecorder) m_services.replayRecorder->replaceIdentities(result.replacementsFor("chapter"));
    if (m_characterHighlights) {
        m_characterHighlights->replaceIdentities(result.replacementsFor("book"), result.replacementsFor("chapter"),
                                                 result.replacementsFor("character"),
                                                 result.replacementsFor("characterGroup"));
    }
    if (m_foreshadowHighlights) {
        m_foreshadowHighlights->replaceIdentities(result.replacementsFor("book"), result.replacementsFor("chapter"),
                                                  result.replacementsFor("foreshadow"));
    }
    // No reload is asked for, as the ids were just rewritten in place.
    // CharacterHighlightController has already started a refresh of its own; this second one joins
    // a load still running, or finds the marks already applied and changes nothing.
    auto characters = refreshCharacterHighlights(false);
    core::spawnDetached(std::move(characters), QStringLiteral("EditorBodyTabLogic.replaceReferenceIdentities"));
    auto foreshadows = refreshForeshadowHighlights(false);
    core::spawnDetached(std::move(foreshadows), QStringLiteral("EditorBodyTabLogic.replaceReferenceIdentities"));
}
