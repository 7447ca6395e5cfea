/*
 * Turns editor notifications into character marks. A notification reaches editingChanged, which
 * compares a snapshot of the pane's state with the last one and starts the debounce timer; the
 * timer runs refresh, which waits in ensureIndex for the book's characters and then has apply
 * match the text and hand over the annotations. runLoad does the loading apart from its waiters,
 * so several refreshes can share one load. m_applyGeneration marks the newest request to apply and
 * m_loadGeneration the newest load; whoever resumes with an older number drops its work.
 * characterAt takes a shortcut and applies at once, without timer or wait.
 */
#include "pages/book/logics/character_highlight_controller.h"

#include "pages/book/utils/rich_text_editing_controller.h"
#include "utils/log_util.h"

namespace {

// An id absent from the repair's map stays as it is.
void characterHighlightRemap(const EditorIdMap &replacements, QString &id)
{
    // One lookup only, the result is not mapped again: with A to B and B to C in the map, an id A
    // becomes B. Empty ids mean no reference and stay empty.
    if (replacements.isEmpty() || id.isEmpty()) return;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
        if (it.key() == id) {
            id = it.value();
            return;
        }
    }
}

} // namespace

std::shared_ptr<CharacterHighlightController> CharacterHighlightController::create(Params params)
{
    // start() calls weak_from_this(), which yields an empty pointer until a shared_ptr owns the
    // object. That is why subscribing is not done in the constructor and why the constructor is
    // private.
    std::shared_ptr<CharacterHighlightController> controller(new CharacterHighlightController(std::move(params)));
    controller->start();
    return controller;
}

CharacterHighlightController::CharacterHighlightController(Params params) : m_params(std::move(params)) {}

CharacterHighlightController::~CharacterHighlightController() = default;

void CharacterHighlightController::start()
{
    std::weak_ptr<CharacterHighlightController> weak = weak_from_this();
    // The listener holds a weak pointer, so the subscription does not keep the highlighter alive;
    // a notification after its end does nothing.
    m_subscription = m_params.controller->listeners().listen([weak] {
        if (auto self = weak.lock()) self->editingChanged();
    });
}

// Spaces around the text and one leading "#" or "0x" are dropped, the rest is read as hexadecimal:
// " #E85D75 " gives 0xFFE85D75, "#80FF0000" keeps alpha 0x80. Nothing left, a non-hexadecimal
// character or more than eight digits gives kFallbackColor.
QColor CharacterHighlightController::parseHighlightColor(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits.remove(0, 2);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 8) return QColor::fromRgba(kFallbackColor);
    // Up to six digits carry no alpha: "#FFF" is an opaque colour, never a transparent one.
    if (digits.size() <= 6) return QColor::fromRgba(0xFF000000u | QRgb(value));
    if (digits.size() == 7) return QColor::fromRgba(QRgb(value)); // "0xff" + 7 digits keeps the low 32 bits
    return QColor::fromRgba(QRgb(value));
}

