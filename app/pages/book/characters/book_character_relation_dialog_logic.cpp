/*
 * Keeps the characters and relations of one book and derives from them the projection that the
 * graph draws. Loads, focus changes and batch changes all go through project() and then changed(),
 * so a listener finds the projection up to date. A character change event for the same book starts
 * another load, and a counter makes older loads give way to the newest.
 */
#include "pages/book/characters/book_character_relation_dialog_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_character.h"
#include "event/app_events.h"
#include "utils/log_util.h"

BookCharacterRelationDialogLogic::BookCharacterRelationDialogLogic(QString bookId, QString focusCharacterId)
    : m_bookId(std::move(bookId)), m_focus(std::move(focusCharacterId))
{
    // Builds a projection from empty lists, so there is something to draw before the first load.
    // project() leaves m_focus alone until records are loaded, otherwise the requested focus would
    // be lost here.
    project();
}

BookCharacterRelationDialogLogic::~BookCharacterRelationDialogLogic() = default;

void BookCharacterRelationDialogLogic::start()
{
    std::weak_ptr<BookCharacterRelationDialogLogic> weak = weak_from_this();
    m_characterChanges = eventBus.on<CharacterDataChangedEvent>([weak](const CharacterDataChangedEvent &event) {
        const auto self = weak.lock();
        if (!self || self->m_closed || event.bookId != self->m_bookId) return;
        core::spawnDetached(self->load(), QStringLiteral("BookCharacterRelationDialogLogic.reload"));
    });
}

void BookCharacterRelationDialogLogic::close()
{
    // A load in flight is not cancelled; it sees this flag after its current read and ends without
    // publishing.
    m_closed = true;
    m_characterChanges = EventSubscription();
    onChanged = nullptr;
}

QCoro::Task<> BookCharacterRelationDialogLogic::load()
{
    auto self = shared_from_this();
    // Two quick change events start loads 1 and 2; load 1 then finds 2 in the counter after its
    // next read and returns, so older data cannot replace newer.
    const qint64 ticket = ++m_loadsStarted;
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(m_bookId, false, std::nullopt, false);
        QList<BookCharacterEntity> characters = co_await readingCharacters;
        if (m_closed || ticket != m_loadsStarted) co_return;
        QCoro::Task<QList<BookCharacterRelationEntity>> readingRelations =
            TBBookCharacterRelation(session).findRelationList(m_bookId, std::nullopt, false, std::nullopt, false);
        QList<BookCharacterRelationEntity> relations = co_await readingRelations;
        if (m_closed || ticket != m_loadsStarted) co_return;
        // Both lists are replaced together, after both reads succeeded, so relations are not
        // paired with characters from another load. A failure keeps the earlier lists and the load
        // generation.
        m_characters = std::move(characters);
        m_relations = std::move(relations);
        m_loaded = true;
        m_loadFailed = false;
        ++m_loadGeneration;
    } catch (const std::exception &error) {
        if (m_closed || ticket != m_loadsStarted) co_return;
        LogUtil::e(QStringLiteral("加载角色关系失败: bookId=%1, error=%2").arg(m_bookId, QString::fromUtf8(error.what())));
        m_loadFailed = true;
    }
    project();
    changed();
}

void BookCharacterRelationDialogLogic::focusCharacter(const QString &characterId)
{
    if (m_closed) return;
    m_focus = characterId;
    project();
    changed();
}

void BookCharacterRelationDialogLogic::setBatch(int batchIndex)
{
    if (m_closed) return;
    // Batches are remembered per focus: leaving character A at batch 2 for B shows B's own batch,
    // 0 at first, and returning to A asks for 2 again.
    m_batchByFocus.insert(m_focus, batchIndex);
    project();
    changed();
}

QString BookCharacterRelationDialogLogic::focusName() const
{
    // The name is looked up among the projected characters, so it belongs to the focus actually
    // shown; without a match the result is empty.
    for (const BookCharacterEntity &c : m_projection.characters) {
        if (c.id == m_projection.focusCharacterId) {
            const QString name = BookCharacterEntity::trimmedName(c.name);
            return name.isEmpty() ? QStringLiteral("未命名角色") : name;
        }
    }
    return {};
}

void BookCharacterRelationDialogLogic::project()
{
    m_projection =
        CharacterRelationGraphProjection::build(m_characters, m_relations, m_focus, m_batchByFocus.value(m_focus, 0));
    // Once records are loaded, a focus that is gone (deleted elsewhere) falls back to the
    // whole graph; the remembered batch follows what is shown.
    if (!m_loaded) return;
    m_focus = m_projection.focusCharacterId;
    // The index is read back from the projection, so if build() settles on another batch than the
    // one asked for, that one is remembered.
    m_batchByFocus.insert(m_focus, m_projection.batchIndex);
}

void BookCharacterRelationDialogLogic::changed()
{
    if (onChanged) onChanged();
}
