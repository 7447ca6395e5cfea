// The inference session through the real ONNX Runtime on tiny models made for each case
// (tests/fixtures/speech/make_models.py), and a stand-in runtime without API 14.

#include "speech_model_dir.h"

#include "vrek_onnxruntime/bindings/onnx_runtime_bindings.h"
#include "vrek_onnxruntime/kokoro_session.h"
#include "vrek_onnxruntime/speech_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using vrek::KokoroSession;
using vrek::SpeechError;
using vrek::SpeechErrorKind;

// The message of the SpeechError `f` throws, or "" when it throws none.
template<typename F>
QString errorOf(F &&f, SpeechErrorKind *kind = nullptr)
{
    // Other exception types pass through to the test. When nothing is thrown, kind keeps the value
    // the caller gave it.
    try {
        f();
    } catch (const SpeechError &e) {
        if (kind) *kind = e.kind();
        return e.message();
    }
    return QString();
}

// Sets an environment variable for one scope and puts the earlier state back at its end, telling a
// variable that was unset from one that was set but empty. The name is kept as a pointer, so it
// must outlive the object, as a string literal does.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        // The old value has to be read before the new one is written, or the destructor would
        // restore the wrong value.
        if (m_had) m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Gives 1 to 50 over and over, so tokens(3) is 1, 2, 3 and the 51st id is 1 again. No id is 0,
// which keeps them apart from the zeros added at both ends; n = 0 gives an empty list.
std::vector<int64_t> tokens(int n)
{
    std::vector<int64_t> t;
    for (int i = 0; i < n; ++i) t.push_back(1 + i % 50);
    return t;
}

TEST(KokoroSession, RefusesArgumentsOutsideTheirRangeAndTakesTheEdges)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    KokoroSession session(speechtest::fixtureModel("echo"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each limit is tried on both sides: 509 and 510 tokens, 0 and 1, speeds 0.49 and 0.5, 2.0 and
    // 2.01, and one style value too few or too many. NaN has its own row because it compares false
    // with both limits, so a check that only asks for "too low" or "too high" would let it
    // through.
    const struct {
        int tokens;
        int style;
        double speed;
        bool accepted;
    } cases[] = {
        {509, 256, 1.0, true},  {510, 256, 1.0, false}, {0, 256, 1.0, false},  {1, 256, 1.0, true},
        {3, 255, 1.0, false},   {3, 257, 1.0, false},   {3, 256, 0.5, true},   {3, 256, 2.0, true},
        {3, 256, 0.49, false},  {3, 256, 2.01, false},  {3, 256, nan, false},  {3, 256, inf, false},
        {3, 256, -inf, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tokens << " tokens, style " << c.style << ", speed " << c.speed);
        const std::vector<int64_t> ids = tokens(c.tokens);
        const std::vector<float> style(size_t(c.style), 0.0f);
        std::vector<float> samples;
        SpeechErrorKind kind{};
        const QString error = errorOf([&] { samples = session.generate(ids, style, c.speed); }, &kind);
        if (c.accepted) {
            EXPECT_EQ(error, QString());
            // The echo model answers the ids with 0 added at both ends, times 0.01 x speed.
            ASSERT_EQ(samples.size(), size_t(c.tokens + 2));
            EXPECT_EQ(samples.front(), 0.0f);
            // The first id is 1, so the row with speed 0.5 expects 1 x 0.01 x 0.5 = 0.005 here.
            EXPECT_FLOAT_EQ(samples[1], float(ids[0] * 0.01 * c.speed));
            EXPECT_EQ(samples.back(), 0.0f);
        } else {
            EXPECT_EQ(error, QStringLiteral("朗读参数不正确"));
            EXPECT_EQ(kind, SpeechErrorKind::Argument);
        }
    }
    EXPECT_EQ(KokoroSession::liveRuntimeObjects(), 3); // the environment, session and memory description
}

TEST(KokoroSession, BadOutputsFailTheCallAndTheSessionGoesOn)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const std::vector<float> style(256, 0.0f);
    // An empty error text marks a call that must succeed, and a trailing * means that only the
    // part before it is fixed.
    const struct {
        const char *model;
        int tokens;
        const char16_t *error;
    } cases[] = {
        {"nan", 3, u"模型生成了无效音频"},
        {"int64", 3, u"模型音频输出不正确"},
        {"empty", 3, u"模型音频输出不正确"},
        {"long", 2, u"模型音频输出不正确"}, // 4,320,001 samples
        {"long", 1, u""},                   // exactly 4,320,000
        {"wrong_input", 3, u"本机模型运行失败：*"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        KokoroSession session(speechtest::fixtureModel(c.model));
        // Counted with the session open, so the checks in the loop compare with what the session
        // itself holds, not with zero.
        const int before = KokoroSession::liveRuntimeObjects();
        for (int round = 0; round < 2; ++round) { // the same again after the failure
            std::vector<float> samples;
            SpeechErrorKind kind{};
            const QString error = errorOf([&] { samples = session.generate(tokens(c.tokens), style, 1.0); }, &kind);
            const QString expected = QString::fromUtf16(c.error);
            if (expected.endsWith(u'*')) {
                EXPECT_TRUE(error.startsWith(expected.chopped(1))) << error.toStdString();
                // The expected text still includes the *, so this asks for at least two characters
                // after the fixed prefix.
                EXPECT_GT(error.size(), expected.size()); // the runtime's own message follows
            } else {
                EXPECT_EQ(error, expected);
            }
            if (expected.isEmpty()) {
                EXPECT_EQ(samples.size(), size_t(4'320'000));
            } else {
                EXPECT_EQ(kind, SpeechErrorKind::State);
            }
            // Nothing of the call is left behind, failed or not.
            EXPECT_EQ(KokoroSession::liveRuntimeObjects(), before);
        }
        // Closing must also work after failed calls; the zero count after the loop covers all six
        // rows together.
        session.close();
    }
    EXPECT_EQ(KokoroSession::liveRuntimeObjects(), 0);
}

TEST(KokoroSession, ClosingTwiceIsHarmlessAndAClosedSessionRefuses)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    KokoroSession session(speechtest::fixtureModel("echo"));
    session.close();
    session.close();
    EXPECT_TRUE(session.isClosed());
    // The session object is still in scope here, so the count of zero comes from close and not
    // from its destructor.
    EXPECT_EQ(KokoroSession::liveRuntimeObjects(), 0);
    SpeechErrorKind kind{};
    EXPECT_EQ(errorOf([&] { session.generate(tokens(3), std::vector<float>(256), 1.0); }, &kind),
              QStringLiteral("朗读模型已关闭"));
    EXPECT_EQ(kind, SpeechErrorKind::State);
    // Even bad arguments get the closed answer first.
    EXPECT_EQ(errorOf([&] { session.generate({}, {}, 9.0); }), QStringLiteral("朗读模型已关闭"));
}

