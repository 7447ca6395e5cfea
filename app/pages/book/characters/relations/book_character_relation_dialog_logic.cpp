/*
 * Loads a book's characters and relations, narrows them to a focus and batch, and carries the
 * state of the pane beside the graph. User actions change the members, rebuild the projection
 * where focus or batch moved, and end in changed(), which tells the dialog to redraw. Database
 * work runs in coroutines that hold a shared pointer to the object and look at m_closed again
 * after waiting, since the dialog may have gone meanwhile. Records enter through load(), which
 * character changes, sync events, identity repairs, saves and deletes all lead to. The object must
 * be owned by a shared_ptr before start() or load() runs.
 */
#include "pages/book/characters/relations/book_character_relation_dialog_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/character/character_text_limit.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <QSet>

namespace {

// Gives the new id for a replaced one and the id itself when the map has no entry, so it can be
// run over every id, changed or not.
QString replaced(const SyncIdentityRepairResult::Replacements &map, const QString &id)
{
    return map.value(id, id);
}

} // namespace

BookCharacterRelationDialogLogic::BookCharacterRelationDialogLogic(QString bookId, QString focusCharacterId,
                                                                   QList<BookCharacterEntity> characters)
    : m_bookId(std::move(bookId)), m_focus(std::move(focusCharacterId)), m_characters(std::move(characters))
{
    // Projects the opener's records at once, so the graph has something to show before the first
    // load ends.
    refreshProjection();
}

BookCharacterRelationDialogLogic::~BookCharacterRelationDialogLogic()
{
    // Covers an object dropped without close(); after close() the owner is null and nothing is
    // unregistered twice.
    if (m_repairOwner) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
}

// Only subscribes; it does not load. It can't be part of the constructor, because weak_from_this()
// is empty until a shared_ptr owns the object.
void BookCharacterRelationDialogLogic::start()
{
    // The handlers hold a weak pointer, so a subscription does not keep the logic alive, and an
    // event that comes after its end finds nothing to lock.
    std::weak_ptr<BookCharacterRelationDialogLogic> weak = weak_from_this();
    m_characterChanges = eventBus.on<CharacterDataChangedEvent>([weak](const CharacterDataChangedEvent &event) {
        const auto self = weak.lock();
        if (!self || self->m_closed || event.bookId != self->m_bookId) return;
        core::spawnDetached(self->load(), QStringLiteral("BookCharacterRelationDialogLogic.reload"));
    });
    m_syncState = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        if (const auto self = weak.lock()) self->handleSyncStateUpdate(event);
    });
    // A bare QObject that serves as the key of the registration: the same pointer must be handed
    // in to unregister, as close() and the destructor do.
    m_repairOwner = std::make_unique<QObject>();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            if (const auto self = weak.lock()) self->handleIdentityRepair(result);
        }));
}

void BookCharacterRelationDialogLogic::close()
{
    // Set first and never reset, so a closed logic can't be reopened. Running loads see it through
    // current() and drop their results; the other coroutines test it before touching the form.
    m_closed = true;
    m_characterChanges = EventSubscription();
    m_syncState = EventSubscription();
    if (m_repairOwner) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
    // With both callbacks cleared, late calls of changed() and toast() from a coroutine still
    // finishing do nothing.
    onChanged = nullptr;
    onToast = nullptr;
}

