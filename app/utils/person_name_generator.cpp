/*
 * Sorts surnames and given names into length groups, pairs the groups into pools, and draws random
 * distinct names from them. availableLengths() and generate() both start from pools(), so with the
 * same arguments the lengths offered are the ones generate() can filter by. draw() numbers all
 * combinations across the pools and picks numbers without repeating any.
 */
#include "utils/person_name_generator.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <random>
#include <unordered_map>

int PersonNameGenerator::graphemeLength(const QString &text)
{
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// m_foreign is set before the body runs, as group() reads it to measure lengths.
PersonNameGenerator::PersonNameGenerator(const QStringList &surnames, const QStringList &givenNames, bool foreign)
    : m_foreign(foreign)
{
    m_surnames = group(surnames);
    m_givenNames = group(givenNames);
}

PersonNameGenerator::Groups PersonNameGenerator::group(const QStringList &texts) const
{
    Groups groups;
    QSet<QString> seen;
    for (const QString &raw : texts) {
        const QString text = raw.trimmed();
        if (seen.contains(text)) continue;
        seen.insert(text);
        QString measured = text;
        // The dot is left out of the length only; the stored text keeps it, so "A·B" counts as 2.
        // Blank or dot-only entries measure 0 and are dropped.
        if (m_foreign) measured.remove(QChar(kForeignDot));
        const int length = graphemeLength(measured);
        if (length == 0) continue;
        auto found = std::find_if(groups.begin(), groups.end(), [length](const auto &g) { return g.first == length; });
        if (found == groups.end()) groups.push_back({length, QStringList{text}});
        else found->second.append(text);
    }
    return groups;
}

std::vector<PersonNameGenerator::Pool> PersonNameGenerator::pools(const QString &givenName, const QString &surname,
                                                                 std::optional<int> surnameLength) const
{
    const QString customGiven = givenName.trimmed();
    const QString customSurname = surname.trimmed();
    // With both parts given there is nothing to draw, so no pools come back.
    if (!customGiven.isEmpty() && !customSurname.isEmpty()) return {};
    const Groups surnames = customSurname.isEmpty() ? m_surnames : group({customSurname});
    const Groups givens = customGiven.isEmpty() ? m_givenNames : group({customGiven});
    std::vector<Pool> out;
    for (const auto &[ls, s] : surnames) {
        // The length filter applies to listed surnames only; a custom surname is used whatever its
        // length.
        if (customSurname.isEmpty() && surnameLength && ls != *surnameLength) continue;
        // Surname lengths 1 and 2 with given-name lengths 1 and 2 make four pools, of lengths 2,
        // 3, 3 and 4.
        for (const auto &[lg, g] : givens) out.push_back({s, g, ls + lg});
    }
    return out;
}

QList<int> PersonNameGenerator::availableLengths(const QString &givenName, const QString &surname,
                                                 std::optional<int> surnameLength) const
{
    QList<int> lengths;
    for (const Pool &pool : pools(givenName, surname, surnameLength))
        if (!lengths.contains(pool.length)) lengths.append(pool.length);
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

QStringList PersonNameGenerator::generate(std::optional<int> fullLength, const QString &givenName,
                                          const QString &surname, std::optional<int> surnameLength) const
{
    std::vector<Pool> kept;
    for (Pool &pool : pools(givenName, surname, surnameLength))
        if (!fullLength || pool.length == *fullLength) kept.push_back(std::move(pool));
    return draw(kept);
}

QStringList PersonNameGenerator::draw(const std::vector<Pool> &pools) const
{
    // Unsigned 64-bit throughout: a pool of 2^32 combinations or more must not wrap.
    std::vector<quint64> sizes;
    sizes.reserve(pools.size());
    quint64 total = 0;
    for (const Pool &pool : pools) {
        const quint64 size = quint64(pool.surnames.size()) * quint64(pool.givenNames.size());
        sizes.push_back(size);
        total += size;
    }
    QStringList names;
    QSet<QString> seen;
    // Stands for a shuffled array of all indices: a missing key means the slot still holds its own
    // index. It stays small because each draw adds at most one entry.
    std::unordered_map<quint64, quint64> swapped;
    std::mt19937_64 random{std::random_device{}()};
    quint64 remaining = total;
    while (remaining >= 1 && names.size() < kMaxNames) {
        // With 5 left, drawing r=1 takes 1 and puts 4 in slot 1; drawing r=1 again takes 4 and
        // puts 3 there.
        const quint64 r = std::uniform_int_distribution<quint64>(0, remaining - 1)(random);
        const auto at = swapped.find(r);
        quint64 chosen = r;
        if (at != swapped.end()) {
            chosen = at->second;
            swapped.erase(at);
        }
        --remaining;
        if (r != remaining) {
            const auto last = swapped.find(remaining);
            quint64 lastValue = remaining;
            if (last != swapped.end()) {
                lastValue = last->second;
                swapped.erase(last);
            }
            swapped[r] = lastValue;
        } else {
            swapped.erase(remaining);
        }
        quint64 index = chosen;
        for (size_t p = 0; p < pools.size(); ++p) {
            // With sizes 6 and 4, chosen 7 becomes index 1 of the second pool. Pools of size 0 are
            // always passed over, so g below is never 0.
            if (index >= sizes[p]) {
                index -= sizes[p];
                continue;
            }
            const Pool &pool = pools[p];
            const quint64 g = quint64(pool.givenNames.size());
            const QString &s = pool.surnames[qsizetype(index / g)];
            const QString &given = pool.givenNames[qsizetype(index % g)];
            const QString name = m_foreign ? given + QChar(kForeignDot) + s : s + given;
            // Different splits can spell the same name, such as "欧"+"阳明" and "欧阳"+"明". The repeat
            // uses up a draw but adds nothing, and the loop goes on until the limit or the last
            // combination.
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
            break;
        }
    }
    return names;
}
