// The settings row: which middle part shows, the elided subtitle, and a button that runs
// its action or, without one, does nothing.

#include "widget/settings_list_item_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Each case checks one state of the row. Content beats a subtitle, an empty subtitle leaves
// subtitleLabel() null, and a button exists as soon as either a text or an action is given.
TEST(SettingsListItemWidget, ShowsTheFirstMiddlePartThatAppliesAndAButtonOnlyWhenAsked)
{
    int taps = 0;
    struct Case {
        const char *name;
        bool content;
        QString subtitle;
        std::optional<QString> buttonText;
        bool withAction;
        bool subtitleShown;
        bool buttonShown;
        int tapsAfterClick;
    } cases[] = {
        {"content wins over the subtitle", true, "副标题", std::nullopt, false, false, false, 0},
        {"a subtitle alone", false, "副标题", std::nullopt, false, true, false, 0},
        {"an empty subtitle shows nothing", false, "", std::nullopt, false, false, false, 0},
        {"a busy label without an action", false, "", QStringLiteral("正在导出"), false, false, true, 0},
        {"an action without a label", false, "", std::nullopt, true, false, true, 1},
        {"a label and an action", false, "", QStringLiteral("导出"), true, false, true, 1},
    };
    for (const Case &c : cases) {
        // The action captures taps by reference and all cases share it, so it has to start from
        // zero for each row.
        taps = 0;
        SettingsListItemWidget row({.title = QStringLiteral("标题"),
                                    .content = c.content ? new QLabel(QStringLiteral("内容")) : nullptr,
                                    .subtitle = c.subtitle,
                                    .buttonText = c.buttonText,
                                    .onTap = c.withAction ? std::function<void()>([&] { ++taps; }) : std::function<void()>(),
                                    .height = 54,
                                    .titleWidth = 100});
        row.resize(500, 54);
        row.show();
        EXPECT_EQ(row.height(), 54) << c.name;
        EXPECT_EQ(row.titleLabel()->width(), 100) << c.name;
        EXPECT_EQ(row.subtitleLabel() != nullptr, c.subtitleShown) << c.name;
        EXPECT_EQ(row.button() != nullptr, c.buttonShown) << c.name;
        if (row.button()) {
            // An action without a label still gets a button, and its text is then empty.
            EXPECT_EQ(row.button()->text(), c.buttonText.value_or(QString())) << c.name;
            EXPECT_GE(row.button()->width(), 76) << c.name;
            // The busy label case is clicked too. Calling an empty std::function would throw
            // std::bad_function_call, so the click must not reach it and taps stays 0.
            QTest::mouseClick(row.button(), Qt::LeftButton);
        }
        EXPECT_EQ(taps, c.tapsAfterClick) << c.name;
    }
}

TEST(SettingsListItemWidget, ALongSubtitleIsCutWithAnEllipsisAndKeptWhole)
{
    const QString longText = QString(60, QChar(u'长'));
    // A 300 wide row with an 80 wide title leaves at most 220 pixels for 60 characters, under 4
    // pixels each, so the text has to be cut.
    SettingsListItemWidget row({.title = QStringLiteral("最近备份"), .subtitle = longText, .height = 54, .titleWidth = 80});
    row.resize(300, 54);
    row.show();
    // Lets pending layout and resize events run before the label's text and width are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(row.subtitle(), longText);
    EXPECT_TRUE(row.subtitleLabel()->text().endsWith(QChar(0x2026))) << row.subtitleLabel()->text().toStdString();
    // Measured with the label's own font, so the shortened text really fits and is not merely
    // clipped when painted.
    EXPECT_LE(row.subtitleLabel()->fontMetrics().horizontalAdvance(row.subtitleLabel()->text()), row.subtitleLabel()->width());
}
