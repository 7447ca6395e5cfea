#pragma once

// Person names drawn from surnames and given names grouped by their length in
// user-perceived characters. A pool pairs one surname length with one given-name
// length; a draw is a Fisher-Yates shuffle over every combination of the chosen pools,
// held in a sparse map, so no cross product is ever built. Indices are 64-bit: pools of
// more than 2^32 combinations draw like any other.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class PersonNameGenerator {
public:
    static constexpr int kMaxNames = 21;
    // U+00B7, between given name and surname in foreign style.
    static constexpr char16_t kForeignDot = 0x00B7;

    struct Pool {
        QStringList surnames;
        QStringList givenNames;
        int length = 0;
    };
    // Length → texts, both in order of first appearance.
    using Groups = std::vector<std::pair<int, QStringList>>;

    PersonNameGenerator(const QStringList &surnames, const QStringList &givenNames, bool foreign);

    QList<int> availableLengths(const QString &givenName, const QString &surname,
                                std::optional<int> surnameLength) const;
    QStringList generate(std::optional<int> fullLength, const QString &givenName, const QString &surname,
                         std::optional<int> surnameLength) const;

    bool isForeign() const { return m_foreign; }
    const Groups &surnameGroups() const { return m_surnames; }
    const Groups &givenNameGroups() const { return m_givenNames; }
    Groups group(const QStringList &texts) const;
    std::vector<Pool> pools(const QString &givenName, const QString &surname, std::optional<int> surnameLength) const;
    // Up to kMaxNames distinct names from the pools (exposed for pools too large to
    // build from lists, in tests and benchmarks).
    QStringList draw(const std::vector<Pool> &pools) const;

    // User-perceived characters (extended grapheme clusters).
    static int graphemeLength(const QString &text);

private:
    Groups m_surnames;
    Groups m_givenNames;
    bool m_foreign;
};
