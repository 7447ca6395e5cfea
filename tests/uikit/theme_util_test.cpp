/*
 * Drives ThemeUtil's static interface from plain tests, checking colours, the application palette
 * and the change signal around a switch of appearance. A fake store sits behind it: ThemeUtil
 * reads the dark flag through one callback and writes it through an asynchronous one, so a test
 * can change the appearance by assignment, inspect the writes or make the next one fail. Tests
 * that take snapshots call applyTheme first, so that the palette in them already comes from the
 * theme.
 */
#include "ui_fixture.h"

#include "await.h"
#include "utils/theme_util.h"

#include <QPushButton>
#include <QSignalSpy>

#include <stdexcept>

namespace {

struct Snapshot {
    QList<QPair<QString, QColor>> colors;
    ThemeColorScheme scheme;
    QPalette palette;
    bool operator==(const Snapshot &o) const
    {
        return colors == o.colors && scheme == o.scheme && palette == o.palette;
    }
};

// Mixes what ThemeUtil reports with the palette installed on the application, so a switch that
// changed the colours but never applied them would still show as a difference.
Snapshot snapshot()
{
    return {ThemeUtil::allColors(), ThemeUtil::themeData().scheme, QApplication::palette()};
}

// The settings store stand-in: counts writes.
struct FakeStore {
    bool value = false;
    QList<bool> writes;
    bool failNext = false;
    void install()
    {
        // Both callbacks capture this, so the store has to stay in place for as long as ThemeUtil
        // may call them.
        ThemeUtil::setAppearanceStore([this] { return value; }, [this](bool v) -> QCoro::Task<> {
            // The failure is one-shot and comes before the write is recorded, so a failed write
            // leaves both `writes` and `value` untouched. The exception travels in the task and
            // surfaces where it is awaited.
            if (failNext) {
                failNext = false;
                throw std::runtime_error("磁盘已满");
            }
            writes << v;
            value = v;
            co_return;
        });
    }
};

} // namespace

TEST(ThemeUtil, SwitchingTwiceRestoresEveryColourAndWritesTheSettingTwice)
{
    FakeStore store;
    store.install();
    ThemeUtil::applyTheme();
    // Created after applyTheme, so the spy counts just the signals of the two switches.
    QSignalSpy spy(ThemeUtil::notifier(), &ThemeNotifier::themeChanged);
    const Snapshot light = snapshot();

    testenv::await(ThemeUtil::switchThemeMode());
    const Snapshot dark = snapshot();
    EXPECT_TRUE(ThemeUtil::isDarkMode());
    EXPECT_FALSE(dark == light);
    // Only the mask and diff colours are the same in both appearances.
    QStringList same;
    // Pairs the colours by index, which relies on allColors returning the same names in the same
    // order for both appearances.
    for (int i = 0; i < light.colors.size(); ++i)
        if (light.colors[i].second == dark.colors[i].second) same << light.colors[i].first;
    EXPECT_EQ(same, (QStringList{"dialogMaskColor", "diffDeletedBackgroundColor", "diffAddedBackgroundColor"}));

    testenv::await(ThemeUtil::switchThemeMode());
    EXPECT_TRUE(snapshot() == light);
    EXPECT_EQ(store.writes, (QList<bool>{true, false}));
    // An assertion, because the next two lines index into the spy.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].toBool(), true);
    EXPECT_EQ(spy[1][0].toBool(), false);
}

