/*
 * Holds the unsaved state of one character card and turns it into database writes.
 * resetFromCharacter() copies the stored row into draft fields, the setters change those drafts
 * and report through onChanged, and persistCharacter() validates them and writes them back.
 * m_character stays the row as last loaded or saved, so it is the baseline that a save compares
 * against. start() must follow construction and close() ends the card. Coroutines that outlive
 * close() check m_closed after a suspension before they touch the drafts. Ids replaced by a sync
 * are mapped through handleIdentityRepair() while the card is open.
 */
#include "pages/book/characters/card/book_character_edit_dialog_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/characters/card/character_attribute_structure_clipboard.h"
#include "utils/character/character_copy.h"
#include "utils/character/character_text_limit.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include "core/json/json.h"

namespace {

// Reads a field as text whatever its JSON type: a missing or null field gives an empty string, a
// string gives its plain content, and anything else its JSON spelling, so the number 7 becomes "7"
// and true becomes "true".
QString jsonText(const core::Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// An id without a replacement maps to itself, so this can be applied to every id, empty ones
// included.
QString through(const SyncIdentityRepairResult::Replacements &map, const QString &id) { return map.value(id, id); }

// Copies onto `current` each field whose value in `card` differs from the one the card
// opened with (`opened`); true when any did. Lists compare by content, not by their
// stored spelling, so a row written with other spacing is not rewritten.
bool applyChangedFields(const BookCharacterEntity &opened, const BookCharacterEntity &card, BookCharacterEntity &current)
{
    bool any = false;
    // Compares the opened value with the card, never with `current`. With opened "a", card "a" and
    // current "b", "b" survives; with card "c" the result is "c", so the author's edit wins over a
    // concurrent one.
    const auto take = [&any](const QString &was, const QString &now, QString &target) {
        if (was == now) return;
        target = now;
        any = true;
    };
    take(opened.name, card.name, current.name);
    take(opened.summary, card.summary, current.summary);
    take(opened.groupId, card.groupId, current.groupId);
    take(opened.outlineChapterId, card.outlineChapterId, current.outlineChapterId);
    take(opened.highlightColor, card.highlightColor, current.highlightColor);
    // The getters are compared but the raw JSON text is copied, so a changed list replaces the
    // stored list as a whole; entries added to that same list elsewhere are not merged in.
    if (opened.aliases() != card.aliases()) {
        current.aliasesJson = card.aliasesJson;
        any = true;
    }
    if (opened.tags() != card.tags()) {
        current.tagsJson = card.tagsJson;
        any = true;
    }
    if (opened.attributes() != card.attributes()) {
        current.attributesJson = card.attributesJson;
        any = true;
    }
    return any;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList &BookCharacterEditDialogLogic::palette()
{
    static const QStringList colours{"#5B8FF9", "#5AD8A6", "#5D7092", "#F6BD16", "#E8684A",
                                     "#6DC8EC", "#9270CA", "#FF9D4D", "#269A99", "#FF99C3"};
    return colours;
}

// Null lists in the request become empty ones, which lets the other methods dereference these
// pointers without checks. Lists that are passed in stay shared: a group or outline appended here
// also shows up for whoever else holds the pointer.
BookCharacterEditDialogLogic::BookCharacterEditDialogLogic(Request request)
    : m_bookId(std::move(request.bookId)), m_character(std::move(request.character)),
      m_outlines(request.outlines ? request.outlines : std::make_shared<QList<ChapterEntity>>()),
      m_groups(request.groups ? request.groups : std::make_shared<QList<BookCharacterGroupEntity>>()),
      m_unavailableOutlineIds(request.unavailableOutlineIds ? request.unavailableOutlineIds
                                                            : std::make_shared<QSet<QString>>()),
      m_onSaved(std::move(request.onSaved))
{
    // The tag is fixed here from the id the card opens with; saving a new character or repairing
    // an id does not alter it. All cards for a new character share the ending "new".
    m_tag = QStringLiteral("book-character-edit-") + (m_character ? m_character->id : QStringLiteral("new"));
    m_isCreating = !m_character;
    // A new card counts as editing even when startEditing is false, since it has no stored details
    // to show.
    m_isEditing = m_isCreating || request.startEditing;
    resetFromCharacter();
}

// Covers a card destroyed without close(). After close() the owner is null and nothing is
// unregistered twice.
BookCharacterEditDialogLogic::~BookCharacterEditDialogLogic()
{
    if (m_repairOwner) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
}

// Cannot be part of the constructor: weak_from_this() yields an empty pointer until a shared_ptr
// owns the object. The handler holds only a weak pointer, so the registration does not keep a
// dropped card alive.
void BookCharacterEditDialogLogic::start()
{
    std::weak_ptr<BookCharacterEditDialogLogic> weak = weak_from_this();
    // The QObject carries no behaviour; its address is the key under which the listener is
    // registered and later removed.
    m_repairOwner = std::make_unique<QObject>();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            if (const auto self = weak.lock()) self->handleIdentityRepair(result);
        }));
}

