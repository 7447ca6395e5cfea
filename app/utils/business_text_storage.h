#pragma once

// The storage limits of the service's text columns, by column key
// ("tb_" + table + "." + column). Every user text bound for one of them is checked
// against these before it is sent.

#include <QHash>
#include <QString>

#include <optional>

struct BusinessTextStorage {
    int maxCodePoints = 0;   // 0: no code-point limit
    int maxUtf8Bytes = 65535;

    bool operator==(const BusinessTextStorage &) const = default;

    // The limits of a key. No key gives 0 / 65535. A key that is not in the table is
    // a programming error: ArgumentError named "storageKey".
    static BusinessTextStorage forKey(const std::optional<QString> &storageKey);
    static bool isKnownKey(const QString &storageKey) { return table().contains(storageKey); }
    static const QHash<QString, BusinessTextStorage> &table();
};