EditorTextStyle CharacterHighlightController::styleFor(const BookCharacterEntity &character, int mode)
{
    const QColor color = parseHighlightColor(character.highlightColor);
    EditorTextStyle style;
    if (mode == 2) {
        QColor light = color;
        // Replaces the alpha the colour text carried: "#80FF0000" is drawn at 0.2 as well, not at
        // half strength.
        light.setAlphaF(0.2f);
        style.backgroundColor = light;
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

// Both ends must be set and differ: a range 3 to 5 is a composition, 3 to 3 or a negative end is
// none.
bool CharacterHighlightController::composing() const
{
    const TextEditingValue &value = m_params.controller->value();
    return value.composingStart >= 0 && value.composingEnd >= 0 && value.composingStart != value.composingEnd;
}

CharacterHighlightController::EditingState
CharacterHighlightController::currentState(const std::optional<EditorHighlightScope> &scope) const
{
    return {composing(), m_params.mode(), scope, m_params.controller->textRevision()};
}

void CharacterHighlightController::editingChanged()
{
    if (m_disposed) return;
    const std::optional<EditorHighlightScope> scope = m_params.scope();
    const EditingState state = currentState(scope);
    // Notifications that change neither composing, mode, scope nor text revision end here, so they
    // do not restart the debounce.
    if (m_lastEditing == state) return;
    const std::optional<EditingState> previous = m_lastEditing;
    // Stored before the clearing below: should clearing raise a notification, the nested call
    // finds an equal state and returns.
    m_lastEditing = state;
    // Also stops a refresh that is still waiting for its characters; it was asked for an older
    // state.
    ++m_applyGeneration;
    m_timer.cancel();
    if (!scope) {
        invalidateIndex();
        clearAnnotations();
        return;
    }
    if (m_cacheKey != keyOf(*scope)) invalidateIndex();
    if (state.mode == 0) {
        clearAnnotations();
    } else if (!previous || previous->scope != scope || m_params.controller->text().isEmpty()) {
        // Another chapter, book or session: the old marks must not linger over new text.
        clearAnnotations();
    }
    // No timer during a composition. Its end changes the composing flag, so that notification
    // passes the comparison above and starts the timer.
    if (state.mode != 0 && !state.composing) {
        std::weak_ptr<CharacterHighlightController> weak = weak_from_this();
        m_timer = core::Scheduler::instance().after(kDebounceMs, [weak] {
            if (auto self = weak.lock()) core::spawnDetached(self->refresh(false), QStringLiteral("人物高亮"));
        });
    }
}

QCoro::Task<> CharacterHighlightController::refresh(bool reload)
{
    if (m_disposed) co_return;
    // Keeps the object alive across the wait below, even when the owner lets go of it meanwhile.
    auto self = shared_from_this();
    const quint64 generation = ++m_applyGeneration;
    m_timer.cancel();
    const std::optional<EditorHighlightScope> scope = m_params.scope();
    // Recorded here too, so a later notification about this same state does not schedule a second
    // refresh.
    m_lastEditing = currentState(scope);
    // Invalidating leaves the drawn marks alone: on a reload the old ones stay until apply
    // replaces them.
    if (reload || !scope || m_cacheKey != keyOf(*scope)) invalidateIndex();
    if (!scope || m_params.mode() == 0) {
        clearAnnotations();
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> ensuring = ensureIndex(*scope);
        co_await ensuring;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed load is logged and not passed to the caller. m_index stays empty while nothing is
    // in flight, so the next refresh loads again.
    if (failure) {
        if (!m_disposed && m_applyGeneration == generation)
            LogUtil::e(QStringLiteral("人物高亮加载失败: ") + core::describeException(failure), {}, false);
        co_return;
    }
    // Everything may have changed during the wait: only the newest request applies, and only to
    // the scope it was started for.
    if (m_disposed || m_applyGeneration != generation) co_return;
    if (m_params.scope() != scope || composing()) co_return;
    apply(*scope);
}

// Returns at once when the index fits the scope, joins a running load for the same key, and
// otherwise starts one. A load's error is thrown in each of its waiters.
QCoro::Task<> CharacterHighlightController::ensureIndex(EditorHighlightScope scope)
{
    const CacheKey key = keyOf(scope);
    if (m_index && m_cacheKey == key) co_return;
    if (m_loadInFlight && m_cacheKey == key) {
        // A copy, because invalidateIndex or the end of the load can empty the member while this
        // coroutine is suspended.
        const core::Completer<void> shared = *m_loadInFlight;
        co_await shared;
        co_return;
    }
    const quint64 generation = ++m_loadGeneration;
    m_cacheKey = key;
    core::Completer<void> done;
    // Set before the load starts: a load that finishes without suspending clears the member, and
    // setting it afterwards would leave a finished entry for later callers to join.
    m_loadInFlight = done;
    core::spawnDetached(runLoad(scope, generation, done), QStringLiteral("人物高亮加载"));
    co_await done;
}

QCoro::Task<> CharacterHighlightController::runLoad(EditorHighlightScope scope, quint64 generation,
                                                    core::Completer<void> done)
{
    auto self = shared_from_this();
    try {
        QCoro::Task<QList<BookCharacterEntity>> loading = m_params.loader(scope.bookId);
        QList<BookCharacterEntity> characters = co_await loading;
        const std::optional<EditorHighlightScope> now = m_params.scope();
        // An overtaken load must not store its characters: the generation catches invalidation and
        // newer loads, the scope catches a pane that has moved to another book or session without
        // a notification so far.
        if (!m_disposed && m_loadGeneration == generation && now && keyOf(*now) == keyOf(scope)) {
            m_characters = std::move(characters);
            rebuildIndex();
        }
        // Only the current load may clear the member, otherwise an old one would remove its
        // successor's entry. It is cleared before the waiters wake, so none of them can join a
        // finished load.
        if (m_loadGeneration == generation) m_loadInFlight.reset();
        // Completed even when the result was dropped, or the waiters would hang; refresh checks
        // for itself whether it is still wanted.
        done.complete();
    } catch (...) {
        if (m_loadGeneration == generation) m_loadInFlight.reset();
        done.fail(std::current_exception());
    }
}

// m_characterById holds positions in m_characters, so it has to be rebuilt whenever that list
// changes. With a duplicate id the later entry wins.
void CharacterHighlightController::rebuildIndex()
{
    m_characterById.clear();
    CharacterNameList names;
    names.reserve(m_characters.size());
    for (qsizetype i = 0; i < m_characters.size(); ++i) {
        m_characterById.insert(m_characters[i].id, i);
        names.append({m_characters[i].id, m_characters[i].enabledMentionNames()});
    }
    m_index.emplace(names);
    // The same text can match differently under a new index; without this, apply would take its
    // early return.
    m_lastApplied.reset();
}

void CharacterHighlightController::apply(const EditorHighlightScope &scope)
{
    const int mode = m_params.mode();
    if (mode == 0 || !m_index || m_cacheKey != keyOf(scope)) {
        clearAnnotations();
        return;
    }
    const EditingState applied{false, mode, scope, m_params.controller->textRevision()};
    // m_matches and the annotations already belong to this text revision, mode and scope, so
    // matching again would give nothing new.
    if (m_lastApplied == applied) return;
    const QString &text = m_params.controller->text();
    m_matches = m_index->match(text);
    m_lastApplied = applied;

    QHash<QString, EditorTextStyle> styles; // one style per character per apply
    QList<RichTextAnnotation> annotations;
    annotations.reserve(m_matches.size());
    for (const CharacterHighlightMatch &match : m_matches) {
        const qsizetype at = m_characterById.value(match.characterId, -1);
        if (at < 0) continue;
        auto style = styles.constFind(match.characterId);
        if (style == styles.constEnd()) style = styles.insert(match.characterId, m_params.style(m_characters[at], mode));
        annotations.append({AnnotationType::character, TextRange{match.start, match.end}, *style, -1, match.characterId});
    }
    m_params.controller->changeCharacterAnnotations(annotations, !m_index->isEmpty() && !text.isEmpty());
}

// Forgetting m_lastApplied matters: otherwise the next apply for an unchanged text would return
// early and leave the text unmarked.
void CharacterHighlightController::clearAnnotations()
{
    m_matches.clear();
    m_lastApplied.reset();
    m_params.controller->changeCharacterAnnotations({}, false);
}

// Raising the generation makes a running load discard its result. Marks and m_matches are not
// touched; callers that want them gone also call clearAnnotations.
void CharacterHighlightController::invalidateIndex()
{
    ++m_loadGeneration;
    m_loadInFlight.reset();
    m_cacheKey.reset();
    m_index.reset();
    m_lastApplied.reset();
    m_characters.clear();
    m_characterById.clear();
}

void CharacterHighlightController::reset()
{
    if (m_disposed) return;
    ++m_applyGeneration;
    m_timer.cancel();
    // With no last state, the next notification is handled even if nothing has changed, so the
    // highlighter can be used again after a reset.
    m_lastEditing.reset();
    invalidateIndex();
    clearAnnotations();
}

// Final, unlike reset. It leaves the text controller's annotations as they are, since the pane is
// about to release that controller.
void CharacterHighlightController::dispose()
{
    m_disposed = true;
    ++m_applyGeneration;
    m_timer.cancel();
    m_subscription.cancel();
    invalidateIndex();
    m_lastEditing.reset();
    m_lastApplied.reset();
    m_matches.clear();
}

void CharacterHighlightController::replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters,
                                                     const EditorIdMap &characters, const EditorIdMap &groups)
{
    if (m_disposed) return;
    // A load still running would deliver the old ids, so its result is discarded; the refresh at
    // the end starts a new one if there is no index.
    ++m_loadGeneration;
    m_loadInFlight.reset();
    QList<BookCharacterEntity> remapped;
    remapped.reserve(m_characters.size());
    for (const BookCharacterEntity &original : std::as_const(m_characters)) {
        BookCharacterEntity c = original;
        characterHighlightRemap(characters, c.id);
        characterHighlightRemap(books, c.bookId);
        characterHighlightRemap(groups, c.groupId);
        characterHighlightRemap(chapters, c.outlineChapterId);
        remapped.append(std::move(c));
    }
    m_characters = std::move(remapped);
    // The key follows the book's new id. Otherwise refresh would take the remapped characters for
    // those of another book and load them again.
    if (m_cacheKey) characterHighlightRemap(books, m_cacheKey->bookId);
    if (m_index) rebuildIndex();
    core::spawnDetached(refresh(false), QStringLiteral("人物高亮"));
}

std::optional<BookCharacterEntity> CharacterHighlightController::characterAt(int offset)
{
    if (m_disposed || composing()) return std::nullopt;
    const std::optional<EditorHighlightScope> scope = m_params.scope();
    if (!scope || m_cacheKey != keyOf(*scope) || !m_index) return std::nullopt;
    // Applying now brings m_matches in line with the present text, so the click is not judged by
    // marks from before the last edit. The pending timer and any waiting refresh have become
    // needless.
    m_timer.cancel();
    ++m_applyGeneration;
    apply(*scope);
    qsizetype low = 0;
    qsizetype high = m_matches.size() - 1;
    // The search needs matches sorted by start and not overlapping. With matches 2 to 5 and 9 to
    // 12, offset 4 hits the first; offset 5 is past its end and before 9, so nothing is found. In
    // mode 0 apply has emptied the list and the loop does not run.
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const CharacterHighlightMatch &match = m_matches[middle];
        if (offset < match.start) {
            high = middle - 1;
        } else if (offset < match.end) {
            const qsizetype at = m_characterById.value(match.characterId, -1);
            if (at < 0) return std::nullopt;
            return m_characters[at];
        } else {
            low = middle + 1;
        }
    }
    return std::nullopt;
}