// Work already suspended keeps the object alive through its own `self`, so closing does not stop a
// running save. It only detaches the callbacks, and later calls to changed() and toast() then do
// nothing.
void BookCharacterEditDialogLogic::close()
{
    m_closed = true;
    // Unregistering has to come before the reset, because it needs the owner's address.
    if (m_repairOwner) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
    onChanged = nullptr;
    onToast = nullptr;
}

BookCharacterEditDialogLogic::Mode BookCharacterEditDialogLogic::mode() const
{
    // Creation is tested first because m_isEditing is also true for a new card and would otherwise
    // report edit mode.
    if (m_isCreating) return Mode::create;
    return m_isEditing ? Mode::edit : Mode::details;
}

QString BookCharacterEditDialogLogic::title() const
{
    switch (mode()) {
    case Mode::create:
        return QStringLiteral("新建角色");
    case Mode::edit:
        return QStringLiteral("编辑角色");
    case Mode::details:
        break;
    }
    return QStringLiteral("角色详情");
}

// Drops every unsaved draft and rebuilds it from m_character, or blanks it for a new card. It runs
// at construction, on cancel and after a successful save, and leaves notifying the view to its
// callers.
void BookCharacterEditDialogLogic::resetFromCharacter()
{
    const BookCharacterEntity record = m_character.value_or(BookCharacterEntity());
    m_name = m_character ? record.name : QString();
    m_summary = m_character ? record.summary : QString();
    m_aliases = m_character ? record.aliases() : QList<core::Json>();
    m_tags = m_character ? record.tags() : QStringList();
    m_attributes = m_character ? record.attributes() : QList<core::Json>();
    m_attributeValues.clear();
    for (core::Json &attribute : m_attributes) {
        QString id = jsonText(attribute, "id");
        // m_attributeValues is keyed by id, so an attribute stored without one gets a fresh id
        // here; otherwise several such rows would share the empty key and overwrite each other's
        // values.
        if (id.isEmpty()) id = IDUtil::getId();
        attribute["id"] = id.toStdString();
        m_attributeValues.insert(id, jsonText(attribute, "value"));
    }
    m_openingSnapshot.reset();
    // Taken after the loop so that the snapshot sees the attributes with their ids filled in. It
    // stays empty for a new card and is handed to the validation in persistCharacter().
    if (m_character) m_openingSnapshot = CharacterInputLimits::snapshotOriginal(*m_character, m_attributes);
    m_outlineChapterId = record.outlineChapterId;
    m_groupId = record.groupId;
    m_color = record.highlightColor.isEmpty() ? QString::fromLatin1(kDefaultColor) : record.highlightColor;
}

// Writes the value to both the map and the matching row, keeping the two in step. Unlike the
// setters below it does not call changed(), so it triggers no refresh by itself.
void BookCharacterEditDialogLogic::setAttributeValue(const QString &id, const QString &value)
{
    m_attributeValues.insert(id, value);
    for (core::Json &attribute : m_attributes) {
        if (jsonText(attribute, "id") == id) attribute["value"] = value.toStdString();
    }
}

