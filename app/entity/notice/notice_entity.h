#pragma once

// One activity notice of the notice dialog: an image card that opens the activity's
// web page. Times are date-time texts (DateTimeText).

#include "core/json/json_fields.h"

#include <QList>
#include <QString>

#include <optional>

struct NoticeEntity {
    static constexpr const char *jsonTypeName = "NoticeEntity";

    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> url;
    std::optional<QString> imgUrl;
    std::optional<QString> endAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // The settings key of the notices the notice dialog showed last.
    static constexpr const char *kNoticeIdsKey = "NoticeIdsKey";
    // The identifiers in order, joined with "," ("null" for a notice without one): what
    // "NoticeIdsKey" holds and what the main page's red dot compares with it.
    static QString joinIds(const QList<NoticeEntity> &notices);

    static const core::JsonFields<NoticeEntity> &jsonFields();
    static NoticeEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const NoticeEntity &other) const = default;
};
