// The desktop's wish for less motion: what a portal answer means, what happens without
// one, and the stored setting above both.

#include "await.h"

#include "platform/desktop_motion_source.h"
#include "utils/hive_util.h"
#include "utils/motion_preferences.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

class DesktopMotion : public ::testing::Test {
protected:
    void SetUp() override { testenv::await(HiveUtil::init()); }
    // The platform's answer and the stored key both outlive a test, so both are cleared here, or
    // the next test would start with them.
    void TearDown() override
    {
        MotionPreferences::setPlatformDisableAnimations(std::nullopt);
        testenv::await(HiveUtil().remove(QString::fromLatin1(MotionPreferences::kDisableAnimationsKey)));
    }
};

TEST_F(DesktopMotion, PortalAnswersTheStoredSettingOverrides)
{
    // The two inputs have opposite senses: the portal's value says whether animations are on, the
    // stored one whether they are disabled. A portal false therefore reduces motion, while a
    // stored false allows it even against the portal.
    const struct {
        const char *name;
        std::optional<QVariant> portal; // none: no portal answered
        // Empty means the key is removed from the store, so the desktop's answer decides alone.
        std::optional<bool> stored;
        bool reduced;
    } cases[] = {
        {"animations off on the desktop", QVariant(false), std::nullopt, true},
        {"animations on on the desktop", QVariant(true), std::nullopt, false},
        {"wrapped in a variant", QVariant::fromValue(QDBusVariant(QVariant(false))), std::nullopt, true},
        {"an answer of another type", QVariant(QStringLiteral("no")), std::nullopt, false},
        {"no portal", std::nullopt, std::nullopt, false},
        {"the setting turns it off", QVariant(false), false, false},
        {"the setting turns it on", std::nullopt, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int heard = 0;
        // The listener holds a reference to this pass's counter, so it is removed by its id before
        // the counter goes out of scope.
        const quint64 id = MotionPreferences::listen([&] { ++heard; });
        MotionPreferences::setPlatformDisableAnimations(c.portal ? DesktopMotionSource::disableAnimationsFrom(*c.portal)
                                                                 : std::nullopt);
        HiveUtil hive;
        const QString key = QString::fromLatin1(MotionPreferences::kDisableAnimationsKey);
        if (c.stored) testenv::await(hive.setBool(key, HiveValue(*c.stored)));
        else testenv::await(hive.remove(key));
        EXPECT_EQ(MotionPreferences::disableAnimations(), c.reduced);
        // The count is taken after the store was written too, so both steps together make one
        // call.
        EXPECT_EQ(heard, 1) << "the listeners hear the desktop's answer";
        MotionPreferences::unlisten(id);
    }
}

} // namespace
