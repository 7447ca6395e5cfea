// The system file dialogs behind FileDialogService, answered the way a user would.

#include "await.h"
#include "test_env.h"

#include "main/app_main.h"
#include "platform/file_dialog_service.h"
#include "utils/hive_util.h"
#include "utils/theme_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Waits for a dialog to be on screen, since it may appear only after the event loop has run. Null
// after the timeout, so callers must check.
QFileDialog *visibleFileDialog()
{
    QFileDialog *found = nullptr;
    testenv::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

} // namespace

// Follows one save and one cancelled open from the request to the answer. Each dialog is answered
// from outside while the coroutine that asked is suspended.
TEST(FileDialogService, SaveAndOpenDialogsAnswerWithThePathOrNothing)
{
    EXPECT_EQ(FileDialogService::nameFilters({{QStringLiteral("PNG"), {QStringLiteral("png")}},
                                              {QStringLiteral("图片"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}}}),
              QStringList({QStringLiteral("PNG (*.png)"), QStringLiteral("图片 (*.jpg *.jpeg)")}));

    const QString folder = testenv::testRoot() + QStringLiteral("/saves");
    QDir().mkpath(folder);
    auto &service = FileDialogService::instance();

    // Saving: the suggested name is offered; a name typed without its extension gets it.
    std::optional<std::optional<QString>> saved;
    // The lambda captures nothing and takes all it needs as parameters, because those are kept in
    // the coroutine's frame while captures stay in the lambda object. In the result the outer
    // optional says that an answer came, the inner one whether it holds a path.
    auto save = [](FileDialogService *s, QString folder, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        const QList<FileTypeGroup> groups{FileTypeGroup{QStringLiteral("PNG"), {QStringLiteral("png")}}};
        const QString suggested = QStringLiteral("memo-image-1.png");
        auto asking = s->getSaveLocation(suggested, groups, folder);
        out->emplace(co_await std::move(asking));
    };
    // The task runs up to its first suspension and is kept, so the dialog can be found and
    // answered while the request is pending.
    auto saving = save(&service, folder, &saved);
    QFileDialog *dialog = visibleFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("PNG (*.png)")}));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    // Typed without an extension on purpose: the default suffix "png" turns "chosen" into
    // "chosen.png".
    dialog->selectFile(folder + QStringLiteral("/chosen"));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    // Awaited only after the dialog is answered; the other way round, the wait would have nobody
    // to end it.
    testenv::await(std::move(saving));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->value_or(QString()), folder + QStringLiteral("/chosen.png"));

    // Cancelled: nothing.
    std::optional<std::optional<QString>> opened;
    auto open = [](FileDialogService *s, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        const QList<FileTypeGroup> groups{FileTypeGroup{QStringLiteral("image"), {QStringLiteral("png")}}};
        auto asking = s->openFile(groups, QString());
        out->emplace(co_await std::move(asking));
    };
    auto opening = open(&service, &opened);
    dialog = visibleFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    dialog->reject();
    testenv::await(std::move(opening));
    // The outer optional must be filled and the inner one empty: the cancel did answer, with no
    // path.
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->has_value());
}

namespace {

// Opens a dialog the way export and import do (no folder of their own), answers it with
// `choose` (nothing: cancel) and gives the folder it opened in.
QString folderOfNextDialog(bool save, const std::optional<QString> &choose)
{
    auto &service = FileDialogService::instance();
    std::optional<std::optional<QString>> answer;
    auto ask = [](FileDialogService *s, bool save, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        const QList<FileTypeGroup> groups{FileTypeGroup{QStringLiteral("TXT"), {QStringLiteral("txt")}}};
        // Neither call names a folder, which leaves the choice to the service; that choice is what
        // the tests look at.
        if (save) {
            auto asking = s->getSaveLocation(QStringLiteral("雾港夜行录.txt"), groups);
            out->emplace(co_await std::move(asking));
        } else {
            auto asking = s->openFile(groups);
            out->emplace(co_await std::move(asking));
        }
    };
    auto asking = ask(&service, save, &answer);
    QFileDialog *dialog = visibleFileDialog();
    if (!dialog) return QString();
    // Read before answering, while the dialog still stands in the folder it opened in.
    const QString opened = dialog->directory().absolutePath();
    if (choose) {
        dialog->selectFile(*choose);
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        dialog->reject();
    }
    testenv::await(std::move(asking));
    return opened;
}

} // namespace

