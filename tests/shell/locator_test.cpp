/*
 * Checks how Get registers, finds and removes shared instances, and how core::resetSingletons
 * empties the registry. Two small types append to one trace list from their onInit and onClose
 * hooks, and the tests compare that list with the hook calls they expect, in order. The fixture
 * clears the list before each test but does not touch the registry.
 */
#include "core/locator.h"
#include "core/singletons.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList g_trace;

struct PaneLogic {
    explicit PaneLogic(QString name) : name(std::move(name)) {}
    void onInit() { g_trace << QStringLiteral("init:") + name; }
    // The lookup uses the pane's own name as the tag, so the suffix can show up only for a pane
    // registered under a tag equal to its name.
    void onClose()
    {
        // The close hook runs once the controller is no longer registered.
        g_trace << QStringLiteral("close:") + name
                       + (Get::isRegistered<PaneLogic>(name) ? QStringLiteral(" (still registered)") : QString());
    }
    QString name;
};

struct OtherLogic {
    void onInit() { g_trace << QStringLiteral("init:other"); }
    void onClose() { g_trace << QStringLiteral("close:other"); }
};

struct PlainService {
    int value = 3;
};

class LocatorTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace.clear(); }
};

} // namespace

TEST_F(LocatorTest, InstancesAreKeyedByTypeAndTag)
{
    auto left = Get::put(std::make_shared<PaneLogic>(QStringLiteral("left")), QStringLiteral("left"));
    auto right = Get::put(std::make_shared<PaneLogic>(QStringLiteral("right")), QStringLiteral("right"));
    // Shares the tag "left" with a pane: the type is part of the key, so neither takes the other's
    // place.
    auto other = Get::put(std::make_shared<OtherLogic>(), QStringLiteral("left"));
    auto plain = Get::put(std::make_shared<PlainService>());

    EXPECT_EQ(Get::find<PaneLogic>(QStringLiteral("left")), left);
    EXPECT_EQ(Get::find<PaneLogic>(QStringLiteral("right")), right);
    EXPECT_EQ(Get::find<OtherLogic>(QStringLiteral("left")), other);
    EXPECT_EQ(Get::find<PlainService>()->value, 3);
    EXPECT_FALSE(Get::isRegistered<PaneLogic>());
    EXPECT_FALSE(Get::isRegistered<OtherLogic>(QStringLiteral("right")));
    EXPECT_THROW(Get::find<PaneLogic>(QStringLiteral("middle")), std::logic_error);
    EXPECT_EQ(g_trace, (QStringList{"init:left", "init:right", "init:other"}));
}

TEST_F(LocatorTest, PuttingATakenKeyKeepsTheRegisteredInstance)
{
    auto first = Get::put(std::make_shared<PaneLogic>(QStringLiteral("a")), QStringLiteral("p"));
    auto second = std::make_shared<PaneLogic>(QStringLiteral("b"));
    // put hands back the registered instance, not its argument, so a caller must go on with the
    // return value.
    EXPECT_EQ(Get::put(second, QStringLiteral("p")), first);
    EXPECT_EQ(Get::find<PaneLogic>(QStringLiteral("p")), first);
    EXPECT_EQ(g_trace, QStringList{"init:a"}); // the refused one was not initialised
}

TEST_F(LocatorTest, RemovingRunsTheCloseHookOnceAfterUnregistering)
{
    auto pane = Get::put(std::make_shared<PaneLogic>(QStringLiteral("p1")), QStringLiteral("p1"));
    Get::put(std::make_shared<PlainService>());
    EXPECT_TRUE(Get::remove<PaneLogic>(QStringLiteral("p1")));
    // A second removal finds nothing and reports false; the single close entry in the trace below
    // shows that the hook did not run again.
    EXPECT_FALSE(Get::remove<PaneLogic>(QStringLiteral("p1")));
    EXPECT_FALSE(Get::isRegistered<PaneLogic>(QStringLiteral("p1")));
    EXPECT_TRUE(Get::remove<PlainService>()); // a type without hooks
    EXPECT_EQ(g_trace, (QStringList{"init:p1", "close:p1"}));
    EXPECT_EQ(pane.use_count(), 1); // the locator let go of it
}

TEST_F(LocatorTest, ResetClosesEverythingNewestFirst)
{
    Get::put(std::make_shared<PaneLogic>(QStringLiteral("one")), QStringLiteral("one"));
    Get::put(std::make_shared<OtherLogic>());
    Get::put(std::make_shared<PaneLogic>(QStringLiteral("two")), QStringLiteral("two"));
    // Drops the three init entries, so the comparison below sees what the reset adds and nothing
    // else.
    g_trace.clear();
    core::resetSingletons();
    EXPECT_EQ(g_trace, (QStringList{"close:two", "close:other", "close:one"}));
    EXPECT_FALSE(Get::isRegistered<OtherLogic>());
}
