#pragma once

// The identities the sync engine replaced in one repair: per kind of record (the
// names of SyncDataCategory: "book", "chapter", …) a map from the old id to the new one.
// A result is a copy of the maps it was made from and cannot be changed afterwards.

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class SyncIdentityRepairResult {
public:
    using Replacements = QMap<QString, QString>; // old id → new id

    SyncIdentityRepairResult() = default;
    explicit SyncIdentityRepairResult(QMap<QString, Replacements> byKind);

    // That kind's replacements; an empty map when there are none.
    Replacements replacementsFor(const QString &kind) const { return m_byKind.value(kind); }
    Replacements bookReplacements() const { return replacementsFor(QStringLiteral("book")); }
    Replacements volumeReplacements() const { return replacementsFor(QStringLiteral("volume")); }
    Replacements chapterReplacements() const { return replacementsFor(QStringLiteral("chapter")); }

    // Every kind that has at least one replacement, with its map.
    const QMap<QString, Replacements> &byKind() const { return m_byKind; }
    bool isEmpty() const { return m_byKind.isEmpty(); }

    bool operator==(const SyncIdentityRepairResult &other) const = default;

private:
    QMap<QString, Replacements> m_byKind;
};

// A view's reaction to new replacements. It may finish later: the next listener is
// called only once it has completed.
using SyncIdentityRepairListener = std::function<QCoro::Task<void>(SyncIdentityRepairResult)>;
// The same for a view that reacts at once.
using SyncIdentityRepairHandler = std::function<void(const SyncIdentityRepairResult &)>;