// As with the group and the colour, only the draft moves; the row is untouched until
// persistCharacter(), and cancelEditing() brings the old choice back.
void BookCharacterEditDialogLogic::selectOutline(const QString &id)
{
    m_outlineChapterId = id;
    changed();
}

void BookCharacterEditDialogLogic::selectGroup(const QString &id)
{
    m_groupId = id;
    changed();
}

void BookCharacterEditDialogLogic::selectColor(const QString &color)
{
    m_color = color;
    changed();
}

// Comparison is exact, so "Hero" and "hero" can both be added. A false result means nothing was
// added and the author has been told why.
bool BookCharacterEditDialogLogic::addTag(const QString &tag)
{
    if (m_tags.contains(tag)) {
        toast(QStringLiteral("该标签已存在"));
        return false;
    }
    m_tags.append(tag);
    changed();
    return true;
}

void BookCharacterEditDialogLogic::removeTag(const QString &tag)
{
    const qsizetype at = m_tags.indexOf(tag);
    if (at < 0) return;
    m_tags.removeAt(at);
    changed();
}

bool BookCharacterEditDialogLogic::addAlias(const QString &name)
{
    for (const core::Json &alias : std::as_const(m_aliases)) {
        if (jsonText(alias, "name") == name) {
            toast(QStringLiteral("该别名已存在"));
            return false;
        }
    }
    // A new alias gets its own id and starts with matching switched on; setAliasMatch() can turn
    // it off.
    m_aliases.append(core::Json{{"id", IDUtil::getId().toStdString()}, {"name", name.toStdString()}, {"enableMatch", true}});
    changed();
    return true;
}

void BookCharacterEditDialogLogic::setAliasMatch(int index, bool on)
{
    if (index < 0 || index >= m_aliases.size()) return;
    m_aliases[index]["enableMatch"] = on;
    changed();
}

void BookCharacterEditDialogLogic::removeAlias(int index)
{
    if (index < 0 || index >= m_aliases.size()) return;
    m_aliases.removeAt(index);
    changed();
}

// Names are not checked for duplicates here, unlike in applyAttributeNames(). The sort is the size
// before the append, so the fourth attribute gets 3.
void BookCharacterEditDialogLogic::addAttribute(const QString &name)
{
    const QString id = IDUtil::getId();
    m_attributeValues.insert(id, QString());
    m_attributes.append(core::Json{{"id", id.toStdString()},
                                   {"name", name.toStdString()},
                                   {"value", ""},
                                   {"inputType", "single"},
                                   {"sort", qint64(m_attributes.size())}});
    changed();
}

void BookCharacterEditDialogLogic::removeAttribute(int index)
{
    if (index < 0 || index >= m_attributes.size()) return;
    // The id is read from the row, so the map entry must go before the row does. The gap left in
    // the sort numbers is closed by storedAttributes().
    m_attributeValues.remove(jsonText(m_attributes[index], "id"));
    m_attributes.removeAt(index);
    changed();
}

// Takes over only the two counts, and only for the same character, so drafts the author is typing
// are not disturbed. Equal counts return early and cause no refresh.
void BookCharacterEditDialogLogic::updateCounts(const BookCharacterEntity &counted)
{
    if (m_closed || !m_character || m_character->id != counted.id) return;
    if (m_character->mentionCount == counted.mentionCount && m_character->chapterCount == counted.chapterCount) return;
    m_character->mentionCount = counted.mentionCount;
    m_character->chapterCount = counted.chapterCount;
    changed();
}

QCoro::Task<> BookCharacterEditDialogLogic::copyAttributeStructure()
{
    // Keeps the card alive while the coroutine is suspended; the list is copied next, so edits
    // made during the wait do not affect what is copied.
    auto self = shared_from_this();
    const QList<core::Json> attributes = m_attributes;
    qsizetype count = 0;
    try {
        QCoro::Task<qsizetype> copying = CharacterAttributeStructureClipboard::copyAttributes(attributes);
        count = co_await std::move(copying);
    } catch (...) {
        LogUtil::w(QStringLiteral("复制角色属性结构失败: error=") + core::describeException(std::current_exception()));
        if (!m_closed) toast(QStringLiteral("复制失败，请重试"));
        co_return;
    }
    if (m_closed) co_return;
    toast(count > 0 ? CharacterCopy::attributeStructureCopied(count) : QStringLiteral("暂无可复制的自定义属性"));
}

