/*
 * Checks the texts of characters, relations and imported attribute names against length limits,
 * and holds typing to the same kind of limit. The validators return the first error as a message
 * to show, or nullopt when everything passes. Each single text goes through
 * CharacterTextLimit::validate to BusinessText, along with the earlier text of that field if one
 * is known; lists are then also measured as encoded JSON. Earlier list items are found by id, so
 * reordering a list does not lose the link. The input formatter works apart from the validators
 * and keeps its own memory between edits.
 */
#include "utils/character/character_text_limit.h"

#include "core/json/json.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"

#include <QHash>

const CharacterTextLimit CharacterTextLimit::name{100, "tb_book_character.name"};
const CharacterTextLimit CharacterTextLimit::summary{300, "tb_book_character.summary"};
const CharacterTextLimit CharacterTextLimit::alias{100};
const CharacterTextLimit CharacterTextLimit::tag{20};
const CharacterTextLimit CharacterTextLimit::attributeName{50};
const CharacterTextLimit CharacterTextLimit::attributeValue{500};
const CharacterTextLimit CharacterTextLimit::groupName{30, "tb_book_character_group.name"};
const CharacterTextLimit CharacterTextLimit::outlineTitle{40, "tb_book_chapter.title"};
const CharacterTextLimit CharacterTextLimit::relationLabel{100, "tb_book_character_relation.a_to_b_label"};
const CharacterTextLimit CharacterTextLimit::relationDescription{2000, "tb_book_character_relation.description"};

std::optional<QString> CharacterTextLimit::storageKey() const
{
    // Without this test fromLatin1 would turn a null key into an empty string inside a filled
    // optional, and validate would be handed an empty key instead of none.
    if (!m_storageKey) return std::nullopt;
    return QString::fromLatin1(m_storageKey);
}

qsizetype CharacterTextLimit::length(const QString &text)
{
    return BusinessText::length(text);
}

std::optional<QString> CharacterTextLimit::validate(const QString &text, const QString &label,
                                                    const std::optional<QString> &original) const
{
    return BusinessText::validate(text, m_maxLength, label, storageKey(), original);
}

QString CharacterTextLimit::message(const QString &label) const
{
    return QStringLiteral("%1最多%2字").arg(label).arg(m_maxLength);
}

namespace {

// A non-object item, a missing key and a value that is not a string all read as empty text, so
// malformed items reach the length checks without a JSON exception.
QString characterLimitText(const core::Json &item, const char *key)
{
    if (!item.is_object()) return {};
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string()) return {};
    return QString::fromStdString(found->get<std::string>());
}

// The items of a list by their id as text; id-less items are skipped and a later item
// with the same id wins.
QHash<QString, core::Json> characterLimitItemsById(const QList<core::Json> &list)
{
    QHash<QString, core::Json> byId;
    for (const core::Json &item : list) {
        if (!item.is_object()) continue;
        const auto found = item.find("id");
        if (found == item.end() || found->is_null()) continue;
        // Ids that are not strings are compared by their JSON text, so the number 7 and the string
        // "7" name the same item.
        const QString id = found->is_string() ? QString::fromStdString(found->get<std::string>())
                                              : QString::fromStdString(found->dump());
        if (id.isEmpty()) continue;
        byId.insert(id, item);
    }
    return byId;
}

// Finds the earlier text of the same item. Wrapping the item in a one-element list gives its id
// the same normalisation as the keys of byId. The result is nullopt when the item has no usable id
// or no earlier counterpart, but empty text when the counterpart exists and lacks the field.
std::optional<QString> characterLimitOpening(const QHash<QString, core::Json> &byId, const core::Json &item,
                                             const char *key)
{
    const QHash<QString, core::Json> one = characterLimitItemsById({item});
    if (one.isEmpty()) return std::nullopt;
    const auto found = byId.constFind(one.constBegin().key());
    if (found == byId.constEnd()) return std::nullopt;
    return characterLimitText(*found, key);
}

std::optional<QString> characterLimitJsonText(const core::Json &array, const QString &label)
{
    std::string encoded;
    try {
        // The strict handler throws type_error on invalid UTF-8, which becomes the format message
        // below instead of being silently replaced.
        encoded = array.dump(-1, ' ', false, core::Json::error_handler_t::strict);
    } catch (const core::Json::type_error &) {
        return QStringLiteral("%1格式不正确").arg(label);
    }
    // Converting back to QString measures UTF-16 units, not UTF-8 bytes: 中 counts as 1, not 3.
    // Brackets, quotes, keys and escapes count too, and a list exactly at the limit passes.
    if (QString::fromStdString(encoded).size() > CharacterTextLimit::kMaxListJsonLength)
        return QStringLiteral("%1总内容过多，请减少后保存").arg(label);
    return std::nullopt;
}

} // namespace

std::optional<QString> CharacterInputLimits::validateJson(const QList<core::Json> &list, const QString &label)
{
    core::Json array = core::Json::array();
    for (const core::Json &item : list) array.push_back(item);
    return characterLimitJsonText(array, label);
}

std::optional<QString> CharacterInputLimits::validateJson(const QStringList &list, const QString &label)
{
    core::Json array = core::Json::array();
    for (const QString &item : list) array.push_back(item.toStdString());
    return characterLimitJsonText(array, label);
}

