#pragma once

// The editor settings panel in a real editor page (the bars' fixture: a seeded guest
// database, virtual time), with an editor configuration whose account and sound player
// the test controls; the open editor's idle reminder is reached as in production.

#include "../editor_bars/editor_bars_fixture.h"

#include "core/channels/desktop_font_list.h"
#include "event/app_events.h"
#include "pages/book/settings/editor_setting_logic.h"
#include "pages/book/settings/editor_setting_widget.h"
#include "pages/book/settings/font_manage_dialog.h"
#include "pages/book/settings/settings_row_controls.h"
#include "pages/book/settings/settings_selector_controls.h"
#include "platform/file_dialog_service.h"
#include "widget/custom_switch.h"
#include "widget/dialog/dropdown_dialog.h"

#include <QDir>
#include <QMouseEvent>
#include <QTest>

namespace settingstest {

using namespace editorbars;

// The account and the sound player as the test sets them; everything else as in
// production (the open editor's reminder, the keep-awake switch stays off).
class SettingsNeighbours final : public EditorConfigNeighbours {
public:
    QStringList keyboardSoundSetNames() const override
    {
        return {QStringLiteral("钢琴"), QStringLiteral("泉水"), QStringLiteral("水滴")};
    }
    void setupSoundConfig(bool enabled, const QString &setName, double volume, double rate) override
    {
        soundConfigs << QStringLiteral("%1|%2|%3|%4").arg(enabled).arg(setName).arg(volume).arg(rate);
    }
    void testPlaySound() override { ++samplesPlayed; }
    void syncFishingReminderTimer() override { production->syncFishingReminderTimer(); }
    void clearCustomSensitiveIndexes() override {}
    bool isLogin() const override { return login; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return login ? std::optional<qint64>(7) : std::nullopt; }
    qint64 sessionGeneration() const override { return 1; }
    void setKeepAwake(bool) override {}

    std::shared_ptr<EditorConfigNeighbours> production = EditorConfigNeighbours::production();
    bool login = false;
    QStringList soundConfigs;
    int samplesPlayed = 0;
};

// Fonts the host reports as installed.
class SettingsFontList final : public core::DesktopFontListPlatform {
public:
    QCoro::Task<QVariant> getFontEntries() override
    {
        QVariantList list;
        for (const auto &[family, name] : fonts) {
            QVariantMap m;
            m.insert(QStringLiteral("fontFamily"), family);
            m.insert(QStringLiteral("fontName"), name);
            list << m;
        }
        co_return list;
    }
    QList<QPair<QString, QString>> fonts = {{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")},
                                            {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("思源黑体")}};
};

// Answers the file dialog with the next path queued (nothing: cancelled).
class QueuedFileDialogs final : public FileDialogService {
public:
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString) override
    {
        lastGroups = groups;
        if (picks.isEmpty()) co_return std::nullopt;
        co_return picks.takeFirst();
    }
    QList<std::optional<QString>> picks;
    QList<FileTypeGroup> lastGroups;
};

class SettingsPanelTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        EditorBarsTest::SetUp();
        Get::remove<EditorConfigLogic>();
        sound = std::make_shared<SettingsNeighbours>();
        config = EditorConfigLogic::registerGlobal(sound);
        fontList = std::make_shared<SettingsFontList>();
        core::DesktopFontListPlatform::setInstance(fontList);
        run(ThemeUtil::refreshAllFontList());
        files = std::make_shared<QueuedFileDialogs>();
        FileDialogService::setInstance(files);
    }
    void TearDown() override
    {
        EditorSettingLogic::setChapterSplitOpener({});
        FileDialogService::setInstance(nullptr);
        EditorBarsTest::TearDown();
    }

    // Opens a settings panel from its top-bar tile.
    EditorSettingWidget *openPanel(EditorTopBarWidget::Tile tile)
    {
        topBar()->tapTile(tile);
        pump();
        return settingsPanel();
    }
    EditorSettingWidget *settingsPanel() const
    {
        return sidebarView() ? dynamic_cast<EditorSettingWidget *>(sidebarView()->panelFrame()) : nullptr;
    }

    // Clicks at `pos` of `w` with `button`, as the mouse would.
    static void click(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(w, button, {}, pos);
        QTest::mouseRelease(w, button, {}, pos);
    }
    static void click(QWidget *w) { click(w, w->rect().center()); }

    // The open dropdown list, if any.
    static DropdownList *openList()
    {
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (auto *list = dynamic_cast<DropdownList *>(h.content())) return list;
        return nullptr;
    }
    // Chooses `row` of the list a dropdown opens.
    void choose(DropdownSelectorItem *item, int row)
    {
        item->openList();
        pump();
        ASSERT_NE(openList(), nullptr);
        openList()->select(row);
        pump();
        advance(300);
    }
    // The single-field dialog's text field, if one is open.
    static QLineEdit *openField()
    {
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (h.content())
                if (auto *edit = h.content()->findChild<QLineEdit *>()) return edit;
        return nullptr;
    }
    // Types `text` into the open field and presses Enter.
    void confirmField(const QString &text)
    {
        QLineEdit *edit = openField();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        pump();
        advance(300);
    }

    std::shared_ptr<SettingsNeighbours> sound;
    std::shared_ptr<SettingsFontList> fontList;
    std::shared_ptr<QueuedFileDialogs> files;
};

} // namespace settingstest
