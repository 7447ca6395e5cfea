#pragma once

// "敏感词检测": live highlighting, the word sources, the own list and (while a login
// token exists) the account's cloud list. Sized to the window: width − 160 within
// 760…980, height − 180 within 560…720; a 276 px left column of switches and the word
// panels on the right. After every change it calls the callback it was opened with.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AccountStateWatcher;
class CustomSwitch;
class EditorDetectSensitiveLogic;
class EditorNovelPlatformSensitiveOption;
class QLabel;
class QLineEdit;
class SensitiveCheckRow;
class SensitiveWordListPanel;

class EditorDetectSensitiveDialog {
public:
    static constexpr const char *kTag = "editor-sensitive";
    static constexpr int kLeftColumnWidth = 276;

    std::function<void()> onChanged{};

    DialogHandle show() const;
    // The dialog's size in a window of `window`.
    static QSize dialogSize(QSize window);
};

class EditorDetectSensitiveContent : public QWidget {
public:
    EditorDetectSensitiveContent(std::shared_ptr<EditorDetectSensitiveLogic> logic, DialogHandle handle);
    ~EditorDetectSensitiveContent() override;

    EditorDetectSensitiveLogic &logic() const { return *m_logic; }
    CustomSwitch *highlightSwitch() const { return m_highlight; }
    SensitiveCheckRow *localRow() const { return m_local; }
    EditorNovelPlatformSensitiveOption *platformRow() const { return m_platform; }
    SensitiveCheckRow *diyRow() const { return m_diy; }
    SensitiveCheckRow *cloudRow() const { return m_cloud; }
    SensitiveWordListPanel *ownPanel() const { return m_ownPanel; }
    SensitiveWordListPanel *cloudPanel() const { return m_cloudPanel; }

    // Re-reads every switch and list from the configuration.
    void refresh();

private:
    std::shared_ptr<EditorDetectSensitiveLogic> m_logic;
    DialogHandle m_handle;
    CustomSwitch *m_highlight = nullptr;
    SensitiveCheckRow *m_local = nullptr;
    EditorNovelPlatformSensitiveOption *m_platform = nullptr;
    SensitiveCheckRow *m_diy = nullptr;
    SensitiveCheckRow *m_cloud = nullptr;
    SensitiveWordListPanel *m_ownPanel = nullptr;
    SensitiveWordListPanel *m_cloudPanel = nullptr;
    AccountStateWatcher *m_watcher = nullptr;
};