QCoro::Task<> BookCharacterEditDialogLogic::applyAttributeStructure()
{
    auto self = shared_from_this();
    QString message;
    try {
        QCoro::Task<std::optional<QStringList>> reading = CharacterAttributeStructureClipboard::readAttributeNames();
        const std::optional<QStringList> names = co_await std::move(reading);
        // The card may have been closed during the clipboard read, so this check stands before
        // applyAttributeNames() changes the list.
        if (m_closed) co_return;
        message = applyAttributeNames(names);
    } catch (...) {
        LogUtil::w(QStringLiteral("应用角色属性结构失败: error=") + core::describeException(std::current_exception()));
        message = QStringLiteral("读取剪贴板失败，请重试");
    }
    if (!m_closed) toast(message);
}

// Returns the message to show in every case, success included. It adds all missing names or none:
// each check returns before the first row is touched. With three names on the clipboard and one
// already on the card, the message reports 2 added and 1 skipped.
QString BookCharacterEditDialogLogic::applyAttributeNames(const std::optional<QStringList> &names)
{
    if (!names || names->isEmpty()) return QStringLiteral("剪贴板中没有可应用的属性结构");
    const QStringList missing =
        CharacterAttributeStructureClipboard::missingAttributeNames(CharacterAttributeStructureClipboard::attributeNames(m_attributes), *names);
    if (missing.isEmpty()) return QStringLiteral("这些属性名称已存在，无需重复添加");
    if (auto error = CharacterInputLimits::validateAttributeNames(missing)) return *error;
    QList<core::Json> added;
    added.reserve(missing.size());
    for (const QString &name : missing) {
        // Sort numbers continue after the existing rows: with three attributes on the card the
        // first added one gets 3 + 0 and the second 3 + 1.
        added.append(core::Json{{"id", IDUtil::getId().toStdString()},
                                {"name", name.toStdString()},
                                {"value", ""},
                                {"inputType", "single"},
                                {"sort", qint64(m_attributes.size() + added.size())}});
    }
    // A clipboard is outside input: the card as it would be saved must still fit the
    // stored list's size before a single row is added.
    QList<core::Json> wouldBe = storedAttributes();
    wouldBe.append(added);
    if (auto error = CharacterInputLimits::validateJson(wouldBe, QStringLiteral("角色属性"))) return *error;
    for (const core::Json &item : added) {
        m_attributeValues.insert(jsonText(item, "id"), QString());
        m_attributes.append(item);
    }
    changed();
    return CharacterCopy::attributeStructureApplied(missing.size(), names->size() - missing.size());
}

// Builds the list in the form that is validated and saved. The value in m_attributeValues wins
// over the one in the row, and sort is renumbered by position, so rows left with 0 and 2 after a
// removal become 0 and 1.
QList<core::Json> BookCharacterEditDialogLogic::storedAttributes() const
{
    QList<core::Json> out;
    for (int i = 0; i < m_attributes.size(); ++i) {
        core::Json item = m_attributes[i];
        const QString id = jsonText(item, "id");
        const auto value = m_attributeValues.constFind(id);
        item["value"] = (value != m_attributeValues.constEnd() ? value.value() : jsonText(item, "value")).toStdString();
        item["inputType"] = "single";
        item["sort"] = qint64(i);
        out.append(std::move(item));
    }
    return out;
}

// Leaves out outlines bound to other characters but keeps the one this character has stored. That
// one is taken from m_character, not from the draft, so it stays selectable after the author picks
// another.
QList<ChapterEntity> BookCharacterEditDialogLogic::availableOutlines() const
{
    const QString own = m_character ? m_character->outlineChapterId : QString();
    QList<ChapterEntity> out;
    for (const ChapterEntity &outline : std::as_const(*m_outlines)) {
        const QString id = outline.id;
        if (!m_unavailableOutlineIds->contains(id) || (!own.isEmpty() && id == own)) out.append(outline);
    }
    return out;
}

