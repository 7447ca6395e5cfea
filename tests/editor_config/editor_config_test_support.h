#pragma once

// Shared pieces of the editor configuration tests: a double for the neighbouring
// subsystems, a store seeded with fixture values, and a capture of log lines.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "core/locator.h"
#include "event/app_events.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/hive_util.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>
#include "core/json/json.h"

#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace editorconfigtest {

class FakeNeighbours final : public EditorConfigNeighbours {
public:
    QStringList soundSetNames = {QStringLiteral("钢琴"), QStringLiteral("泉水"), QStringLiteral("水滴")};
    bool login = false;
    bool ready = false;
    std::optional<qint64> user;
    qint64 generation = 0;

    QList<bool> keepAwake;
    int clearIndexCalls = 0;
    int fishingSyncs = 0;
    QList<std::tuple<bool, QString, double, double>> soundConfigs;

    // A session change to `id` (published ready at once, unless told otherwise).
    void signIn(qint64 id, bool readyNow = true)
    {
        ++generation;
        login = true;
        ready = readyNow;
        user = id;
    }
    void signOut()
    {
        ++generation;
        login = false;
        ready = false;
        user.reset();
    }

    QStringList keyboardSoundSetNames() const override { return soundSetNames; }
    void setupSoundConfig(bool enabled, const QString &setName, double volume, double rate) override
    {
        soundConfigs.append({enabled, setName, volume, rate});
    }
    void syncFishingReminderTimer() override { ++fishingSyncs; }
    void clearCustomSensitiveIndexes() override { ++clearIndexCalls; }
    bool isLogin() const override { return login; }
    bool isSessionReady() const override { return ready; }
    std::optional<qint64> userId() const override { return user; }
    qint64 sessionGeneration() const override { return generation; }
    void setKeepAwake(bool on) override { keepAwake.append(on); }
};

// Every stored key with its value.
inline QMap<QString, HiveValue> storeContents()
{
    HiveUtil hive;
    QMap<QString, HiveValue> out;
    for (const QString &key : hive.keysWithPrefix(QString())) out.insert(key, *hive.value(key));
    return out;
}

inline std::string describe(const HiveValue &value)
{
    return std::visit(
        [](const auto &v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) return v ? "true" : "false";
            else if constexpr (std::is_same_v<V, qint64>) return "int " + std::to_string(v);
            else if constexpr (std::is_same_v<V, double>) return "double " + std::to_string(v);
            else if constexpr (std::is_same_v<V, QString>) return "\"" + v.toStdString() + "\"";
            else if constexpr (std::is_same_v<V, QStringList>) return "[" + v.join(QLatin1Char(',')).toStdString() + "]";
            else return "int list";
        },
        value.storage());
}

inline std::string describe(const QMap<QString, HiveValue> &map)
{
    std::string out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out += it.key().toStdString() + "=" + describe(it.value()) + "; ";
    return out;
}

// Keys whose value the run between `before` and `after` added or changed (a stored
// NaN counts as unchanged).
inline QMap<QString, HiveValue> writtenBetween(const QMap<QString, HiveValue> &before,
                                               const QMap<QString, HiveValue> &after)
{
    QMap<QString, HiveValue> out;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        auto old = before.constFind(it.key());
        if (old == before.constEnd() || describe(*old) != describe(it.value())) out.insert(it.key(), it.value());
    }
    return out;
}

// Opens the store, writes the fixture values and waits until they are on disk.
inline void seedStore(const QMap<QString, HiveValue> &values)
{
    testenv::await(HiveUtil::init());
    HiveUtil hive;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) hive.setBool(it.key(), it.value());
    testenv::await(HiveUtil::flush());
}

// Collects our own log lines (level and message) while installed.
class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // Messages of `level` ("warn", "error", ...) that contain `part`.
    QStringList matching(const QString &level, const QString &part) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous = nullptr;
};

// A fresh controller over the current store, registered as the app-wide one.
class EditorConfigTest : public ::testing::Test {
protected:
    void SetUp() override { time = testenv::VirtualTime::install(); }

    std::shared_ptr<EditorConfigLogic> start(const QMap<QString, HiveValue> &fixture = {})
    {
        seedStore(fixture);
        logic = EditorConfigLogic::registerGlobal(neighbours);
        testenv::await(HiveUtil::flush());
        return logic;
    }

    // Counts the store's disk statements caused by what `action` starts.
    quint64 diskStatementsOf(const std::function<void()> &action)
    {
        testenv::await(HiveUtil::flush());
        const quint64 before = HiveUtil::diskStatementCount();
        action();
        testenv::await(HiveUtil::flush());
        return HiveUtil::diskStatementCount() - before;
    }

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<FakeNeighbours> neighbours = std::make_shared<FakeNeighbours>();
    std::shared_ptr<EditorConfigLogic> logic;
};

} // namespace editorconfigtest
