#pragma once

// What the reply fuzz shares: a seeded mutator of JSON replies (values of the wrong
// kind, missing and extra keys, huge and negative numbers, long texts, long lists,
// deep nesting, subtrees of other replies), the same for bytes, the filling of a
// record's empty reply with plausible values, and the bounds each reader is held to:
// the growth of the process's peak memory and the time the cases take (reported).

#include "core/json/json.h"

#include <QByteArray>
#include <QtGlobal>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fuzzreplies {

using core::Json;

// The seed every reader's run starts from: a failure is reproduced by running it again.
inline constexpr quint32 kFuzzSeed = 20261228;

// Peak memory growth a reader may cause over its whole run (the replies themselves are
// below 1 MiB each).
inline constexpr qint64 kMaxPeakGrowthKiB = 96 * 1024;

inline qint64 fuzzStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Runs `cases` cases of one reader, then checks the peak memory and reports the count
// and the time ("<reader>: <n> cases in <ms> ms").
inline void runFuzzReader(const char *reader, int cases, const std::function<void(int)> &oneCase)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = fuzzStatusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const bool trace = qEnvironmentVariableIsSet("SORV_FUZZ_TRACE");
    for (int i = 0; i < cases; ++i) {
        QElapsedTimer one;
        one.start();
        const qint64 hwm = trace ? fuzzStatusKiB("VmHWM:") : 0;
        oneCase(i);
        if (trace) {
            const qint64 grown = fuzzStatusKiB("VmHWM:") - hwm;
            if (one.elapsed() > 100 || grown > 20 * 1024)
                std::cout << "[fuzz trace] " << reader << " case " << i << ": " << one.elapsed() << " ms, +" << grown << " KiB" << std::endl;
        }
        if (::testing::Test::HasFatalFailure()) break;
    }
    const qint64 ms = timer.elapsed();
    const qint64 peak = fuzzStatusKiB("VmHWM:");
    std::cout << "[fuzz] " << reader << ": " << cases << " cases in " << ms << " ms" << std::endl;
    ::testing::Test::RecordProperty(std::string(reader) + "_cases", cases);
    ::testing::Test::RecordProperty(std::string(reader) + "_ms", int(ms));
#if !defined(__SANITIZE_ADDRESS__)
    if (peakReset && before > 0 && peak > 0) {
        EXPECT_LT(peak - before, kMaxPeakGrowthKiB) << reader << ": peak growth in KiB";
    }
#else
    Q_UNUSED(peakReset);
    Q_UNUSED(before);
    Q_UNUSED(peak);
#endif
}

// A record's reply with every key the record writes: keys left empty (null) get a value
// of the kind their name suggests, so the mutations start from a reply that reads.
inline Json fuzzFilledReply(Json value, const std::string &key = {})
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) it.value() = fuzzFilledReply(it.value(), it.key());
        return value;
    }
    if (value.is_array()) {
        for (Json &element : value) element = fuzzFilledReply(element, key);
        return value;
    }
    if (!value.is_null()) return value;
    std::string lower = key;
    for (char &c : lower) c = char(std::tolower(uchar(c)));
    const auto has = [&lower](const char *part) { return lower.find(part) != std::string::npos; };
    if (lower == "id" || (lower.size() > 2 && lower.substr(lower.size() - 2) == "id")) return 10086;
    if (has("time") || has("date") || (lower.size() > 2 && lower.substr(lower.size() - 2) == "at")) return 1765958400000;
    if (has("url") || has("avatar") || has("cover") || has("image") || has("icon") || has("key"))
        return "https://cdn.example.com/pic/a1.png";
    if (lower.rfind("is", 0) == 0 || lower.rfind("has", 0) == 0 || lower.rfind("can", 0) == 0 || has("enabled")) return true;
    if (has("count") || has("num") || has("total") || has("gold") || has("level") || has("days") || has("size")
        || has("score") || has("width") || has("height") || has("sort") || has("status") || has("type"))
        return 3;
    return "青柳的示例";
}

