#pragma once

// The state of the character card dialog: which character it shows (none while one is
// being created), the mode (new, details, edit), the card as the author edits it (name,
// summary, aliases, tags, attributes with their values by id, group, bound outline and
// highlight colour), and the steps that store it, reset it, move it to the trash,
// create a group or a character-setting outline on the spot and follow identity repairs
// of cloud sync. The outline, group and unavailable-outline lists are the opener's: an
// outline or group created here joins them.

#include "entity/book/chapter_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class SyncIdentityRepairResult;

class BookCharacterEditDialogLogic : public std::enable_shared_from_this<BookCharacterEditDialogLogic> {
public:
    static constexpr const char *kDefaultColor = "#5B8FF9";
    static const QStringList &palette();

    struct Request {
        QString bookId;
        std::optional<BookCharacterEntity> character{};
        std::shared_ptr<QList<ChapterEntity>> outlines = std::make_shared<QList<ChapterEntity>>();
        std::shared_ptr<QList<BookCharacterGroupEntity>> groups = std::make_shared<QList<BookCharacterGroupEntity>>();
        std::shared_ptr<QSet<QString>> unavailableOutlineIds = std::make_shared<QSet<QString>>();
        std::function<void()> onSaved{};
        bool startEditing = false;
    };
    enum class Mode { create, details, edit };

    explicit BookCharacterEditDialogLogic(Request request);
    ~BookCharacterEditDialogLogic();

    // Registers for identity repairs (remembered ones are applied at once).
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    // "book-character-edit-<id|new>", fixed at opening.
    const QString &tag() const { return m_tag; }
    Mode mode() const;
    QString title() const;
    bool isCreating() const { return m_isCreating; }
    bool isEditing() const { return m_isEditing; }
    bool isSaving() const { return m_isSaving; }
    const QString &bookId() const { return m_bookId; }
    const std::optional<BookCharacterEntity> &character() const { return m_character; }

    // ---- the card being edited --------------------------------------------------------
    const QString &name() const { return m_name; }
    const QString &summary() const { return m_summary; }
    void setName(const QString &text) { m_name = text; }
    void setSummary(const QString &text) { m_summary = text; }
    const QList<core::Json> &aliases() const { return m_aliases; }
    const QStringList &tags() const { return m_tags; }
    const QList<core::Json> &attributes() const { return m_attributes; }
    QString attributeValue(const QString &id) const { return m_attributeValues.value(id); }
    void setAttributeValue(const QString &id, const QString &value);
    const QString &outlineChapterId() const { return m_outlineChapterId; }
    const QString &groupId() const { return m_groupId; }
    const QString &color() const { return m_color; }
    void selectOutline(const QString &id);
    void selectGroup(const QString &id);
    void selectColor(const QString &color);

    // The list editors; refusals are toasts ("该标签已存在", "该别名已存在").
    bool addTag(const QString &tag);
    void removeTag(const QString &tag);
    bool addAlias(const QString &name);
    void setAliasMatch(int index, bool on);
    void removeAlias(int index);
    void addAttribute(const QString &name);
    void removeAttribute(int index);
    // What a save would store: values from their fields, inputType "single", sorts 0..n.
    QList<core::Json> storedAttributes() const;

    // ---- attribute structure (names through the clipboard) ------------------------------
    // "复制结构": the attribute names onto the clipboard, then a toast.
    QCoro::Task<> copyAttributeStructure();
    // "应用结构": the clipboard's names that the card lacks become empty attributes.
    QCoro::Task<> applyAttributeStructure();
    // The apply step on names already read (none: no structure); gives the toast text.
    // Nothing is added when any check fails.
    QString applyAttributeNames(const std::optional<QStringList> &names);

    // ---- names shown --------------------------------------------------------------------
    const QList<ChapterEntity> &outlines() const { return *m_outlines; }
    const QList<BookCharacterGroupEntity> &groups() const { return *m_groups; }
    // Outlines not bound to another character (the character's own stored one stays).
    QList<ChapterEntity> availableOutlines() const;
    std::optional<ChapterEntity> selectedOutline() const;
    QString groupName() const; // of the selected group, or ""

    // ---- steps ----------------------------------------------------------------------------
    void beginEditing();
    // Stored character: every field from the record again, back to details. New: true
    // when the dialog should close.
    bool cancelEditing();
    // Checks and stores the card; true when it was stored.
    QCoro::Task<bool> persistCharacter();
    // Moves the shown character to the trash; true when it went.
    QCoro::Task<bool> moveToTrash();
    QCoro::Task<> createGroup(QString name);
    QCoro::Task<> createOutline(QString title);
    void handleIdentityRepair(const SyncIdentityRepairResult &result);
    // The appearance records counted the shown character again: its counts follow.
    void updateCounts(const BookCharacterEntity &counted);

    std::function<void()> onChanged;
    std::function<void(const QString &)> onToast;

private:
    void resetFromCharacter();
    void changed();
    void toast(const QString &text);

    QString m_tag;
    QString m_bookId;
    std::optional<BookCharacterEntity> m_character;
    std::optional<BookCharacterEntity> m_openingSnapshot;
    std::shared_ptr<QList<ChapterEntity>> m_outlines;
    std::shared_ptr<QList<BookCharacterGroupEntity>> m_groups;
    std::shared_ptr<QSet<QString>> m_unavailableOutlineIds;
    std::function<void()> m_onSaved;

    QString m_name;
    QString m_summary;
    QList<core::Json> m_aliases;
    QStringList m_tags;
    QList<core::Json> m_attributes;
    QHash<QString, QString> m_attributeValues;
    QString m_outlineChapterId;
    QString m_groupId;
    QString m_color;
    bool m_isCreating = false;
    bool m_isEditing = false;
    bool m_isSaving = false;
    bool m_creatingOutline = false;
    bool m_creatingGroup = false;
    bool m_closed = false;
    std::unique_ptr<QObject> m_repairOwner;
};