QCoro::Task<> BookCharacterRelationDialogLogic::load()
{
    // Keeps the object alive while the coroutine is suspended, even if the dialog lets go of it in
    // between.
    auto self = shared_from_this();
    // Each load takes the next number. If load 1 is still reading when load 2 starts,
    // m_loadsStarted is 2, so load 1 finds 1 != 2 and leaves the state alone whichever finishes
    // first.
    const qint64 ticket = ++m_loadsStarted;
    const QString bookId = m_bookId;
    // The book id is compared too, because an identity repair can change m_bookId while the reads
    // run; records read under the old id are then dropped.
    const auto current = [this, ticket, bookId] { return !m_closed && ticket == m_loadsStarted && bookId == m_bookId; };
    const WriterSession session = WriterSession::capture();
    try {
        // Both reads start together.
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        QCoro::Task<QList<BookCharacterRelationEntity>> readingRelations =
            TBBookCharacterRelation(session).findRelationList(bookId, std::nullopt, false, std::nullopt, false);
        QList<BookCharacterEntity> characters = co_await std::move(readingCharacters);
        QList<BookCharacterRelationEntity> relations = co_await std::move(readingRelations);
        // From here to the end there is no further suspension, so the records, ids and flags
        // change together and no other code sees them half replaced.
        if (!current()) co_return;
        QSet<QString> ids;
        for (const BookCharacterEntity &c : characters) ids.insert(c.id);
        m_relations.clear();
        for (BookCharacterRelationEntity &r : relations) {
            // A relation is kept only if both ends are among the loaded characters. With
            // characters c1 and c2, a relation c1–c3 is left out, so the list and the graph have
            // no dangling end.
            if (ids.contains(r.characterAId) && ids.contains(r.characterBId)) m_relations.append(std::move(r));
        }
        m_characters = std::move(characters);
        // Forgets the batches of characters that are gone. The empty key stands for the whole
        // graph, is no character id, and must survive.
        for (auto it = m_batchByFocus.begin(); it != m_batchByFocus.end();) {
            if (!it.key().isEmpty() && !ids.contains(it.key())) it = m_batchByFocus.erase(it);
            else ++it;
        }
        // A side of the form whose character is gone becomes unchosen; saveRelation() then refuses
        // until another one is picked. The typed texts stay.
        if (!ids.contains(m_characterAId)) m_characterAId.clear();
        if (!ids.contains(m_characterBId)) m_characterBId.clear();
        m_loaded = true;
        m_loadFailed = false;
        ++m_loadGeneration;
    } catch (const WriterDatabaseSessionChangedException &) {
        // A changed database session ends the load quietly: records, m_loadFailed and the load
        // generation stay as they were, and no redraw is asked for.
        co_return;
    } catch (const std::exception &error) {
        // A failure of an outdated load is ignored as well, so it can't mark a newer one as
        // failed.
        if (!current()) co_return;
        LogUtil::e(QStringLiteral("加载角色关系失败: bookId=%1, error=%2").arg(bookId, QString::fromUtf8(error.what())));
        // The earlier records and m_loaded are kept, so a failed reload still leaves the last good
        // data on show beside the failure flag.
        m_loadFailed = true;
    }
    refreshProjection();
    changed();
}

// Rebuilds the projection and takes back the focus and batch it settled on, which may differ from
// those asked for. Must run after any change of the records, m_focus or m_batchIndex, before
// changed().
void BookCharacterRelationDialogLogic::refreshProjection()
{
    // With no records at all, any focus would look missing. Returning here leaves m_focus and the
    // remembered batches untouched, so the requested character is still focused once the first
    // load brings it.
    if (!m_loaded && m_characters.isEmpty()) {
        // Nothing to check the focus against yet: keep asking for it.
        m_projection = CharacterRelationGraphProjection::build(m_characters, m_relations, m_focus, m_batchIndex);
        return;
    }
    m_projection = CharacterRelationGraphProjection::build(m_characters, m_relations, m_focus, m_batchIndex);
    // For example, focus c5 at batch 2 is removed: the projection reports an empty focus, batch 2
    // meant c5's batches, so the index remembered for the empty key (or 0) is looked up and the
    // projection is built again.
    if (m_projection.focusCharacterId != m_focus) {
        // The focused character is gone: the whole graph (or what is left) at its
        // remembered batch.
        m_batchIndex = m_batchByFocus.value(m_projection.focusCharacterId, 0);
        m_projection = CharacterRelationGraphProjection::build(m_characters, m_relations,
                                                               m_projection.focusCharacterId, m_batchIndex);
    }
    m_focus = m_projection.focusCharacterId;
    m_batchIndex = m_projection.batchIndex;
    // Remembering the settled index, not the requested one, means a later return to this focus
    // starts from a batch the projection accepted.
    m_batchByFocus.insert(m_focus, m_batchIndex);
}

void BookCharacterRelationDialogLogic::focusCharacter(const QString &characterId, bool fromSelector)
{
    if (m_closed) return;
    // Focusing the same character again changes nothing, except from the selector, which still has
    // to close and bring the graph forward.
    if (characterId == m_focus && !fromSelector) return;
    m_focus = characterId;
    // Resumes the batch last shown for this character, or the first one if it was never focused.
    m_batchIndex = m_batchByFocus.value(characterId, 0);
    if (fromSelector) {
        m_showGraphPane = true;
        m_selectorMode = SelectorMode::none;
    }
    refreshProjection();
    changed();
}

