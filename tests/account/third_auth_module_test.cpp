// The optional web-view module: read in a worker the first time a screen asks, once,
// however many ask at the same time.

#include "await.h"
#include "test_env.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/account/third_auth_browser.h"
#include "platform/third_auth_module.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A shared library that loads but is no web-view module (it has no platform entry).
QString someSharedLibrary()
{
    for (const QString &path : {QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")})
        if (QFile::exists(path)) return path;
    return {};
}

QCoro::Task<> askAvailability(bool *answer, bool *answered)
{
    QCoro::Task<bool> asking = ThirdAuthPlatform::available();
    *answer = co_await std::move(asking);
    *answered = true;
}

} // namespace

TEST(ThirdAuthModule, TheModuleIsReadInAWorkerOnceWhateverAsks)
{
    const QString library = someSharedLibrary();
    if (library.isEmpty()) GTEST_SKIP() << "no shared library to stand in for the module";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(library, QDir(dir.path()).filePath(QStringLiteral("libSorvWebAuth.so"))));
    EXPECT_FALSE(ThirdAuthModule::install(dir.path() + QStringLiteral("/nowhere")));
    ASSERT_TRUE(ThirdAuthModule::install(dir.path()));

    struct Ran {
        QMutex mutex;
        QStringList names;
        bool onUiThread = false;
        // Holds the read in its worker until the UI thread has asked twice, so a read
        // that finishes quickly cannot answer inside the asking call.
        QSemaphore gate;
    };
    auto ran = std::make_shared<Ran>();
    QThread *ui = QThread::currentThread();
    core::setWorkerProbe([ran, ui](const char *what) {
        {
            QMutexLocker lock(&ran->mutex);
            ran->names << QString::fromLatin1(what);
            ran->onUiThread = ran->onUiThread || QThread::currentThread() == ui;
        }
        // Bounded, so a read made on the UI thread fails the test instead of hanging it.
        if (QThread::currentThread() != ui) ran->gate.tryAcquire(1, 20000);
    });
    bool first = true, firstAnswered = false, second = true, secondAnswered = false;
    core::spawnDetached(askAvailability(&first, &firstAnswered), QStringLiteral("test.first"));
    core::spawnDetached(askAvailability(&second, &secondAnswered), QStringLiteral("test.second"));
    EXPECT_FALSE(firstAnswered) << "the question does not wait on the UI thread";
    EXPECT_FALSE(secondAnswered);
    ran->gate.release(8);
    ASSERT_TRUE(testenv::waitUntil([&] { return firstAnswered && secondAnswered; }, 20000));
    EXPECT_FALSE(first) << "a library without the platform entry is no module";
    EXPECT_FALSE(second);
    EXPECT_FALSE(testenv::await(ThirdAuthPlatform::available())) << "asked again: the answer is kept";
    core::setWorkerProbe(nullptr);
    ThirdAuthPlatform::setInstance(nullptr);
    QMutexLocker lock(&ran->mutex);
    EXPECT_EQ(ran->names.count(QStringLiteral("ThirdAuthModule.load")), 1) << ran->names.join(u',').toStdString();
    EXPECT_FALSE(ran->onUiThread);
}
