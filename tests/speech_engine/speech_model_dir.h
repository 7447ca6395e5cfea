#pragma once

// A model directory written by the test: a token table, the two lexicons (1,000 filler
// words beside the words the tests read), a tiny model from tests/fixtures/speech and a
// voice table of the right length (sparse: every style value 0).

#include "test_env.h"
#include "vrek_onnxruntime/kokoro_engine.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace speechtest {

inline void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Token ids: "." 1, "," 2, "!" 3, "?" 4, ";" 5, ":" 6, "-" 7, " " 8; phoneme "pN" is 100 + N.
inline QString tokenTable(bool withSpace = true)
{
    QString t = QStringLiteral(". 1\n, 2\n! 3\n? 4\n; 5\n: 6\n- 7\n");
    if (withSpace) t += QStringLiteral("  8\n");
    for (int i = 0; i < 200; ++i) t += QStringLiteral("p%1 %2\n").arg(i).arg(100 + i);
    return t;
}

inline QString phonemes(int first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) out << QStringLiteral("p%1").arg(first + i);
    return out.join(u' ');
}

// The words the tests read, then filler words of rare characters nobody types.
inline QString chineseLexicon(int fillers = 1000)
{
    QString t;
    t += QStringLiteral("你 p1\n好 p2\n你好 p3 p4\n世界 p5 p6\n世 p7\n界 p8\n");
    t += QStringLiteral("零 p10\n一 p11\n二 p12\n三 p13\n十 p14\n百 p15\n分 p16\n之 p17\n负 p18\n点 p19\n五 p20\n");
    t += QStringLiteral("甲 ") + phonemes(30, 10) + QStringLiteral("\n乙 ") + phonemes(40, 10) + QStringLiteral("\n丙 ") +
         phonemes(50, 10) + QStringLiteral("\n丁 ") + phonemes(60, 10) + u'\n';
    t += QStringLiteral("长长长长长 p70 p71\n");
    t += QStringLiteral("坏 p1 missing-symbol\n单\n");
    for (int i = 0; i < fillers; ++i) t += QStringLiteral("\u2E80%1 p9\n").arg(i);
    return t;
}

inline QString englishLexicon()
{
    QString t = QStringLiteral("hello p80 p81\ndon't p82\n");
    for (char c = 'a'; c <= 'z'; ++c) t += QStringLiteral("%1 p%2\n").arg(QChar(c)).arg(100 + (c - 'a'));
    return t;
}

inline void writeLexicons(const QString &dir, int fillers = 1000, bool withSpace = true)
{
    writeText(dir + "/tokens.txt", tokenTable(withSpace));
    writeText(dir + "/lexicon-zh.txt", chineseLexicon(fillers));
    writeText(dir + "/lexicon-us-en.txt", englishLexicon());
}

inline QString fixtureModel(const QString &name)
{
    return QStringLiteral(SORV_SPEECH_FIXTURES "/") + name + QStringLiteral(".onnx");
}

inline void writeVoices(const QString &dir, qint64 size = vrek::KokoroEngine::kVoicesBytes)
{
    QFile f(dir + "/voices.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(f.resize(size));
}

// A whole model directory under `root` with the given tiny model.
inline QString modelDir(const QString &root, const QString &name, const QString &model = QStringLiteral("echo"))
{
    const QString dir = root + u'/' + name;
    QDir().mkpath(dir);
    writeLexicons(dir);
    QFile::remove(dir + "/model.int8.onnx");
    QFile::copy(fixtureModel(model), dir + "/model.int8.onnx");
    writeVoices(dir);
    return dir;
}

// The runtime the build was configured with, unless the environment names one.
inline const bool kRuntimeConfigured = [] {
    if (qgetenv("VREK_ONNX_LIBRARY").isEmpty()) qputenv("VREK_ONNX_LIBRARY", SORV_ONNX_LIBRARY);
    return true;
}();

// Whether the runtime library the tests use is there.
inline bool runtimePresent()
{
    const QByteArray path = qgetenv("VREK_ONNX_LIBRARY");
    return !path.isEmpty() && QFile::exists(QString::fromLocal8Bit(path));
}

#define SORV_REQUIRE_ONNX_RUNTIME()                                                                                   \
    do {                                                                                                              \
        if (!speechtest::runtimePresent())                                                                            \
            GTEST_SKIP() << "ONNX Runtime is not installed (scripts/setup installs it; VREK_ONNX_LIBRARY names it)"; \
    } while (0)

} // namespace speechtest
