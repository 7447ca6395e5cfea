#pragma once

// The limits of every text an author types for a character, a character group or a
// relation, and the checks run when one is saved. A value that was already longer than
// its limit when the dialog opened (stored earlier, synced, imported) may be saved
// unchanged or shortened, never lengthened: at save time a value is measured against
// the larger of its limit and its opening value.

#include "utils/text_editing_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {
using Json = nlohmann::ordered_json;
} // namespace core

struct BookCharacterEntity;
struct BookCharacterRelationEntity;

class CharacterTextLimit {
public:
    // A whole alias, tag or attribute list may take this many UTF-16 units as JSON.
    static constexpr int kMaxListJsonLength = 262'144;

    constexpr CharacterTextLimit(int maxLength, const char *storageKey = nullptr)
        : m_maxLength(maxLength), m_storageKey(storageKey)
    {
    }

    int maxLength() const { return m_maxLength; }
    std::optional<QString> storageKey() const;

    // Visible characters (grapheme clusters).
    static qsizetype length(const QString &text);
    // The refusal text, or nothing; `original` is the opening value.
    std::optional<QString> validate(const QString &text, const QString &label,
                                    const std::optional<QString> &original = std::nullopt) const;
    // "<label>最多<N>字", the toast while typing.
    QString message(const QString &label) const;

    static const CharacterTextLimit name;
    static const CharacterTextLimit summary;
    static const CharacterTextLimit alias;
    static const CharacterTextLimit tag;
    static const CharacterTextLimit attributeName;
    static const CharacterTextLimit attributeValue;
    static const CharacterTextLimit groupName;
    static const CharacterTextLimit outlineTitle;
    static const CharacterTextLimit relationLabel;
    static const CharacterTextLimit relationDescription;

private:
    int m_maxLength;
    const char *m_storageKey;
};

class CharacterInputLimits {
public:
    // The first error of a character about to be saved, in the order the form shows
    // its fields; `opening` is the character as the dialog opened (snapshotOriginal),
    // none for a new one. Name and summary are the trimmed texts.
    static std::optional<QString> validateCharacter(const QList<core::Json> &aliases, const QList<core::Json> &attributes,
                                                    const QString &name, const QString &summary,
                                                    const std::optional<BookCharacterEntity> &opening,
                                                    const QStringList &tags);
    static std::optional<QString> validateRelation(const QString &aToBLabel, const QString &bToALabel,
                                                   const QString &description,
                                                   const std::optional<BookCharacterRelationEntity> &stored);
    static std::optional<QString> validateAttributeNames(const QStringList &names);
    // The character as the form opened it: a copy through its JSON form, with the
    // attributes the form holds (the form gives id-less attributes fresh ids).
    static BookCharacterEntity snapshotOriginal(const BookCharacterEntity &character, const QList<core::Json> &attributes);

    // The list encoded as it is stored: "<label>总内容过多，请减少后保存" over the
    // limit, "<label>格式不正确" when a value cannot be encoded.
    static std::optional<QString> validateJson(const QList<core::Json> &list, const QString &label);
    static std::optional<QString> validateJson(const QStringList &list, const QString &label);
};

// Refuses typing past a character field's limit: the allowance is the larger of the
// limit and the text before the edit; a refused edit leaves the text as it was (a paste
// is never cut to fit), and a composition that ends over the allowance returns to the
// text before it began. An input method may show any amount while it composes.
class CharacterTextInputFormatter {
public:
    CharacterTextInputFormatter(CharacterTextLimit limit, std::function<void()> onLimitExceeded);

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue);

private:
    CharacterTextLimit m_limit;
    std::function<void()> m_onLimitExceeded;
    TextCompositionMemory m_memory;
};