// Every key name in `value`, for the mutator's extra keys.
inline void fuzzCollectKeys(const Json &value, QList<std::string> &into)
{
    std::vector<const Json *> stack{&value};
    while (!stack.empty()) {
        const Json *node = stack.back();
        stack.pop_back();
        if (node->is_object()) {
            for (auto it = node->begin(); it != node->end(); ++it) {
                if (!into.contains(it.key())) into.append(it.key());
                stack.push_back(&it.value());
            }
        } else if (node->is_array()) {
            for (const Json &element : *node) stack.push_back(&element);
        }
    }
}

class FuzzMutator {
public:
    explicit FuzzMutator(quint32 seed) : m_random(seed) {}

    quint32 next() { return m_random(); }
    int below(int n) { return n <= 0 ? 0 : int(m_random() % quint32(n)); }

    // `seed` changed in 1 to 6 places; `donors` give subtrees and key names. A reply
    // that grew past kMaxReplyNodes nodes or kMaxReplyTextBytes of text is made again
    // with fewer edits (the readers are held to replies of a real size).
    Json mutate(const Json &seed, const QList<Json> &donors, const QList<std::string> &keys)
    {
        for (int edits = 1 + below(6); edits > 0; --edits) {
            Json reply = seed;
            for (int e = 0; e < edits; ++e) edit(reply, donors, keys);
            if (withinReplySize(reply)) return reply;
        }
        Json reply = seed;
        std::vector<Json *> nodes = nodesOf(reply);
        *nodes.at(size_t(below(int(nodes.size())))) = randomScalar();
        return reply;
    }

    static constexpr qsizetype kMaxReplyNodes = 60000;
    static constexpr qsizetype kMaxReplyTextBytes = 1 << 20;

    // The nodes of `value`, counted up to kMaxReplyNodes + 1.
    static qsizetype nodeCount(const Json &value)
    {
        qsizetype count = 0;
        std::vector<const Json *> stack{&value};
        while (!stack.empty() && count <= kMaxReplyNodes) {
            const Json *node = stack.back();
            stack.pop_back();
            ++count;
            if (node->is_structured())
                for (const Json &child : *node) stack.push_back(&child);
        }
        return count;
    }

    static bool withinReplySize(const Json &reply)
    {
        qsizetype nodes = 0;
        qsizetype text = 0;
        std::vector<const Json *> stack{&reply};
        while (!stack.empty()) {
            const Json *node = stack.back();
            stack.pop_back();
            if (++nodes > kMaxReplyNodes) return false;
            if (node->is_string()) text += qsizetype(node->get_ref<const std::string &>().size());
            if (text > kMaxReplyTextBytes) return false;
            if (node->is_object()) {
                for (auto it = node->begin(); it != node->end(); ++it) {
                    text += qsizetype(it.key().size());
                    stack.push_back(&it.value());
                }
            } else if (node->is_array()) {
                for (const Json &element : *node) stack.push_back(&element);
            }
        }
        return true;
    }

    // `seed` with bytes flipped, cut, repeated or spliced.
    QByteArray mutateBytes(QByteArray bytes, const QList<QByteArray> &donors)
    {
        const int edits = 1 + below(5);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(next() % quint32(bytes.size()));
            switch (below(7)) {
            case 0:
                if (!bytes.isEmpty()) bytes[at] = char(next());
                break;
            case 1: bytes.truncate(at); break;
            case 2: bytes.remove(at, below(16)); break;
            case 3: bytes.insert(at, bytes.mid(at, below(64)).repeated(1 + below(40))); break;
            case 4: {
                const QByteArray &donor = donors.at(below(int(donors.size())));
                bytes.insert(at, donor.mid(below(int(donor.size())), below(200)));
                break;
            }
            case 5: {
                static const char *const pieces[] = {"\"", "{", "}", "[", "]", ",", ":", "null", "1e999", "-0", "\\u0000",
                                                     "\\ud800", "\xff", "\xc0\x80", "\xed\xa0\x80", "99999999999999999999"};
                bytes.insert(at, pieces[below(int(std::size(pieces)))]);
                break;
            }
            case 6: bytes.insert(at, QByteArray(below(3) == 0 ? 2000 : 20, below(2) ? '[' : '{')); break;
            }
        }
        return bytes;
    }

    Json randomScalar()
    {
        switch (below(22)) {
        case 0: return nullptr;
        case 1: return true;
        case 2: return false;
        case 3: return 0;
        case 4: return -1;
        case 5: return std::numeric_limits<qint64>::max();
        case 6: return std::numeric_limits<qint64>::min();
        case 7: return std::numeric_limits<quint64>::max();
        case 8: return 1e308;
        case 9: return -1e308;
        case 10: return 3.75;
        case 11: return -0.0;
        case 12: return "";
        case 13: return "中文与😀";
        case 14: return "123";
        case 15: return "-9223372036854775809";
        case 16: return "1e999";
        case 17: return "true";
        case 18: return std::string(1 + below(3) * 30000, 'x');
        case 19: return std::string("a\0b", 3);
        case 20: return "\xed\xa0\x80";
        default: return 4294967296;
        }
    }