// Checks run in a fixed order: name, summary, aliases, tags, attributes, then the size of each
// whole list. Without an opening entity no field has an earlier text, and each is validated as
// new.
std::optional<QString> CharacterInputLimits::validateCharacter(const QList<core::Json> &aliases,
                                                               const QList<core::Json> &attributes, const QString &name,
                                                               const QString &summary,
                                                               const std::optional<BookCharacterEntity> &opening,
                                                               const QStringList &tags)
{
    // Tests for an empty string without trimming, so a name made of spaces gets past this line.
    if (name.isEmpty()) return QStringLiteral("请输入角色名字");
    const auto openingText = [&](const QString BookCharacterEntity::*member) -> std::optional<QString> {
        if (!opening) return std::nullopt;
        return (*opening).*member;
    };
    if (auto error = CharacterTextLimit::name.validate(name, QStringLiteral("角色名字"), openingText(&BookCharacterEntity::name)))
        return error;
    if (auto error = CharacterTextLimit::summary.validate(summary, QStringLiteral("一句话简介"),
                                                          openingText(&BookCharacterEntity::summary)))
        return error;

    const QHash<QString, core::Json> openingAliases =
        characterLimitItemsById(opening ? opening->aliases() : QList<core::Json>());
    for (int i = 0; i < aliases.size(); ++i) {
        const QString label = QStringLiteral("第%1个别名").arg(i + 1);
        if (auto error = CharacterTextLimit::alias.validate(characterLimitText(aliases[i], "name"), label,
                                                            characterLimitOpening(openingAliases, aliases[i], "name")))
            return error;
    }

    const QStringList openingTags = opening ? opening->tags() : QStringList();
    for (const QString &tag : tags) {
        // Tags carry no id, so the text itself is the link to the opening: an unchanged tag is its
        // own original, while an edited one counts as new.
        const std::optional<QString> original = openingTags.contains(tag) ? std::optional<QString>(tag) : std::nullopt;
        if (auto error = CharacterTextLimit::tag.validate(tag, QStringLiteral("自定义标签"), original)) return error;
    }

    const QHash<QString, core::Json> openingAttributes =
        characterLimitItemsById(opening ? opening->attributes() : QList<core::Json>());
    for (int i = 0; i < attributes.size(); ++i) {
        // Kept in a variable because the value's message quotes it, as in 属性「身高」的内容. The earlier
        // value is still looked up by id, so renaming an attribute does not detach it.
        const QString attributeName = characterLimitText(attributes[i], "name");
        if (auto error = CharacterTextLimit::attributeName.validate(
                attributeName, QStringLiteral("第%1项属性名称").arg(i + 1),
                characterLimitOpening(openingAttributes, attributes[i], "name")))
            return error;
        if (auto error = CharacterTextLimit::attributeValue.validate(
                characterLimitText(attributes[i], "value"), QStringLiteral("属性「%1」的内容").arg(attributeName),
                characterLimitOpening(openingAttributes, attributes[i], "value")))
            return error;
    }

    // The totals come last so that one overlong item is reported under its own label before the
    // list as a whole is refused.
    if (auto error = validateJson(aliases, QStringLiteral("角色别名"))) return error;
    if (auto error = validateJson(tags, QStringLiteral("角色标签"))) return error;
    return validateJson(attributes, QStringLiteral("角色属性"));
}

std::optional<QString> CharacterInputLimits::validateRelation(const QString &aToBLabel, const QString &bToALabel,
                                                              const QString &description,
                                                              const std::optional<BookCharacterRelationEntity> &stored)
{
    // Both directions share this label, so the message does not tell which of the two failed.
    const QString label = QStringLiteral("关系称谓");
    if (auto error = CharacterTextLimit::relationLabel.validate(
            aToBLabel, label, stored ? std::optional<QString>(stored->aToBLabel) : std::nullopt))
        return error;
    if (auto error = CharacterTextLimit::relationLabel.validate(
            bToALabel, label, stored ? std::optional<QString>(stored->bToALabel) : std::nullopt))
        return error;
    return CharacterTextLimit::relationDescription.validate(
        description, QStringLiteral("关系说明"), stored ? std::optional<QString>(stored->description) : std::nullopt);
}

std::optional<QString> CharacterInputLimits::validateAttributeNames(const QStringList &names)
{
    // No original is passed, so imported names are checked as new text, and the first failure ends
    // the loop.
    for (const QString &name : names)
        if (auto error = CharacterTextLimit::attributeName.validate(name, QStringLiteral("导入的属性名称"))) return error;
    return std::nullopt;
}

BookCharacterEntity CharacterInputLimits::snapshotOriginal(const BookCharacterEntity &character,
                                                           const QList<core::Json> &attributes)
{
    // The JSON round trip builds a separate entity, so setting the attributes leaves the given
    // character unchanged. The copy holds what toJson writes and fromJson reads back.
    BookCharacterEntity copy = BookCharacterEntity::fromJson(character.toJson());
    copy.setAttributes(attributes);
    return copy;
}

CharacterTextInputFormatter::CharacterTextInputFormatter(CharacterTextLimit limit, std::function<void()> onLimitExceeded)
    : m_limit(limit), m_onLimitExceeded(std::move(onLimitExceeded))
{
}

TextEditingValue CharacterTextInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                               const TextEditingValue &newValue)
{
    return decideLimitedEdit(m_memory, oldValue, newValue, [this](const TextEditingValue &base, const TextEditingValue &next) {
        // Text already over the limit may stay as long as it is but not grow. With a limit of 100
        // and a base of 120, the allowance is 120: an edit to 118 passes and one to 121 is
        // refused.
        const qsizetype allowance = std::max<qsizetype>(m_limit.maxLength(), CharacterTextLimit::length(base.text));
        // Equal text is accepted first, so a change of selection alone is not refused and does not
        // trigger the callback.
        if (next.text == base.text || CharacterTextLimit::length(next.text) <= allowance) return true;
        // The callback is optional; calling an empty std::function would throw.
        if (m_onLimitExceeded) m_onLimitExceeded();
        return false;
    });
}