TEST(ThemeUtil, ColoursKeepTheirAlphaAndFollowTheSettingOnEveryRead)
{
    FakeStore store;
    store.install();
    struct Case {
        QColor (*getter)();
        quint32 dark, light;
    };
    // Values are 0xAARRGGBB, dark before light: 0xE6E9E9E9 is grey 0xE9 at alpha 0xE6. Comparing
    // rgba() rather than rgb() keeps the alpha in the check.
    const std::vector<Case> cases = {
        {&ThemeUtil::titleColor, 0xE6E9E9E9, 0xFF323232},
        {&ThemeUtil::containerShadowColor, 0xFF1E1F21, 0x78C0C0C0},
        {&ThemeUtil::containerSeparatorColor, 0x33AAAAAA, 0xFFF2F4F8},
        {&ThemeUtil::mutedTextColor, 0x9ECED6E0, 0xFF697386},
        {&ThemeUtil::placeholderColor, 0x80CED6E0, 0xFFC8CFD6},
        {&ThemeUtil::hudBackgroundColor, 0xFF606060, 0xFF000000},
        {&ThemeUtil::nestedDialogMaskColor, 0x57000000, 0x61000000},
        {&ThemeUtil::dialogMaskColor, 0x40000000, 0x40000000},
        {&ThemeUtil::diffAddedBackgroundColor, 0x660099FF, 0x660099FF},
    };
    for (bool dark : {false, true}) {
        store.value = dark; // read on every call, no switch needed
        for (const auto &c : cases) EXPECT_EQ(c.getter().rgba(), dark ? c.dark : c.light);
    }
}

TEST(ThemeUtil, ThemeDataCarriesTheSchemeOfTheAppearance)
{
    FakeStore store;
    store.install();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        store.value = dark;
        const ThemeData t = ThemeUtil::themeData();
        EXPECT_EQ(t.scheme.dark, dark);
        EXPECT_EQ(t.scheme.primary, ThemeUtil::titleColor());
        EXPECT_EQ(t.scheme.secondary, QColor(0x00, 0x99, 0xFF));
        EXPECT_EQ(t.scheme.onSecondary, QColor(Qt::black));
        EXPECT_EQ(t.scheme.error, dark ? QColor(0xCF, 0x66, 0x79) : QColor(0xB0, 0x00, 0x20));
        EXPECT_EQ(t.scheme.surface, dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white));
        EXPECT_EQ(t.scheme.onSurface, dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(t.palette.color(QPalette::Highlight), ThemeUtil::placeholderColor());
        EXPECT_EQ(t.palette.color(QPalette::Window), t.scheme.surface);
        EXPECT_EQ(t.palette.color(QPalette::Text), t.scheme.onSurface);
        EXPECT_EQ(t.font.family(), QStringLiteral("Noto Sans CJK SC"));
        EXPECT_EQ(t.font.pixelSize(), 14);
    }
}

TEST(ThemeUtil, AFailedWriteLeavesTheAppearanceAsItWas)
{
    FakeStore store;
    store.install();
    ThemeUtil::applyTheme();
    QSignalSpy spy(ThemeUtil::notifier(), &ThemeNotifier::themeChanged);
    const Snapshot before = snapshot();
    // Armed only now, so that the failure hits the write made by the switch.
    store.failNext = true;
    EXPECT_THROW(testenv::await(ThemeUtil::switchThemeMode()), std::runtime_error);
    EXPECT_FALSE(ThemeUtil::isDarkMode());
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(spy.size(), 0);
}

TEST(ThemeUtil, WithoutAStoreTheAppearanceLivesInMemory)
{
    EXPECT_FALSE(ThemeUtil::isDarkMode());
    testenv::await(ThemeUtil::switchThemeMode());
    EXPECT_TRUE(ThemeUtil::isDarkMode());
    EXPECT_EQ(ThemeUtil::pageBgColor(), QColor(0x22, 0x25, 0x2B));
}

TEST(ThemeUtil, AppliedThemeGivesButtonsTheHandCursorUnlessTheyChoseOne)
{
    ThemeUtil::applyTheme();
    QWidget w;
    auto *plain = new QPushButton(QStringLiteral("确定"), &w);
    auto *own = new QPushButton(QStringLiteral("取消"), &w);
    own->setCursor(Qt::IBeamCursor);
    // Qt polishes a widget when it is first shown, so the cursors are read after this.
    w.show();
    EXPECT_EQ(plain->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(own->cursor().shape(), Qt::IBeamCursor);
}
