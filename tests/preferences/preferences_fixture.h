#pragma once

// The settings dialog and the app lock on the offscreen platform: a real settings store,
// a real account session against the fake service, the main window with its dialog
// layer, every toast recorded, a save and folder chooser that answers for the user, and
// the exit sequence recorded instead of run.

#include "account_ui/account_ui_support.h"

#include "pages/settings/app_lock_dialogs.h"
#include "pages/settings/settings_dialog.h"
#include "platform/file_dialog_service.h"
#include "utils/app_exit_util.h"
#include "utils/package_util.h"
#include "widget/dialog/dropdown_dialog.h"

#include <QAbstractButton>
#include <QTest>

namespace preferences {

class AnsweringFileDialogs final : public FileDialogService {
public:
    std::optional<QString> answer;
    QStringList suggestedNames;
    QList<QList<FileTypeGroup>> groups;
    int folderQuestions = 0;
    // Runs while the dialog is "open", before it answers.
    std::function<void()> whileOpen;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> types,
                                                        QString) override
    {
        suggestedNames << suggestedName;
        groups << types;
        if (whileOpen) whileOpen();
        std::optional<QString> copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> types, QString) override
    {
        groups << types;
        std::optional<QString> copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString) override
    {
        ++folderQuestions;
        std::optional<QString> copy = answer;
        co_return copy;
    }
};

class PreferencesTest : public accountui::AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        testenv::await(PackageUtil::instance().init());
        files = std::make_shared<AnsweringFileDialogs>();
        FileDialogService::setInstance(files);
        AppExitUtil::setStep(AppExitUtil::Step::HotKeys, [this]() -> QCoro::Task<> {
            ++exits;
            co_return;
        });
    }

    // The open settings dialog's content.
    SettingsDialogView *settings() const { return dialogContent<SettingsDialogView>(QString::fromLatin1(SettingsDialog::kTag)); }
    template<typename Page>
    Page *page(int index) const
    {
        return settings() ? dynamic_cast<Page *>(settings()->page(index)) : nullptr;
    }
    SettingsDialogView *openSettings()
    {
        SettingsDialog::show();
        advance(300);
        settle(3);
        return settings();
    }
    DropdownList *dropdown(const QString &tag) const { return dialogContent<DropdownList>(tag); }

    // The button labelled `text` inside `root`.
    static QAbstractButton *buttonLabelled(QWidget *root, const QString &text)
    {
        if (!root) return nullptr;
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }
    // The topmost open alert's button labelled `text`.
    QAbstractButton *alertButton(const QString &text) const
    {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() && qobject_cast<QAbstractButton *>(w) && static_cast<QAbstractButton *>(w)->text() == text)
                return static_cast<QAbstractButton *>(w);
        return nullptr;
    }

    // Types keys into the window as the keyboard would deliver them.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        settle(3);
    }

    void shot(const QString &name)
    {
        advance(300);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/settings_%1_%2.png").arg(name, suffix)));
    }

    std::shared_ptr<AnsweringFileDialogs> files;
    int exits = 0;
};

} // namespace preferences