private:
    // The nodes of `root` (at most 4096 of them, in document order).
    static std::vector<Json *> nodesOf(Json &root)
    {
        std::vector<Json *> out;
        std::vector<Json *> stack{&root};
        while (!stack.empty() && out.size() < 4096) {
            Json *node = stack.back();
            stack.pop_back();
            out.push_back(node);
            if (node->is_object()) {
                for (auto it = node->begin(); it != node->end(); ++it) stack.push_back(&it.value());
            } else if (node->is_array()) {
                for (Json &element : *node) stack.push_back(&element);
            }
        }
        return out;
    }

    Json deepNest(Json inner, int depth)
    {
        const bool arrays = below(2) == 0;
        for (int d = 0; d < depth; ++d) {
            Json wrapper = arrays ? Json::array() : Json::object();
            if (arrays) wrapper.push_back(std::move(inner));
            else wrapper["replies"] = std::move(inner);
            inner = std::move(wrapper);
        }
        return inner;
    }

    void edit(Json &root, const QList<Json> &donors, const QList<std::string> &keys)
    {
        std::vector<Json *> nodes = nodesOf(root);
        Json &node = *nodes.at(size_t(below(int(nodes.size()))));
        const std::string key = keys.isEmpty() ? std::string("id") : keys.at(below(int(keys.size())));
        switch (below(12)) {
        case 0:
        case 1: node = randomScalar(); break;
        case 2: node = below(2) ? Json::array() : Json::object(); break;
        case 3:
            if (node.is_object() && !node.empty()) node.erase(std::next(node.begin(), below(int(node.size()))));
            else if (node.is_array() && !node.empty()) node.erase(node.begin() + below(int(node.size())));
            break;
        case 4:
            if (node.is_object()) node[key] = below(2) ? randomScalar() : donors.at(below(int(donors.size())));
            else node = Json{{key, randomScalar()}};
            break;
        case 5:
            // Copies, as many as the reply's size allows.
            if (node.is_array() && !node.empty()) {
                const Json &copy = node.at(size_t(below(int(node.size()))));
                const qsizetype each = nodeCount(copy);
                const int times = int(std::min<qsizetype>(below(4) == 0 ? 2000 : 20, kMaxReplyNodes / each));
                const Json kept = copy;
                for (int t = 0; t < times; ++t) node.push_back(kept);
            } else {
                const int times = int(std::min<qsizetype>(50, kMaxReplyNodes / nodeCount(node)));
                Json list = Json::array();
                for (int t = 0; t < times; ++t) list.push_back(node);
                node = std::move(list);
            }
            break;
        case 6: node = Json::array({node}); break;
        case 7: {
            // (Deeper values are the regression cases' own: copying one here recurses.)
            static const int depths[] = {9, 40, 200, 600};
            node = deepNest(node, depths[below(4)]);
            break;
        }
        case 8: node = donors.at(below(int(donors.size()))); break;
        case 9:
            if (node.is_object() && !node.empty()) {
                // The same value under another record's key.
                auto it = std::next(node.begin(), below(int(node.size())));
                Json moved = it.value();
                node.erase(it);
                node[key] = std::move(moved);
            }
            break;
        case 10:
            if (node.is_number_integer()) node = node.get<qint64>() + qint64(below(3)) - 1;
            else if (node.is_string()) node = node.get<std::string>() + node.get<std::string>();
            break;
        default:
            if (node.is_object()) for (auto it = node.begin(); it != node.end(); ++it) it.value() = randomScalar();
            break;
        }
    }

    std::mt19937 m_random;
};

} // namespace fuzzreplies
