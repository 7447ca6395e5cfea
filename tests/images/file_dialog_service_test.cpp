// The system file dialogs behind FileDialogService, answered the way a user would.

#include "await.h"
#include "test_env.h"

#include "platform/file_dialog_service.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

namespace {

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
    auto save = [](FileDialogService *s, QString folder, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        const QList<FileTypeGroup> groups{FileTypeGroup{QStringLiteral("PNG"), {QStringLiteral("png")}}};
        const QString suggested = QStringLiteral("memo-image-1.png");
        auto asking = s->getSaveLocation(suggested, groups, folder);
        out->emplace(co_await std::move(asking));
    };
    auto saving = save(&service, folder, &saved);
    QFileDialog *dialog = visibleFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList({QStringLiteral("PNG (*.png)")}));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    dialog->selectFile(folder + QStringLiteral("/chosen"));
    QMetaObject::invokeMethod(dialog, "accept");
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
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(opened->has_value());
}