void BookCharacterRelationDialogLogic::showAll()
{
    if (m_closed || m_focus.isEmpty()) return;
    m_focus.clear();
    m_batchIndex = m_batchByFocus.value(QString(), 0);
    refreshProjection();
    changed();
}

void BookCharacterRelationDialogLogic::setBatch(int batchIndex)
{
    if (m_closed) return;
    // The index is not checked here; refreshProjection() replaces it with the one the projection
    // reports.
    m_batchIndex = batchIndex;
    refreshProjection();
    changed();
}

void BookCharacterRelationDialogLogic::toggleExpanded()
{
    if (m_closed) return;
    m_graphExpanded = !m_graphExpanded;
    changed();
}

void BookCharacterRelationDialogLogic::setShowGraphPane(bool graph)
{
    if (m_closed || m_showGraphPane == graph) return;
    m_showGraphPane = graph;
    changed();
}

bool BookCharacterRelationDialogLogic::hasCharacter(const QString &id) const
{
    // An empty id means no character was chosen, so it never counts as present.
    if (id.isEmpty()) return false;
    return std::any_of(m_characters.begin(), m_characters.end(), [&](const BookCharacterEntity &c) { return c.id == id; });
}

void BookCharacterRelationDialogLogic::clearTexts()
{
    m_aToBLabel.clear();
    m_bToALabel.clear();
    m_description.clear();
    // Without the new generation the form's fields would go on showing the old texts, as they
    // ignore texts that come with a generation they already took.
    ++m_formTextGeneration;
}

void BookCharacterRelationDialogLogic::startCreate()
{
    if (m_closed) return;
    m_formOpen = true;
    // The form lives in the management pane, so the graph gives up the whole dialog and, in the
    // narrow arrangement, its tab.
    m_graphExpanded = false;
    m_showGraphPane = false;
    m_selectorMode = SelectorMode::none;
    m_editing.reset();
    m_relationAtOpen.reset();
    // A focused character is offered as the first side; in the whole graph, or when the focus is
    // not among the records, the side starts unchosen.
    m_characterAId = hasCharacter(m_focus) ? m_focus : QString();
    m_characterBId.clear();
    clearTexts();
    changed();
}

void BookCharacterRelationDialogLogic::beginEdit(const BookCharacterRelationEntity &relation)
{
    if (m_closed) return;
    m_formOpen = true;
    m_graphExpanded = false;
    m_showGraphPane = false;
    m_selectorMode = SelectorMode::none;
    // The form edits a copy: a reload replacing the listed records leaves it alone.
    m_editing = BookCharacterRelationEntity::fromJson(relation.toJson());
    // The second copy is what validateRelation() gets as the state before editing, while m_editing
    // is the base of the record to store. An identity repair has to rewrite both.
    m_relationAtOpen = BookCharacterRelationEntity::fromJson(relation.toJson());
    m_characterAId = relation.characterAId;
    m_characterBId = relation.characterBId;
    m_aToBLabel = relation.aToBLabel;
    m_bToALabel = relation.bToALabel;
    m_description = relation.description;
    ++m_formTextGeneration;
    changed();
}

void BookCharacterRelationDialogLogic::closeForm()
{
    if (m_closed) return;
    // Ends the pick selector along with the form, and drops both copies so that isEditing-style
    // checks on m_editing read as a new relation next time.
    m_formOpen = false;
    m_selectorMode = SelectorMode::none;
    m_editing.reset();
    m_relationAtOpen.reset();
    m_saving = false;
    clearTexts();
    changed();
}

void BookCharacterRelationDialogLogic::openBrowseSelector(bool unrelated)
{
    // An open form is not closed by this: m_formOpen, the sides and the texts stay as they are
    // behind the selector.
    if (m_closed) return;
    m_graphExpanded = false;
    m_showGraphPane = false;
    m_selectorMode = unrelated ? SelectorMode::unrelated : SelectorMode::browse;
    ++m_selectorGeneration;
    changed();
}

void BookCharacterRelationDialogLogic::openPickSelector(bool sideA)
{
    // Picking a side is refused during a save, unlike browsing, which does not touch the form.
    if (m_closed || m_saving) return;
    m_graphExpanded = false;
    m_selectorMode = sideA ? SelectorMode::pickA : SelectorMode::pickB;
    ++m_selectorGeneration;
    changed();
}

