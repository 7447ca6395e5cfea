#pragma once

// The picture dialogs in a real window on the offscreen platform, with a dialog layer,
// virtual time and a file dialog that answers for the user.

#include "uikit/ui_fixture.h"

#include "test_env.h"

#include "core/async.h"
#include "platform/file_dialog_service.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QTest>

namespace imagetest {

// Answers the save and open dialogs with a prepared path (nothing: cancelled) and
// records what was asked.
class FakeFileDialogService final : public FileDialogService {
public:
    std::optional<QString> answer;
    QStringList suggestedNames;
    QList<QList<FileTypeGroup>> groups;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> types,
                                                        QString) override
    {
        suggestedNames << suggestedName;
        groups << types;
        std::optional<QString> copy = answer; // a co_return of the member would move it away
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> types, QString) override
    {
        groups << types;
        std::optional<QString> copy = answer;
        co_return copy;
    }
};

class ImageUiTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        files = std::make_shared<FakeFileDialogService>();
        FileDialogService::setInstance(files);
        resizeWindow(QSize(1150, 800));
    }

    void resizeWindow(QSize size)
    {
        window->resize(size);
        host->resize(size);
        PcScreenUtil::instance().setWindowSize(size);
        QCoreApplication::sendPostedEvents();
    }

    // Runs an action to its end while virtual time moves on (loading indicators and
    // toasts wait for it) and real threads and sockets finish their part.
    void runToEnd(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        core::spawnDetached(
            [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
                co_await std::move(t);
                *flag = true;
            }(std::move(task), done),
            QStringLiteral("ImageUiTest.runToEnd"));
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(50);
            return *done;
        }));
    }

    // The topmost open dialog's content as T.
    template<typename T>
    T *topContent() const
    {
        const auto all = DialogLayer::dialogs();
        if (all.isEmpty()) return nullptr;
        return dynamic_cast<T *>(all.last().content());
    }

    template<typename T = QWidget>
    T *child(QWidget *root, const QString &name) const
    {
        return root ? root->findChild<T *>(name) : nullptr;
    }

    // The toast on screen now ("" when none).
    QString currentToast()
    {
        advance(1);
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }

    // Saves the window into SORV_SHOTS_DIR/<name>.png.
    void shoot(const QString &name)
    {
        QCoreApplication::sendPostedEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::shared_ptr<FakeFileDialogService> files;
};

} // namespace imagetest