// Tries a path with no file and a file whose content is not a model; both must end in the same
// kind of error.
TEST(KokoroSession, AModelTheRuntimeCannotOpenLeavesNothingBehind)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const QString missing = testenv::testRoot() + "/no-such-model.onnx";
    QFile bogus(testenv::testRoot() + "/bogus.onnx");
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a model");
    // Closing writes the buffered bytes to disk before the runtime opens the file by its path.
    bogus.close();
    for (const QString &path : {missing, bogus.fileName()}) {
        SpeechErrorKind kind{};
        // C++ does not run the destructor of an object whose constructor throws, so runtime
        // objects made before the failure have to be released on the way out of the constructor.
        const QString error = errorOf([&] { KokoroSession session(path); }, &kind);
        EXPECT_TRUE(error.startsWith(QStringLiteral("本机模型运行失败："))) << error.toStdString();
        EXPECT_EQ(kind, SpeechErrorKind::State);
        EXPECT_EQ(KokoroSession::liveRuntimeObjects(), 0);
    }
}

TEST(KokoroSession, ARuntimeWithoutApi14IsRefused)
{
    // Must be set before the session is constructed. The library named here has to be used even
    // when an earlier test in the same process has loaded the real runtime.
    ScopedEnv library("VREK_ONNX_LIBRARY", SORV_RUNTIME_WITHOUT_API14);
    SpeechErrorKind kind{};
    EXPECT_EQ(errorOf([] { KokoroSession session(speechtest::fixtureModel("echo")); }, &kind),
              QStringLiteral("ONNX运行库不支持API 14"));
    EXPECT_EQ(kind, SpeechErrorKind::State);
    EXPECT_EQ(KokoroSession::liveRuntimeObjects(), 0);
}

TEST(KokoroSession, AMissingRuntimeGivesTheLoadersOwnText)
{
    ScopedEnv library("VREK_ONNX_LIBRARY", QFile::encodeName(testenv::testRoot() + "/libonnxruntime-missing.so"));
    SpeechErrorKind kind{};
    const QString error = errorOf([] { KokoroSession session(speechtest::fixtureModel("echo")); }, &kind);
    // The wording belongs to the system's loader and can differ, so only the file name is looked
    // for. The Loader kind separates this case from a library that loads but is refused, which
    // gives State.
    EXPECT_TRUE(error.contains(QStringLiteral("libonnxruntime-missing.so"))) << error.toStdString();
    EXPECT_EQ(kind, SpeechErrorKind::Loader);
}

TEST(OnnxRuntimeBindings, AnEmptyVariableCountsAsUnset)
{
    const QString fallback = vrek::OnnxRuntimeBindings::defaultLibraryPath();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/libonnxruntime.so.1"))) << fallback.toStdString();
    {
        // The variable exists here with an empty value, which is a different state from unset, yet
        // the default path must come back. The block ends before the next one starts, so the two
        // overrides do not mix.
        ScopedEnv library("VREK_ONNX_LIBRARY", QByteArray());
        EXPECT_EQ(vrek::OnnxRuntimeBindings::libraryPath(), fallback);
    }
    {
        ScopedEnv library("VREK_ONNX_LIBRARY", "/opt/ort/libonnxruntime.so.1");
        // The path comes back as it was given; the test does not create a file there.
        EXPECT_EQ(vrek::OnnxRuntimeBindings::libraryPath(), QStringLiteral("/opt/ort/libonnxruntime.so.1"));
    }
}

} // namespace
