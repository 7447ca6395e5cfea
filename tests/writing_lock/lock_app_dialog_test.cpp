// The writing lock's dialog as the author uses it: the mode, the target and its checks.

#include "writing_lock_support.h"

#include "await.h"

#include "pages/book/lock/lock_app_dialog.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace writinglock;

namespace {

class LockAppDialogTest : public WritingLockTest {
protected:
    // Looks the dialog up by its tag on each call, so no pointer is kept across closing and
    // reopening. Gives null when there is no dialog content or no child of that name.
    QWidget *part(const char *name) const
    {
        const DialogHandle h = DialogLayer::find(LockAppDialog::kTag);
        return h.content() ? h.content()->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }
    QLineEdit *target() const { return qobject_cast<QLineEdit *>(part("lockAppTarget")); }
    // The assertion returns from this helper only. A missing widget marks the test as failed, but
    // the test itself runs on after the call.
    void click(const char *name)
    {
        QWidget *w = part(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Selecting everything first makes the typed characters replace the old text. They go through
    // real key events, so the field's own filtering applies, which setText might bypass.
    void typeTarget(const QString &text)
    {
        target()->selectAll();
        QTest::keyClicks(target(), text);
    }
    // Lets 400 ms of virtual time pass before the picture is taken. The theme is part of the file
    // name, so "dialog_words" gives writing_lock_dialog_words_light.png or its dark counterpart
    // and neither overwrites the other.
    void shoot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/writing_lock_%1_%2.png").arg(name, suffix)));
    }

    // A list, so that a confirmation reported twice would show.
    QList<LockAppModel> chosen;
};

} // namespace

TEST_F(LockAppDialogTest, TargetsOutsideTheirRangeAreRefused)
{
    struct Case {
        LockAppType type;
        QString text;
        std::optional<QString> toast;
    };
    const QString illegal = QStringLiteral("请输入合法的目标");
    const QString minutes = QStringLiteral("时长模式范围1-360分钟");
    const QString words = QStringLiteral("字数模式范围1-20000字");
    // Both ends of each range are tried from either side: 360 minutes pass and 361 do not. No
    // value means the target is accepted. The fourteen-digit number does not fit 32 bits, yet it
    // must get the range message, not the one for illegal input.
    const Case cases[] = {
        {LockAppType::wordCount, QString(), illegal},
        {LockAppType::wordCount, QStringLiteral("abc"), illegal},
        {LockAppType::wordCount, QStringLiteral("0"), words},
        {LockAppType::wordCount, QStringLiteral("20001"), words},
        {LockAppType::wordCount, QStringLiteral("99999999999999"), words},
        {LockAppType::wordCount, QStringLiteral("1"), std::nullopt},
        {LockAppType::wordCount, QStringLiteral("20000"), std::nullopt},
        {LockAppType::time, QStringLiteral("0"), minutes},
        {LockAppType::time, QStringLiteral("361"), minutes},
        {LockAppType::time, QStringLiteral("1"), std::nullopt},
        {LockAppType::time, QStringLiteral("360"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LockAppDialog::refusal(c.type, c.text), c.toast) << c.text.toStdString() << " " << int(c.type);
}

TEST_F(LockAppDialogTest, TheAuthorPicksAModeAndATargetAndTheLockStartsAfterTheDialogCloses)
{
    LockAppDialog{.onConfirm = [this](LockAppModel m) { chosen << m; }}.show();
    advance(300);
    ASSERT_NE(target(), nullptr);
    EXPECT_EQ(target()->placeholderText(), QStringLiteral("请输入目标，范围1-20000字"));
    auto *explanation = qobject_cast<QLabel *>(part("lockAppExplanation"));
    ASSERT_NE(explanation, nullptr);
    EXPECT_TRUE(explanation->text().contains(QStringLiteral("无法退出码字界面，无法打开电脑其他软件。")));

    // Only digits reach the field.
    typeTarget(QStringLiteral("1a2"));
    EXPECT_EQ(target()->text(), QStringLiteral("12"));

    // A click on the mask does not close it.
    QTest::mouseClick(DialogLayer::find(LockAppDialog::kTag).overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(LockAppDialog::kTag));

    click("lockAppModeTime");
    EXPECT_EQ(target()->placeholderText(), QStringLiteral("请输入目标，范围1-360分钟"));
    // 361 would be a fine word count, so the refusal shows that the check follows the chosen mode.
    typeTarget(QStringLiteral("361"));
    click("lockAppConfirm");
    advance(100);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("时长模式范围1-360分钟")});
    // A refusal leaves the dialog open and reports nothing, so the author can correct the target.
    EXPECT_TRUE(DialogLayer::isShowing(LockAppDialog::kTag));
    EXPECT_TRUE(chosen.isEmpty());

    typeTarget(QStringLiteral("360"));
    click("lockAppConfirm");
    // The click has been handled by now, but the callback waits for the closing, which needs the
    // virtual time advanced below.
    EXPECT_TRUE(chosen.isEmpty()) << "only once the dialog has closed";
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(LockAppDialog::kTag));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().type, LockAppType::time);
    EXPECT_EQ(chosen.first().target, 360);
}

TEST_F(LockAppDialogTest, EnterInTheTargetConfirmsLikeTheButton)
{
    LockAppDialog{.onConfirm = [this](LockAppModel m) { chosen << m; }}.show();
    advance(300);
    typeTarget(QStringLiteral("20001"));
    // Return here and Enter on the keypad further down are separate key codes in Qt; both have to
    // confirm.
    QTest::keyClick(target(), Qt::Key_Return);
    advance(100);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("字数模式范围1-20000字")});
    EXPECT_TRUE(DialogLayer::isShowing(LockAppDialog::kTag));

    typeTarget(QStringLiteral("800"));
    QTest::keyClick(target(), Qt::Key_Enter);
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(LockAppDialog::kTag));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().type, LockAppType::wordCount);
    EXPECT_EQ(chosen.first().target, 800);
}

TEST_F(LockAppDialogTest, CancelClosesWithoutALock)
{
    LockAppDialog{.onConfirm = [this](LockAppModel m) { chosen << m; }}.show();
    advance(300);
    typeTarget(QStringLiteral("500"));
    click("lockAppCancel");
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(LockAppDialog::kTag));
    // Checked after the closing time has passed, because a confirmation would arrive only then.
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(LockAppDialogTest, Screens)
{
    for (bool dark : {false, true}) {
        // Switching toggles the theme, so it is done only when the current one differs from the
        // one wanted.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        LockAppDialog{.onConfirm = [](LockAppModel) {}}.show();
        advance(300);
        shoot(QStringLiteral("dialog_words"));
        click("lockAppModeTime");
        typeTarget(QStringLiteral("45"));
        shoot(QStringLiteral("dialog_minutes"));
        // Clears the dialog before the next round; it is still open, since nothing confirmed or
        // cancelled it.
        testenv::await(DialogLayer::dismissAll(false));
    }
}
