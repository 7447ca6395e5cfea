// Writes settings from a process of its own, so tests can restart or kill a writer.
//
//   hive_probe types   writes one value of every type, prints "done" and exits
//   hive_probe loop    counts "counter" up from its stored value, with a payload per
//                      step, printing "committed <n>" after each flush, until killed
//
// The settings folder comes from the inherited XDG variables, like the application.

#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <limits>

namespace {

QCoro::Task<int> writeTypes()
{
    // Values are made outside the co_await expressions: GCC 12 cannot keep the array
    // behind a braced list in a coroutine frame.
    const QString text = QString::fromUtf8("第一章 风起 👩‍💻 \"quoted\"\n");
    const QStringList strings = {QString::fromUtf8("{\"a\":1}"), QString(), QString::fromUtf8("章")};
    QMap<QString, QString> batch;
    batch.insert(QString::fromUtf8("batch.a"), QString::fromUtf8("A"));
    batch.insert(QString::fromUtf8("batch.b"), QString::fromUtf8("B"));
    const QList<qint64> ints = {std::numeric_limits<qint64>::min(), -1, 0, 9007199254740993LL,
                                std::numeric_limits<qint64>::max()};
    HiveUtil hive;
    co_await hive.setBool("bool.true", true);
    co_await hive.setBool("bool.false", false);
    co_await hive.setInt("int.max", std::numeric_limits<qint64>::max());
    co_await hive.setInt("int.min", std::numeric_limits<qint64>::min());
    co_await hive.setInt("int.zero", 0);
    co_await hive.setDouble("double.tenth", 0.1);
    co_await hive.setDouble("double.whole", 2.0);
    co_await hive.setDouble("double.negativeZero", -0.0);
    co_await hive.setDouble("double.infinity", std::numeric_limits<double>::infinity());
    co_await hive.setString("string.text", text);
    co_await hive.setString("string.empty", QString());
    co_await hive.setStringList("stringList.values", strings);
    co_await hive.setStringList("stringList.empty", QStringList());
    co_await hive.setIntList("intList.values", ints);
    co_await hive.setIntList("intList.empty", QList<qint64>());
    co_await hive.setStrings(batch);
    co_await HiveUtil::flush();
    std::printf("done\n");
    std::fflush(stdout);
    co_return 0;
}

QCoro::Task<int> writeLoop()
{
    HiveUtil hive;
    const QString filler(2048, QLatin1Char('x'));
    for (qint64 n = hive.getInt("counter") + 1;; ++n) {
        // Several writes in flight at once, so the kill often lands inside a commit.
        const QString key = QString::fromLatin1("payload.%1").arg(n % 16);
        hive.setString(key, filler + QString::number(n));
        hive.setInt("counter", n);
        if (n % 8 == 0) {
            co_await HiveUtil::flush();
            std::printf("committed %lld\n", static_cast<long long>(n));
            std::fflush(stdout);
        }
    }
}

QCoro::Task<> run(QString mode)
{
    int rc = 0;
    try {
        co_await HiveUtil::init();
        rc = mode == QLatin1String("types") ? co_await writeTypes() : co_await writeLoop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hive_probe: %s\n", e.what());
        rc = 1;
    }
    QCoreApplication::exit(rc);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Sorvantine"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("types");
    QTimer::singleShot(0, [mode] { run(mode); });
    return app.exec();
}
