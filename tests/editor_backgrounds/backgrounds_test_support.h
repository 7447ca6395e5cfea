/*
 * Runs EditorConfigLogic on a real HiveUtil store while the account behind it is faked.
 * BackgroundsTest installs virtual time before anything else, then start() seeds the store and
 * builds the logic over the shared `neighbours` object, so a test can switch the account while the
 * logic lives. stored() reads back what reached the store. Store access is awaited and flushed in
 * between, so each step sees the writes of the step before it.
 */
#pragma once

// Shared pieces of the background tests: an account double, a controller over a real
// settings store, and pictures written as real files.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "pages/book/appearance/editor_config_logic.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace bgtest {

class BgNeighbours final : public EditorConfigNeighbours {
public:
    bool login = false;
    bool ready = false;
    std::optional<qint64> user;
    qint64 generation = 0;

    void signIn(qint64 id)
    {
        ++generation;
        login = true;
        ready = true;
        user = id;
    }
    // Leaving raises the generation too: signing in as 7, out, and in as 7 again ends at
    // generation 3, so work begun under generation 1 can tell the sessions apart although the user
    // id is equal.
    void signOut()
    {
        ++generation;
        login = false;
        ready = false;
        user.reset();
    }

    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return login; }
    bool isSessionReady() const override { return ready; }
    std::optional<qint64> userId() const override { return user; }
    qint64 sessionGeneration() const override { return generation; }
    void setKeepAwake(bool) override {}
};

// "JPG" is lossy and drops alpha, so only a lossless format such as the default gives back exactly
// `color`.
inline QByteArray encodedPicture(QRgb color, int w = 4, int h = 3, const char *format = "PNG")
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

class BackgroundsTest : public ::testing::Test {
protected:
    void SetUp() override { time = testenv::VirtualTime::install(); }

    // The fixture is flushed before the logic exists, so onInit() meets it as settings from an
    // earlier run. The second flush settles whatever onInit() itself wrote.
    std::shared_ptr<EditorConfigLogic> start(const QMap<QString, HiveValue> &fixture = {})
    {
        testenv::await(HiveUtil::init());
        HiveUtil hive;
        for (auto it = fixture.constBegin(); it != fixture.constEnd(); ++it) hive.setBool(it.key(), it.value());
        testenv::await(HiveUtil::flush());
        logic = std::make_shared<EditorConfigLogic>(neighbours);
        logic->onInit();
        testenv::await(HiveUtil::flush());
        return logic;
    }

    // Saves an own picture the way the panel does and returns its relative path.
    QString saveOwnPicture(const QString &name, QRgb color)
    {
        return testenv::await(FileUtil::saveFileToSandBox(encodedPicture(color), name, EditorConfigLogic::diyBgImageFolder()));
    }

    std::optional<HiveValue> stored(const char *key)
    {
        testenv::await(HiveUtil::flush());
        return HiveUtil().value(QString::fromLatin1(key));
    }

    std::shared_ptr<testenv::VirtualTime> time;
    std::shared_ptr<BgNeighbours> neighbours = std::make_shared<BgNeighbours>();
    std::shared_ptr<EditorConfigLogic> logic;
};

} // namespace bgtest
