// The local-data cover and the guest-data dialog as a user meets them, on real widgets
// offscreen: nothing under the cover can be clicked, typed into or focused; the ring
// has an end only when the total is known; the dialog's three cases, its single
// showing and a retry that belongs to one account session. Screenshots of each in
// both appearances go to build/shots.

#include "uikit/ui_fixture.h"

#include "data/local/local_data_progress.h"
#include "pages/main/utils/guest_migration_feedback.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/local_data_progress_host.h"
#include "widget/sync/sync_feedback_host.h"
#include "widget/sync/sync_progress_floating_widget.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Runs the cover and the dialog against a fake data source, so no database or merge is involved.
// SetUp places a field and a button under a progress host and hands GuestMigrationFeedback two
// callbacks: one returns the fixture's current `state`, the other counts a restore and runs
// `onRestore`. A test therefore sets `state` before it calls showIfNeeded, _retry or
// restoreAtStartup, then advances virtual time and reads texts, counters and open dialogs. Input
// meant to test the cover goes through the window, so whatever lies on top receives it.
class GuestDataScreens : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        content = new QWidget;
        content->setObjectName(QStringLiteral("guestScreensContent"));
        field = new QLineEdit(content);
        field->setGeometry(40, 200, 300, 36);
        button = new QPushButton(QStringLiteral("打开书籍"), content);
        button->setGeometry(40, 260, 160, 36);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        // The host wraps `content`, and only the host goes into the page's layout, so its overlay
        // can lie over both the field and the button.
        progressHost = new LocalDataProgressHost(content);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(progressHost);
        advance(16);
        // The first callback returns a copy of `state` as it is at the moment of the call, so a
        // change made by `onRestore` is seen by any later read. The second has no suspension point
        // of its own: the count and the hook are both done when it returns.
        GuestMigrationFeedback::setSource({[this] { return state; }, [this]() -> QCoro::Task<> {
                                               ++restores;
                                               if (onRestore) onRestore();
                                               co_return;
                                           }});
    }

    // Setting the progress alone is not enough for an immediate check: pending virtual-time work
    // and posted Qt events are run here too, so callers can look at the overlay on the next line.
    // A null progress takes the cover away.
    void publish(LocalDataProgress::Ptr progress)
    {
        LocalDataProgress::setCurrent(std::move(progress));
        vt->runPending();
        QCoreApplication::sendPostedEvents();
    }
    // The click goes to the window at the widget's centre, and Qt picks the receiver by position.
    // Sending it to the widget itself would bypass the cover and make the blocking checks
    // meaningless.
    void clickInWindow(QWidget *w)
    {
        const QPoint at = w->mapTo(window.get(), w->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    }
    // Takes Latin-1 text only, because toLatin1() turns any other character into 0.
    void typeIntoFocus(const QString &text)
    {
        // Through the window, as the platform delivers keys: they go to the focus widget.
        for (const QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
    // Empty both when there is no toast content and when the content is of another type, as the
    // cast gives null in either case.
    QString toastText() const
    {
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    // Gives the title, the message and then the button labels, or an empty list when the dialog is
    // not open or its content is not a standard frame.
    QStringList dialogTexts() const
    {
        QStringList texts;
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(GuestMigrationFeedback::kDialogTag));
        if (!h.isOpen() || !h.content()) return texts;
        auto *frame = dynamic_cast<StandardDialogFrame *>(h.content());
        if (!frame) return texts;
        if (auto *title = dynamic_cast<OverflowTooltipText *>(frame->titleWidget())) texts << title->text();
        // Lines are joined without a separator, so a message that wraps can still be searched as
        // one sentence.
        if (auto *message = dynamic_cast<ParagraphWidget *>(frame->contentWidget()))
            texts << message->shownLines().join(QString());
        // Buttons without text, such as icon-only ones, add no entry.
        for (const QAbstractButton *b : h.content()->findChildren<QAbstractButton *>())
            if (!b->text().isEmpty()) texts << b->text();
        return texts;
    }
    // Looks the button up by object name, not by label, since the labels differ from case to case.
    // Null when the dialog has no content or no button of that name.
    QAbstractButton *dialogButton(const char *name) const
    {
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(GuestMigrationFeedback::kDialogTag));
        return h.content() ? h.content()->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // Time moves on 300 ms before the grab so the picture is not of the first frame. The theme is
    // part of the file name, so "overlay" gives guest_data_overlay_light.png and
    // guest_data_overlay_dark.png and neither replaces the other.
    void shoot(const QString &name)
    {
        advance(300);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/guest_data_%1_%2.png").arg(name, suffix)));
    }

    QWidget *content = nullptr;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    LocalDataProgressHost *progressHost = nullptr;
    int clicks = 0;
    int restores = 0;
    // Runs inside the restore, before it completes; tests use it to change `state` as a merge
    // would. Empty means the restore changes nothing.
    std::function<void()> onRestore;
    GuestDataFeedbackState state;
};

// Always logged in with generation 3, the number the retry test passes to _retry; a test that
// needs another session changes the fields afterwards.
GuestDataFeedbackState guestScreensState(std::optional<QString> failure, std::optional<QString> notice, bool backupFailed,
                                         bool maySync)
{
    GuestDataFeedbackState s;
    s.loggedIn = true;
    s.generation = 3;
    s.failureMessage = std::move(failure);
    s.archiveNotice = std::move(notice);
    s.backupFailed = backupFailed;
    s.accountDataMaySync = maySync;
    return s;
}

} // namespace

TEST_F(GuestDataScreens, CoverSwallowsClicksKeysAndFocusWhileAProgressIsSet)
{
    // Focus and one counted click come first: they show that both widgets react without a cover,
    // so the later checks cannot pass merely because the input never arrived.
    field->setFocus();
    clickInWindow(button);
    ASSERT_EQ(clicks, 1);

    publish(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QStringLiteral("正在保存并检查游客数据库")));
    ASSERT_NE(progressHost->overlay(), nullptr);
    SyncProgressFloatingWidget *card = progressHost->overlay()->card();
    EXPECT_EQ(card->titleText(), QStringLiteral("正在整理本机数据"));
    EXPECT_EQ(card->detailText(), QStringLiteral("正在保存并检查游客数据库"));
    // No total was given, so the card has no value to draw.
    EXPECT_FALSE(card->progressValue().has_value());
    EXPECT_FALSE(field->hasFocus());

    clickInWindow(button);
    clickInWindow(field);
    typeIntoFocus(QStringLiteral("abc"));
    // Tab could move focus to a covered widget without any click; the "x" typed next would then
    // show up in the field.
    QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    typeIntoFocus(QStringLiteral("x"));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(button->hasFocus());

    // A known total gives the ring an end; a new value replaces the card's texts.
    publish(LocalDataProgress::make(QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节 20 / 80"), 20, 80));
    EXPECT_TRUE(progressHost->overlay()->card()->progressValue().has_value());
    EXPECT_EQ(progressHost->overlay()->card()->detailText(), QStringLiteral("正在写入章节 20 / 80"));

    publish(nullptr);
    EXPECT_EQ(progressHost->overlay(), nullptr);
    // The count goes from 1 to 2, so the clicks made under the cover were dropped and not
    // delivered late.
    clickInWindow(button);
    EXPECT_EQ(clicks, 2);
    clickInWindow(field);
    typeIntoFocus(QStringLiteral("ok"));
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
}

TEST_F(GuestDataScreens, DialogCasesAndTheirTexts)
{
    struct DialogCase {
        const char *name;
        GuestDataFeedbackState state;
        QString title;
        QString contentPart;
        QString confirm;
        QString cancel;
        bool mentionsSync;
    };
    const QString failure = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");
    // The cases also fix which message wins. In A a failed backup decides the text although a
    // failure message is set and syncing is allowed. In C both a failure and a notice are set, and
    // the failure is shown. C_blocked differs from C in that syncing is not allowed, which
    // replaces the sync sentence with a warning.
    const DialogCase cases[] = {
        {"A", guestScreensState(QStringLiteral("登录前作品备份未完成，游客原始数据库已保留"), std::nullopt, true, true),
         QStringLiteral("本机数据待恢复"), QStringLiteral("请检查备份目录和剩余空间后重试"), QStringLiteral("重试备份"),
         QStringLiteral("稍后恢复"), false},
        {"B", guestScreensState(std::nullopt, QStringLiteral("本机数据已导入，恢复副本整理未完成"), false, true),
         QStringLiteral("本机数据已恢复"), QStringLiteral("本机数据已导入，恢复副本整理未完成，可正常使用和云同步。"),
         QStringLiteral("重试整理"), QStringLiteral("稍后整理"), false},
        {"C", guestScreensState(failure, QStringLiteral("本机数据已导入，恢复副本整理未完成"), false, true),
         QStringLiteral("本机数据待恢复"), QStringLiteral("登录已成功。") + failure + QStringLiteral("。账号已有数据仍可正常使用和云同步。"),
         QStringLiteral("重试恢复"), QStringLiteral("稍后恢复"), true},
        {"C_blocked", guestScreensState(failure, std::nullopt, false, false), QStringLiteral("本机数据待恢复"),
         QStringLiteral("登录已成功。") + failure + QStringLiteral("。请勿卸载"), QStringLiteral("重试恢复"),
         QStringLiteral("稍后恢复"), false},
    };
    for (const DialogCase &c : cases) {
        SCOPED_TRACE(c.name);
        state = c.state;
        GuestMigrationFeedback::showIfNeeded();
        advance(300);
        const QStringList texts = dialogTexts();
        const QString all = texts.join(QLatin1Char('\n'));
        EXPECT_TRUE(texts.contains(c.title)) << all.toStdString();
        EXPECT_TRUE(all.contains(c.contentPart)) << all.toStdString();
        EXPECT_TRUE(texts.contains(c.confirm)) << all.toStdString();
        EXPECT_TRUE(texts.contains(c.cancel)) << all.toStdString();
        // Compares the whole sentence, because B's text also ends in words about syncing but lacks
        // its opening part, and so counts as false.
        EXPECT_EQ(all.contains(QStringLiteral("账号已有数据仍可正常使用和云同步。")), c.mentionsSync);

        // A second call while it shows adds nothing; the mask does not close it.
        GuestMigrationFeedback::showIfNeeded();
        advance(300);
        EXPECT_EQ(DialogLayer::dialogs().size(), 1);
        // The point (5, 5) is in the window's corner, on the mask and away from the dialog.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {5, 5});
        advance(300);
        EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(GuestMigrationFeedback::kDialogTag)));

        QTest::mouseClick(dialogButton("alertCancel"), Qt::LeftButton);
        advance(300);
        EXPECT_FALSE(GuestMigrationFeedback::dialogShown());
        EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    }
    // Four dialogs were cancelled, and none of them started a restore.
    EXPECT_EQ(restores, 0);

    // Nothing to say, or nobody logged in: no dialog.
    state = guestScreensState(std::nullopt, std::nullopt, false, true);
    GuestMigrationFeedback::showIfNeeded();
    state = guestScreensState(failure, std::nullopt, false, true);
    state.loggedIn = false;
    GuestMigrationFeedback::showIfNeeded();
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(GuestDataScreens, RetryBelongsToItsSession)
{
    const QString failure = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");
    // Confirm; the merge succeeds: a toast, no dialog.
    state = guestScreensState(failure, std::nullopt, false, true);
    // Clearing the failure during the restore leaves nothing to report afterwards, which is what
    // leads to the toast.
    onRestore = [this] { state.failureMessage.reset(); };
    GuestMigrationFeedback::showIfNeeded();
    advance(300);
    QTest::mouseClick(dialogButton("alertConfirm"), Qt::LeftButton);
    advance(300);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(toastText(), QStringLiteral("本机数据恢复完成"));
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(GuestMigrationFeedback::kDialogTag)));
    advance(5000);

    // The merge fails again: the dialog comes back.
    state = guestScreensState(failure, std::nullopt, false, true);
    // With no hook the failure stays in `state` through the restore, so the same dialog is due
    // again.
    onRestore = nullptr;
    GuestMigrationFeedback::showIfNeeded();
    advance(300);
    QTest::mouseClick(dialogButton("alertConfirm"), Qt::LeftButton);
    advance(300);
    EXPECT_EQ(restores, 2);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(GuestMigrationFeedback::kDialogTag)));
    QTest::mouseClick(dialogButton("alertCancel"), Qt::LeftButton);
    advance(300);

    // Logged out (or switched) before the retry: nothing runs and nothing shows.
    state.loggedIn = false;
    // The argument is the generation the retry was made for. Here it matches, so the missing login
    // alone must stop it; in the next call the login is there but 3 no longer equals 4. The count
    // stays at 2 through both.
    settle(GuestMigrationFeedback::_retry(3));
    state = guestScreensState(failure, std::nullopt, false, true);
    state.generation = 4;
    settle(GuestMigrationFeedback::_retry(3));
    EXPECT_EQ(restores, 2);
    // Switched while the merge ran: it ends silently.
    onRestore = [this] { ++state.generation; };
    // Generation 4 matches at the start, so the restore runs and the count becomes 3. The hook
    // then raises the generation to 5, and the failure still in `state` must not open a dialog for
    // the new session.
    settle(GuestMigrationFeedback::_retry(4));
    EXPECT_EQ(restores, 3);
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());

    // At start-up: the pending merge first, then the dialog.
    onRestore = nullptr;
    state = guestScreensState(std::nullopt, QStringLiteral("本机数据已导入，恢复副本整理未完成"), false, true);
    settle(GuestMigrationFeedback::restoreAtStartup());
    advance(300);
    // The fourth restore was started by restoreAtStartup itself, with no button pressed; the
    // notice is still set after it, so the dialog follows.
    EXPECT_EQ(restores, 4);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(GuestMigrationFeedback::kDialogTag)));
}