// Can be empty although an id is set, when that outline is not in the list or is unavailable; the
// id itself is kept.
std::optional<ChapterEntity> BookCharacterEditDialogLogic::selectedOutline() const
{
    if (m_outlineChapterId.isEmpty()) return std::nullopt;
    for (const ChapterEntity &outline : availableOutlines()) {
        if (outline.id.value() == m_outlineChapterId) return outline;
    }
    return std::nullopt;
}

QString BookCharacterEditDialogLogic::groupName() const
{
    for (const BookCharacterGroupEntity &group : std::as_const(*m_groups)) {
        if (group.id == m_groupId && !m_groupId.isEmpty()) return group.name;
    }
    return {};
}

void BookCharacterEditDialogLogic::beginEditing()
{
    if (m_closed || m_isEditing) return;
    m_isEditing = true;
    changed();
}

// True means there are no details to return to, because the card is closed or was never saved.
// False means the drafts were dropped and the card is back in details mode.
bool BookCharacterEditDialogLogic::cancelEditing()
{
    if (m_closed) return true;
    if (m_isCreating) return true;
    resetFromCharacter();
    m_isEditing = false;
    changed();
    return false;
}

// Gives true only once the row is stored and the book's scan data is marked stale. A second call
// during a running save returns false at once.
QCoro::Task<bool> BookCharacterEditDialogLogic::persistCharacter()
{
    if (m_isSaving || m_closed) co_return false;
    auto self = shared_from_this();
    const QString name = m_name.trimmed();
    if (name.isEmpty()) {
        toast(QStringLiteral("请输入角色名字"));
        co_return false;
    }
    // Computed once, so the list that passes validation is exactly the list that is written.
    const QList<core::Json> attributes = storedAttributes();
    const QString summary = m_summary.trimmed();
    if (auto error = CharacterInputLimits::validateCharacter(m_aliases, attributes, name, summary, m_openingSnapshot, m_tags)) {
        toast(*error);
        co_return false;
    }
    // Set only after validation, so a rejected card can be saved again straight away. Every exit
    // from here on has to clear it, or later saves would be refused.
    m_isSaving = true;
    changed();

    const bool isNew = m_isCreating;
    // The card as it would be stored, field by field.
    BookCharacterEntity card;
    card.name = name;
    card.groupId = m_groupId;
    card.setAliases(m_aliases);
    card.summary = summary;
    card.setTags(m_tags);
    card.setAttributes(attributes);
    card.outlineChapterId = m_outlineChapterId;
    card.highlightColor = m_color;
    BookCharacterEntity record;
    if (isNew) {
        record = card;
        record.id = IDUtil::getId();
        record.bookId = m_bookId;
        record.characterScanStatus = 2;
    } else {
        record = *m_character;
    }
    const QString bookId = record.bookId;
    // Captured before the first suspension and used for every query of this save, so a session
    // change midway surfaces as its own exception.
    const WriterSession session = WriterSession::capture();
    try {
        if (isNew) {
            QCoro::Task<qint64> reading = TBBookCharacter(session).getMaxSort(bookId);
            // New characters go to the end: with a highest sort of 4 the record gets 5.
            record.sort = co_await std::move(reading) + 1;
            QCoro::Task<qint64> creating = TBBookCharacter(session).createCharacter(record);
            co_await std::move(creating);
            m_character = record;
            // Switched as soon as the row exists. If markStale() then throws, a retry takes the
            // update branch, finds nothing changed and only marks again, instead of creating a
            // second character.
            m_isCreating = false;
        } else {
            // Only what the author changed is written, onto the row as it is stored now: a
            // field changed meanwhile (a sync, another window) and not touched here stays.
            QCoro::Task<std::optional<BookCharacterEntity>> rereading = TBBookCharacter(session).findCharacter(record.id);
            std::optional<BookCharacterEntity> current = co_await std::move(rereading);
            qint64 written = 0;
            if (current && current->expunged == 0) {
                const bool changedAny = applyChangedFields(*m_character, card, *current);
                record = *current;
                // An unedited card counts as success without a write; 0 is left for a row that is
                // gone, expunged or not matched by the update.
                written = 1;
                if (changedAny) {
                    QCoro::Task<qint64> updating = TBBookCharacter(session).updateCharacter(record);
                    written = co_await std::move(updating);
                }
            }
            if (written == 0) {
                m_isSaving = false;
                changed();
                toast(QStringLiteral("角色数据已在同步中更新，请重新打开后再编辑"));
                co_return false;
            }
            m_character = record;
        }
        QCoro::Task<qint64> marking = TBCharacterScanMeta(session).markStale(bookId);
        co_await std::move(marking);
    } catch (const WriterDatabaseSessionChangedException &) {
        m_isSaving = false;
        co_return false;
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("保存角色失败: bookId=%1, characterId=%2, error=%3")
                       .arg(bookId, record.id, QString::fromUtf8(error.what())));
        // The drafts are still as typed, since they are reset only after success, so the author
        // can try again.
        m_isSaving = false;
        changed();
        toast(QStringLiteral("保存失败，请稍后重试"));
        co_return false;
    }
    // The card now shows the row as stored, with what others changed meanwhile.
    resetFromCharacter();
    // Listeners run after the reset and so find the stored values on the card. m_isSaving is still
    // set meanwhile, so a save started from one of them is refused.
    eventBus.fire(CharacterDataChangedEvent(bookId));
    if (m_onSaved) m_onSaved();
    m_isSaving = false;
    changed();
    co_return true;
}

