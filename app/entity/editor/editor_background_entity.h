#pragma once

// The account's cloud backgrounds as the service sends them, and as the editor
// configuration keeps them between runs.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace core {
using Json = nlohmann::ordered_json;
template<typename R>
class JsonFields;
} // namespace core

// One cloud background.
struct EditorBackgroundItemEntity {
    static constexpr const char *jsonTypeName = "EditorBackgroundItemEntity";

    QString id;
    QString qiniuKey; // the object-storage key, also the picture's address
    bool selected = false;
    qint64 sizeBytes = 0;
    QString mimeType;
    QString updatedAt;

    bool operator==(const EditorBackgroundItemEntity &) const = default;

    static const core::JsonFields<EditorBackgroundItemEntity> &jsonFields();
    static EditorBackgroundItemEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

// The list reply: the service's switch, how many backgrounds the account may keep, and
// the backgrounds in the service's order.
struct EditorBackgroundListEntity {
    static constexpr const char *jsonTypeName = "EditorBackgroundListEntity";

    QString clientFamily;
    bool enabled = false;
    qint64 limit = 0;
    QList<EditorBackgroundItemEntity> items;

    bool operator==(const EditorBackgroundListEntity &) const = default;

    static const core::JsonFields<EditorBackgroundListEntity> &jsonFields();
    // A member that is missing or does not convert keeps its default; "items" that is
    // not a list of objects reads as empty.
    static EditorBackgroundListEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
