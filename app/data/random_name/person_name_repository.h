#pragma once

// One cached load of the person-name generator per (country, gender): country 0 中国,
// 1 日本, 2 欧美; gender 0 男, 1 女. Each waits for the seeding first; loads of one pair
// share one task, and a failed load is forgotten so the next one reads again.

#include "core/async.h"
#include "utils/person_name_generator.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <memory>

class PersonNameRepository {
public:
    using Generator = std::shared_ptr<const PersonNameGenerator>;

    QCoro::Task<Generator> load(int country, int gender);

private:
    std::shared_ptr<QHash<int, core::Completer<Generator>>> m_cache =
        std::make_shared<QHash<int, core::Completer<Generator>>>();
};

// The five other kinds: random whole names, or bodies joined to suffixes.
class RandomNameLists {
public:
    // Up to 21 random rows of `type`, their contents in the order returned.
    static QCoro::Task<QStringList> wholeNames(QString type);
    // Bodies (location "1") and suffixes (location "2") of `type`, composed.
    static QCoro::Task<QStringList> composedNames(QString type, QString customSuffix);
    // Exactly 21 names, body i mod bodies followed by the custom suffix when given,
    // else by suffix i mod suffixes; empty without bodies or without any suffix.
    static QStringList compose(const QStringList &bodies, const QStringList &suffixes, const QString &customSuffix);
};