// Does not close the card itself; true tells the caller that the deletion went through. A card
// that was never saved has nothing to move and gives false.
QCoro::Task<bool> BookCharacterEditDialogLogic::moveToTrash()
{
    if (!m_character || m_isCreating) co_return false;
    auto self = shared_from_this();
    const QString id = m_character->id;
    const QString bookId = m_character->bookId;
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<qint64> moving = TBBookCharacter(session).softDeleteCharacter(id);
        co_await std::move(moving);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (const std::exception &error) {
        // Not a silent close: the card stays open and says so.
        LogUtil::e(QStringLiteral("删除角色失败: bookId=%1, characterId=%2, error=%3")
                       .arg(bookId, id, QString::fromUtf8(error.what())));
        toast(QStringLiteral("删除失败，请稍后重试"));
        co_return false;
    }
    eventBus.fire(CharacterDataChangedEvent(bookId));
    if (m_onSaved) m_onSaved();
    co_return true;
}

QCoro::Task<> BookCharacterEditDialogLogic::createGroup(QString name)
{
    if (m_creatingGroup) co_return;
    // The name is compared exactly with the groups loaded for this card.
    for (const BookCharacterGroupEntity &group : std::as_const(*m_groups)) {
        if (group.name == name) {
            toast(QStringLiteral("分组名称已存在"));
            co_return;
        }
    }
    auto self = shared_from_this();
    m_creatingGroup = true;
    const QString bookId = m_bookId;
    BookCharacterGroupEntity group;
    group.id = IDUtil::getId();
    group.bookId = bookId;
    group.name = name;
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<qint64> reading = TBBookCharacterGroup(session).getMaxSort(bookId);
        group.sort = co_await std::move(reading) + 1;
        QCoro::Task<qint64> creating = TBBookCharacterGroup(session).createGroup(group);
        co_await std::move(creating);
    } catch (const WriterDatabaseSessionChangedException &) {
        m_creatingGroup = false;
        co_return;
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("新建角色分组失败: bookId=%1, error=%2").arg(bookId, QString::fromUtf8(error.what())));
        m_creatingGroup = false;
        toast(QStringLiteral("新建分组失败，请稍后重试"));
        co_return;
    }
    m_creatingGroup = false;
    // The group is stored: the lists of the book hear of it whether or not this card is
    // still open.
    eventBus.fire(CharacterDataChangedEvent(bookId));
    if (m_closed) co_return;
    // The group is already stored, but choosing it only changes the draft: cancelling the edit
    // keeps the group and restores the character's previous one.
    m_groups->append(group);
    m_groupId = group.id;
    changed();
}

