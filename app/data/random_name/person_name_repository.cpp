/*
 * Serves name parts and name lists from the local name table, waiting for the seeding before each
 * query. PersonNameRepository keeps one Completer per country and gender, so overlapping callers
 * wait for one detached load. RandomNameLists keeps nothing and queries afresh on each call;
 * compose joins the results without database access.
 */
#include "data/random_name/person_name_repository.h"

#include "data/local/mapper/db_random_name.h"
#include "data/random_name/random_name_util.h"

namespace {

// Takes the shared map rather than the repository, so a load that outlives the repository still
// has a map to edit.
QCoro::Task<> loadPersonNames(int country, int gender, core::Completer<PersonNameRepository::Generator> done,
                              std::shared_ptr<QHash<int, core::Completer<PersonNameRepository::Generator>>> cache,
                              int key)
{
    try {
        QCoro::Task<> seeding = RandomNameUtil::ensureInitialized();
        co_await std::move(seeding);
        // The table's codes start at 1: country 0 with gender 1 queries "1" and "2".
        QCoro::Task<QList<RandomNameEntity>> reading =
            DBRandomName::findPersonNameParts(QString::number(country + 1), QString::number(gender + 1));
        const QList<RandomNameEntity> rows = co_await std::move(reading);
        QStringList surnames;
        QStringList givenNames;
        for (const RandomNameEntity &row : rows) {
            const QString location = row.location.isSet() ? row.location.value() : QString();
            const QString content = row.content.isSet() ? row.content.value() : QString();
            if (location == QLatin1String("1")) surnames.append(content);
            else if (location == QLatin1String("2")) givenNames.append(content);
        }
        // The last argument is true only for country 2, 欧美.
        done.complete(std::make_shared<const PersonNameGenerator>(surnames, givenNames, country == 2));
    } catch (...) {
        // Removed before the failure is published, so a waiter that retries at once starts a new
        // load.
        cache->remove(key);
        done.fail(std::current_exception());
    }
}

// An unset content becomes an empty text, so the list stays as long as the rows.
QStringList contentsOf(const QList<RandomNameEntity> &rows)
{
    QStringList out;
    for (const RandomNameEntity &row : rows) out.append(row.content.isSet() ? row.content.value() : QString());
    return out;
}

} // namespace

QCoro::Task<PersonNameRepository::Generator> PersonNameRepository::load(int country, int gender)
{
    // Gives 0 to 5: country 1 with gender 1 is 3. Gender must be 0 or 1, or pairs would share a
    // key.
    const int key = country * 2 + gender;
    if (m_cache->contains(key)) return m_cache->value(key).future();
    core::Completer<Generator> fresh;
    // Inserted before the load starts: a QCoro task runs at once up to its first real wait, and an
    // early failure must find the entry to remove.
    m_cache->insert(key, fresh);
    core::spawnDetached(loadPersonNames(country, gender, fresh, m_cache, key), QStringLiteral("PersonNameRepository.load"));
    return fresh.future();
}

QStringList RandomNameLists::compose(const QStringList &bodies, const QStringList &suffixes, const QString &customSuffix)
{
    const QString custom = customSuffix.trimmed();
    // Also keeps the modulo operations below from dividing by zero.
    if (bodies.isEmpty() || (custom.isEmpty() && suffixes.isEmpty())) return {};
    QStringList names;
    // With 2 bodies and 3 suffixes, i = 4 joins body 0 to suffix 1; pairs repeat from i = 6.
    for (int i = 0; i < DBRandomName::kRandomPickLimit; ++i)
        names.append(bodies[i % bodies.size()] + (custom.isEmpty() ? suffixes[i % suffixes.size()] : custom));
    return names;
}

QCoro::Task<QStringList> RandomNameLists::wholeNames(QString type)
{
    QCoro::Task<> seeding = RandomNameUtil::ensureInitialized();
    co_await std::move(seeding);
    QCoro::Task<QList<RandomNameEntity>> reading = DBRandomName::findRandomNameList(type);
    const QList<RandomNameEntity> rows = co_await std::move(reading);
    co_return contentsOf(rows);
}

QCoro::Task<QStringList> RandomNameLists::composedNames(QString type, QString customSuffix)
{
    QCoro::Task<> seeding = RandomNameUtil::ensureInitialized();
    co_await std::move(seeding);
    QCoro::Task<QList<RandomNameEntity>> readingBodies = DBRandomName::findRandomNameList(type, QStringLiteral("1"));
    const QList<RandomNameEntity> bodies = co_await std::move(readingBodies);
    QCoro::Task<QList<RandomNameEntity>> readingSuffixes = DBRandomName::findRandomNameList(type, QStringLiteral("2"));
    const QList<RandomNameEntity> suffixes = co_await std::move(readingSuffixes);
    co_return compose(contentsOf(bodies), contentsOf(suffixes), customSuffix);
}