TEST_F(GuestDataScreens, Screens)
{
    const QString failure = QStringLiteral("本地游客数据暂未恢复，原始数据已保留，请稍后重试");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode takes no target mode, so it is called only when the current mode differs
        // from the wanted one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        publish(LocalDataProgress::make(QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节 120 / 480"), 120, 480));
        shoot(QStringLiteral("overlay"));
        publish(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QStringLiteral("正在校验封存的游客原库（已用 3 秒）")));
        shoot(QStringLiteral("overlay_waiting"));
        // The cover must be gone before the dialogs are shot, or it would be in their pictures.
        publish(nullptr);
        const std::pair<const char *, GuestDataFeedbackState> dialogs[] = {
            {"dialog_backup_failed", guestScreensState(QStringLiteral("登录前作品备份未完成，游客原始数据库已保留"), std::nullopt, true, true)},
            {"dialog_archive_pending", guestScreensState(std::nullopt, QStringLiteral("本机数据已导入，恢复副本整理未完成"), false, true)},
            {"dialog_not_restored", guestScreensState(failure, std::nullopt, false, true)},
        };
        for (const auto &[name, s] : dialogs) {
            state = s;
            GuestMigrationFeedback::showIfNeeded();
            shoot(QString::fromLatin1(name));
            // Each dialog is closed before the next state is shown, because showIfNeeded adds
            // nothing while one is open and the next picture would repeat the old text.
            settle(DialogLayer::dismissAll(false));
            advance(16);
        }
    }
}
