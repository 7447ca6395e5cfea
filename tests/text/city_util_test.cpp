/*
 * Tests the loading of provinces and their cities, first from the built-in data and then from
 * small JSON files written by the tests. All tests go through the one CityUtil instance, and await
 * runs the loading coroutine to its end before the lists are checked. A successful load is kept,
 * while a blank or malformed asset leaves the lists empty so that a later call tries again.
 */
#include "utils/city_util.h"
#include "utils/format_error.h"

#include "await.h"
#include "test_env.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The path is the same on each call, and opening for writing empties the file, so a later call
// replaces the earlier content. The file is closed when the function returns, which puts the data
// on disk before a load reads it.
QString writeAsset(const QByteArray &content)
{
    const QString path = testenv::testRoot() + QStringLiteral("/city.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(CityUtilTest, LoadsTheBuiltInProvincesAndCities)
{
    auto &cities = CityUtil::instance();
    testenv::await(cities.loadProvinceCityList());
    // ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(cities.provinces().size(), 34);
    EXPECT_EQ(cities.provinces().first(), QStringLiteral("北京市"));
    EXPECT_TRUE(cities.provinces().contains(QStringLiteral("广东省")));
    EXPECT_TRUE(cities.getCityList(QStringLiteral("广东省")).contains(QStringLiteral("深圳市")));
    EXPECT_EQ(cities.getCityList(QStringLiteral("浙江省")).first(), QStringLiteral("杭州市"));
    // An unknown province gives an empty list, not an error.
    EXPECT_TRUE(cities.getCityList(QStringLiteral("火星")).isEmpty());
    for (const QString &province : cities.provinces())
        EXPECT_FALSE(cities.getCityList(province).isEmpty()) << province.toStdString();
}

TEST(CityUtilTest, LoadsOnceKeepingFileOrder)
{
    auto &cities = CityUtil::instance();
    cities.setAssetPath(writeAsset(R"([{"name":"乙省","children":[{"name":"丙市"},{"name":"甲市"}]},
                                       {"name":"甲省","children":[]}])"));
    testenv::await(cities.loadProvinceCityList());
    // 甲省 has no cities and is still listed, so an empty children array is valid.
    EXPECT_EQ(cities.provinces(), (QStringList{QStringLiteral("乙省"), QStringLiteral("甲省")}));
    EXPECT_EQ(cities.getCityList(QStringLiteral("乙省")), (QStringList{QStringLiteral("丙市"), QStringLiteral("甲市")}));

    // Loaded: a later call leaves the lists alone.
    cities.setAssetPath(writeAsset("[]"));
    testenv::await(cities.loadProvinceCityList());
    // Reading the file again would have left no provinces.
    EXPECT_EQ(cities.provinces().size(), 2);
}

TEST(CityUtilTest, BlankAssetIsTriedAgainAndABadOneFails)
{
    auto &cities = CityUtil::instance();
    // Only white space: this is not an error, but it does not count as loaded either.
    cities.setAssetPath(writeAsset("  \n"));
    testenv::await(cities.loadProvinceCityList());
    EXPECT_TRUE(cities.provinces().isEmpty());

    // In turn: an object in place of the list, a province without children, a name that is not a
    // string, a city without a name, and JSON that breaks off.
    for (const QByteArray bad : {QByteArray("{\"name\":\"x\"}"), QByteArray("[{\"name\":\"x\"}]"),
                                 QByteArray("[{\"name\":1,\"children\":[]}]"),
                                 QByteArray("[{\"name\":\"x\",\"children\":[{\"id\":2}]}]"), QByteArray("[{")}) {
        cities.setAssetPath(writeAsset(bad));
        EXPECT_THROW(testenv::await(cities.loadProvinceCityList()), FormatError) << bad.toStdString();
        // A failed load must not leave a half-filled list. In the fourth case, for instance, the
        // province itself is readable and only its city is wrong.
        EXPECT_TRUE(cities.provinces().isEmpty());
    }

    cities.setAssetPath(writeAsset(R"([{"name":"甲省","children":[{"name":"乙市"}]}])"));
    testenv::await(cities.loadProvinceCityList());
    EXPECT_EQ(cities.getCityList(QStringLiteral("甲省")), QStringList{QStringLiteral("乙市")});
}

} // namespace