QCoro::Task<> BookCharacterEditDialogLogic::createOutline(QString title)
{
    // A second creation while one runs would make two outlines.
    if (m_creatingOutline) co_return;
    auto self = shared_from_this();
    m_creatingOutline = true;
    const QString bookId = m_bookId;
    ChapterEntity outline;
    outline.id = IDUtil::getId();
    outline.bookId = bookId;
    outline.title = title;
    outline.type = 5;
    // The registration check guards the lookup; without a registered config the outline starts
    // with no indent. The indent is two full-width spaces.
    const bool indent = Get::isRegistered<EditorConfigLogic>() && Get::find<EditorConfigLogic>()->isFormatIntent();
    outline.content = indent ? QStringLiteral("\u3000\u3000") : QString();
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<qint64> reading = TBChapter(session).getChapterMaxSort(bookId, QString(), true);
        outline.sort = co_await std::move(reading) + 1;
        QCoro::Task<qint64> creating = TBChapter(session).createChapter(outline);
        co_await std::move(creating);
    } catch (const WriterDatabaseSessionChangedException &) {
        m_creatingOutline = false;
        co_return;
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("新建角色设定大纲失败: bookId=%1, error=%2").arg(bookId, QString::fromUtf8(error.what())));
        m_creatingOutline = false;
        toast(QStringLiteral("新建大纲失败，请稍后重试"));
        co_return;
    }
    m_creatingOutline = false;
    if (Get::isRegistered<BookMenuLogic>()) {
        // Detached, so a slow refresh does not delay selecting the outline. It comes before the
        // closed check because the outline is stored even if the card is gone.
        core::spawnDetached(Get::find<BookMenuLogic>()->updateBookInfo(), QStringLiteral("BookCharacterEditDialog.outline"));
    }
    if (m_closed) co_return;
    // Clears only the copy in memory, after the row has been written with its indent.
    outline.content.clear();
    m_outlines->append(outline);
    m_outlineChapterId = outline.id;
    changed();
}

// Draft ids and the ids in m_character must be mapped together. If both held group g1 and it
// became g2, both now say g2 and the next save sees no change; mapping only one would look like an
// edit by the author.
void BookCharacterEditDialogLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto volumes = result.replacementsFor(QStringLiteral("volume"));
    const auto chapters = result.replacementsFor(QStringLiteral("chapter"));
    const auto groups = result.replacementsFor(QStringLiteral("characterGroup"));
    const auto characters = result.replacementsFor(QStringLiteral("character"));
    m_bookId = through(books, m_bookId);
    m_groupId = through(groups, m_groupId);
    m_outlineChapterId = through(chapters, m_outlineChapterId);
    if (m_character) {
        // The next save rereads the row by this id, so keeping the old one would make it miss the
        // row.
        m_character->id = through(characters, m_character->id);
        m_character->bookId = through(books, m_character->bookId);
        m_character->groupId = through(groups, m_character->groupId);
        m_character->outlineChapterId = through(chapters, m_character->outlineChapterId);
    }
    for (ChapterEntity &outline : *m_outlines) {
        outline.id = through(chapters, outline.id);
        outline.bookId = through(books, outline.bookId);
        outline.volumeId = through(volumes, outline.volumeId);
    }
    for (BookCharacterGroupEntity &group : *m_groups) {
        group.id = through(groups, group.id);
        group.bookId = through(books, group.bookId);
    }
    // Elements of a set cannot be changed in place, so a new set is filled and assigned through
    // the pointer, which lets other holders of the set see the new ids too.
    QSet<QString> unavailable;
    for (const QString &id : std::as_const(*m_unavailableOutlineIds)) unavailable.insert(through(chapters, id));
    *m_unavailableOutlineIds = std::move(unavailable);
    changed();
}

void BookCharacterEditDialogLogic::changed()
{
    if (onChanged) onChanged();
}

void BookCharacterEditDialogLogic::toast(const QString &text)
{
    if (onToast) onToast(text);
}
