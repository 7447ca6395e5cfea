#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class IDUtil {
public:
    // A new record identifier: a random version-4 UUID as 32 lowercase hex digits,
    // without hyphens or braces.
    static QString getId();

    // Where getId draws from. Production always uses the system's secure random
    // source; tests install a source of their own so that ids (and the collisions a
    // caller must step around) are known in advance. A source may be called from any
    // thread; calls are serialised.
    using Source = std::function<QString()>;
    // Replaces the source for every later getId; an empty source puts the random one
    // back. Tests start each case with the random one.
    static void setSourceForTesting(Source source);
    // Ids shaped like getId's, drawn from a generator seeded with `seed`: the same
    // seed gives the same sequence.
    static Source seededSource(quint64 seed);
    // `ids` in order, then ids of `seededSource(seed)`.
    static Source scriptedSource(QStringList ids, quint64 seed = 1);
};
