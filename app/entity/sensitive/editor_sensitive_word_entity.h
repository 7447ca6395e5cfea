#pragma once

// The account's cloud list of sensitive words as the service sends it, and as the
// editor configuration keeps it between runs.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace core {
using Json = nlohmann::ordered_json;
template<typename R>
class JsonFields;
} // namespace core

// One cloud word.
struct EditorSensitiveWordItemEntity {
    static constexpr const char *jsonTypeName = "EditorSensitiveWordItemEntity";

    qint64 id = 0;
    QString word;
    QString updatedAt;

    bool operator==(const EditorSensitiveWordItemEntity &) const = default;

    static const core::JsonFields<EditorSensitiveWordItemEntity> &jsonFields();
    static EditorSensitiveWordItemEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

// The cloud word list reply: the service's switch, how many words the account may
// keep, and the words.
struct EditorSensitiveWordListEntity {
    static constexpr const char *jsonTypeName = "EditorSensitiveWordListEntity";

    bool enabled = false;
    qint64 limit = 0;
    QList<EditorSensitiveWordItemEntity> items;

    bool operator==(const EditorSensitiveWordListEntity &) const = default;

    static const core::JsonFields<EditorSensitiveWordListEntity> &jsonFields();
    // A member that is missing or does not convert keeps its default; "items" that is
    // not a list, or holds an element that is not a word object, reads as empty.
    static EditorSensitiveWordListEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