// Export and import open in the user's Documents folder the first time, then where the
// author last chose a file; a cancelled dialog changes nothing. The choice outlives the
// process (it is kept in the settings store).
TEST(FileDialogService, DialogsOpenInDocumentsThenWhereTheAuthorLastChose)
{
    // The last folder is kept in the settings store, so the store has to be ready before the first
    // dialog.
    testenv::await(HiveUtil::init());
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    // The folder is made here because the test's home may lack one, and a dialog can't open in a
    // folder that doesn't exist.
    QDir().mkpath(documents);
    const QString exports = testenv::testRoot() + QStringLiteral("/书稿导出");
    const QString imports = testenv::testRoot() + QStringLiteral("/旧稿");
    QDir().mkpath(exports);
    QDir().mkpath(imports);
    // An open dialog accepts only a file that exists, so this one is really created. The export
    // name needs no file behind it.
    QFile old(imports + QStringLiteral("/旧稿.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    // The order matters, as each call starts from what the one before left. The first opens in
    // Documents and chooses `exports`; the second opens there and cancels; the third still opens
    // there and chooses `imports`; the fourth opens in `imports`. Saving and opening therefore
    // share one remembered folder.
    EXPECT_EQ(folderOfNextDialog(true, exports + QStringLiteral("/雾港夜行录.txt")), documents);
    EXPECT_EQ(folderOfNextDialog(false, std::nullopt), exports) << "import opens where the export went";
    EXPECT_EQ(folderOfNextDialog(false, imports + QStringLiteral("/旧稿.txt")), exports) << "a cancel moved nothing";
    EXPECT_EQ(folderOfNextDialog(true, std::nullopt), imports);
    // Read through a fresh HiveUtil, to show that the choice reached the store and isn't held by
    // the service alone. The cancel just before has not changed it.
    EXPECT_EQ(HiveUtil().preferenceString(QStringLiteral("fileDialogLastDirectory")), imports);

    // A folder that no longer exists: Documents again.
    QDir(imports).removeRecursively();
    // The stored path still names the removed folder, so this checks that the service looks
    // whether it exists before using it.
    EXPECT_EQ(folderOfNextDialog(true, std::nullopt), documents);
}

// Qt's own dialogs speak Chinese once its translations are loaded at start.
TEST(FileDialogService, QtsOwnTextsAreChinese)
{
    // Has to come before the buttons and dialogs are made, since they take their texts when they
    // are built.
    ASSERT_TRUE(appmain::installQtTranslations());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("另存为"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));

    // The save dialog as export shows it, in both appearances
    // (build/shots/file_dialog_save_<light|dark>.png).
    for (bool dark : {false, true}) {
        // switchThemeMode() toggles, so it is called only when the present mode is not the wanted
        // one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        auto &service = FileDialogService::instance();
        auto asking = service.getSaveLocation(QStringLiteral("雾港夜行录.txt"),
                                              {FileTypeGroup{QStringLiteral("TXT"), {QStringLiteral("txt")}}});
        QFileDialog *dialog = visibleFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("另存为"));
        QStringList labels;
        // Hidden buttons are left out, so the cancel text must be one that the user can see. The
        // joined labels are printed if it is missing.
        for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
            if (b->isVisible()) labels << b->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("取消"))) << labels.join(QLatin1Char(',')).toStdString();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/file_dialog_save_%1.png").arg(dark ? "dark" : "light")));
        // Ends the pending request, so the await below can return and the next pass doesn't find
        // this dialog still open.
        dialog->reject();
        testenv::await(std::move(asking));
    }
    // Puts the light appearance back, as the loop ends in the dark one.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
}