void BookCharacterRelationDialogLogic::closeSelector()
{
    if (m_closed || m_selectorMode == SelectorMode::none) return;
    m_selectorMode = SelectorMode::none;
    changed();
}

void BookCharacterRelationDialogLogic::selectCharacter(const QString &characterId)
{
    if (m_closed) return;
    switch (m_selectorMode) {
    case SelectorMode::browse:
    case SelectorMode::unrelated:
        // Returns instead of breaking, because focusCharacter() with fromSelector set already
        // closes the selector and calls changed().
        focusCharacter(characterId, true);
        return;
    case SelectorMode::pickA:
        m_characterAId = characterId;
        break;
    case SelectorMode::pickB:
        m_characterBId = characterId;
        break;
    case SelectorMode::none:
        return;
    }
    m_selectorMode = SelectorMode::none;
    changed();
}

QCoro::Task<> BookCharacterRelationDialogLogic::saveRelation()
{
    // The checks below run before m_saving is set, so a refused form simply stays open for
    // correction.
    if (m_closed || m_saving || !m_formOpen) co_return;
    auto self = shared_from_this();
    // Texts and sides are copied before the first wait; what is stored is the form as it stood at
    // this moment, without surrounding blanks.
    const QString aToB = m_aToBLabel.trimmed();
    const QString bToA = m_bToALabel.trimmed();
    const QString description = m_description.trimmed();
    if (auto error = CharacterInputLimits::validateRelation(aToB, bToA, description, m_relationAtOpen)) {
        toast(*error);
        co_return;
    }
    const QString a = m_characterAId;
    const QString b = m_characterBId;
    if (a.isEmpty() || b.isEmpty() || a == b) {
        toast(QStringLiteral("请选择两个不同的角色"));
        co_return;
    }
    const QString editingId = m_editing ? m_editing->id : QString();
    for (const BookCharacterRelationEntity &r : std::as_const(m_relations)) {
        // The edited relation must be skipped, or saving it with unchanged sides would collide
        // with itself.
        if (r.id == editingId) continue;
        // A pair may have one relation in either order: if c1–c2 exists, a new c2–c1 is refused
        // too, since one record already holds the labels of both directions.
        if ((r.characterAId == a && r.characterBId == b) || (r.characterAId == b && r.characterBId == a)) {
            toast(QStringLiteral("这两个角色已经存在关系"));
            co_return;
        }
    }
    m_saving = true;
    changed();

    BookCharacterRelationEntity record;
    if (m_editing) {
        // Starts from the edited copy so that the fields the form does not show keep their values;
        // only sides and texts are overwritten.
        record = *m_editing;
    } else {
        record.id = IDUtil::getId();
        record.bookId = m_bookId;
    }
    record.characterAId = a;
    record.characterBId = b;
    record.aToBLabel = aToB;
    record.bToALabel = bToA;
    record.description = description;
    const bool isNew = !m_editing;
    const WriterSession session = WriterSession::capture();
    try {
        if (isNew) {
            QCoro::Task<qint64> creating = TBBookCharacterRelation(session).createRelation(record);
            co_await std::move(creating);
        } else {
            QCoro::Task<qint64> updating = TBBookCharacterRelation(session).updateRelation(record);
            const qint64 rows = co_await std::move(updating);
            // No row was updated, so the record the form was opened on is no longer there to
            // change. The form stays open with its texts and becomes usable again.
            if (rows == 0) {
                if (m_closed) co_return;
                m_saving = false;
                changed();
                toast(QStringLiteral("关系数据已在同步中更新，请重新打开后再编辑"));
                co_return;
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (const std::exception &error) {
        // The form comes back with what the author typed.
        LogUtil::e(QStringLiteral("保存角色关系失败: bookId=%1, relationId=%2, error=%3")
                       .arg(record.bookId, record.id, QString::fromUtf8(error.what())));
        if (m_closed) co_return;
        m_saving = false;
        changed();
        toast(QStringLiteral("保存失败，请稍后重试"));
        co_return;
    }
    // Waits for the reload before closing the form, so the list normally holds the stored relation
    // by the time it reappears. load() handles database errors itself, so a failed reload does not
    // keep the form open.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    if (m_closed) co_return;
    m_saving = false;
    closeForm();
}

// The relation comes by value: the coroutine outlives the call, and a reload may replace the list
// the caller took the record from.
QCoro::Task<> BookCharacterRelationDialogLogic::deleteRelation(BookCharacterRelationEntity relation,
                                                               std::function<void()> afterErased)
{
    if (m_closed) co_return;
    auto self = shared_from_this();
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<qint64> erasing = TBBookCharacterRelation(session).hardDeleteRelation(relation.id, relation.usn == 0);
        co_await std::move(erasing);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("删除角色关系失败: bookId=%1, relationId=%2, error=%3")
                       .arg(relation.bookId, relation.id, QString::fromUtf8(error.what())));
        toast(QStringLiteral("删除失败，请稍后重试"));
        co_return;
    }
    // Runs after the erase succeeded, even if the dialog was closed during the wait; the reload
    // after it is then without effect.
    if (afterErased) afterErased();
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    if (m_closed) co_return;
    // Only a form editing the erased relation is closed; a new relation or the edit of another one
    // goes on.
    if (m_formOpen && m_editing && m_editing->id == relation.id) closeForm();
}

void BookCharacterRelationDialogLogic::handleSyncStateUpdate(const SyncStateUpdateEvent &event)
{
    if (m_closed) return;
    const bool touched = event.syncDataCategory == SyncDataCategory::character
                         || event.syncDataCategory == SyncDataCategory::characterRelation;
    // Reloads on a finished sync of any category, and on any status of the two categories shown
    // here. An unfinished update of another category is ignored.
    if (event.status != SyncStatus::finished && !touched) return;
    core::spawnDetached(load(), QStringLiteral("BookCharacterRelationDialogLogic.sync"));
}

void BookCharacterRelationDialogLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto characters = result.replacementsFor(QStringLiteral("character"));
    const auto relations = result.replacementsFor(QStringLiteral("characterRelation"));
    // The keys are character ids, so the map is rebuilt: with c1 replaced by c9, {c1: 3} becomes
    // {c9: 3} and the remembered batch is kept.
    QHash<QString, int> batches;
    for (auto it = m_batchByFocus.cbegin(); it != m_batchByFocus.cend(); ++it) {
        batches.insert(replaced(characters, it.key()), it.value());
    }
    m_batchByFocus = std::move(batches);
    m_focus = replaced(characters, m_focus);
    m_characterAId = replaced(characters, m_characterAId);
    m_characterBId = replaced(characters, m_characterBId);
    m_bookId = replaced(books, m_bookId);
    // The records in memory are rewritten along with the focus and the sides. If only some ids
    // changed, the projection below would not find the focus among the characters and would drop
    // it.
    for (BookCharacterEntity &c : m_characters) {
        c.id = replaced(characters, c.id);
        c.bookId = replaced(books, c.bookId);
    }
    const auto repairRelation = [&](BookCharacterRelationEntity &r) {
        r.id = replaced(relations, r.id);
        r.bookId = replaced(books, r.bookId);
        r.characterAId = replaced(characters, r.characterAId);
        r.characterBId = replaced(characters, r.characterBId);
    };
    for (BookCharacterRelationEntity &r : m_relations) repairRelation(r);
    if (m_editing) repairRelation(*m_editing);
    if (m_relationAtOpen) repairRelation(*m_relationAtOpen);
    refreshProjection();
    changed();
    // The rewritten records bridge the time until this load; loads started earlier are outdated by
    // its new ticket.
    core::spawnDetached(load(), QStringLiteral("BookCharacterRelationDialogLogic.repair"));
}

QString BookCharacterRelationDialogLogic::nameOf(const QString &characterId) const
{
    for (const BookCharacterEntity &c : m_characters) {
        if (c.id == characterId) return c.name;
    }
    return QStringLiteral("已删除角色");
}

QString BookCharacterRelationDialogLogic::focusName() const
{
    // Uses the projection's focus, so the name matches the graph on show. Empty means the whole
    // graph, which differs from a character with a blank name.
    if (m_projection.focusCharacterId.isEmpty()) return {};
    const QString name = BookCharacterEntity::trimmedName(nameOf(m_projection.focusCharacterId));
    return name.isEmpty() ? QStringLiteral("未命名角色") : name;
}

void BookCharacterRelationDialogLogic::changed()
{
    if (onChanged) onChanged();
}

void BookCharacterRelationDialogLogic::toast(const QString &text)
{
    if (onToast) onToast(text);
}
