#pragma once

// "备忘设置": three tabs, each change stored the moment it is made (no save button).
//   列表    view mode, date grouping, sort field and direction ("memoViewMode",
//           "memoDateGroupEnabled", "memoSortField", "memoSortDescending"), then the
//           change callback (the memo page's reload)
//   编辑器  the display preferences through MemoEditorSettings::update
//   工具栏  which toolbar buttons show (MemoToolbarConfig) and their order
// One change at a time per tab: a tab is busy (all its rows disabled) while its change is
// stored. The busy flags live in a MemoSettingsLogic shared with the running stores, so a
// store that finishes after the dialog closed still toasts its failure and still reloads
// the memo page.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/memo/memo_editor_preferences.h"
#include "pages/memo/settings/memo_settings_controls.h"
#include "pages/memo/settings/memo_toolbar_order_settings.h"
#include "utils/hive_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class MemoEditorSettings;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

enum class MemoSettingsSection { list = 0, editor = 1, toolbar = 2 };
QString memoSettingsSectionLabel(MemoSettingsSection section);

class MemoSettingsLogic {
public:
    // Where the list settings are written (the settings store by default).
    using Writer = std::function<QCoro::Task<>(QString key, HiveValue value)>;

    MemoSettingsLogic(std::function<void()> onChanged, std::shared_ptr<MemoEditorSettings> editorSettings = {},
                      Writer writer = {});

    MemoEditorSettings &editorSettings() const { return *m_editorSettings; }
    const std::shared_ptr<MemoEditorSettings> &editorSettingsPtr() const { return m_editorSettings; }

    bool isBusy(MemoSettingsSection section) const { return m_busy[int(section)]; }
    // Told after a busy flag changed (the tabs rebuild).
    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

    // Each runs one change unless its tab is busy; failures toast (see the tab texts).
    void changeList(QString key, HiveValue value);
    void changeEditor(MemoEditorPreferences preferences);
    void changeToolbar(std::function<QCoro::Task<>()> action);

    // The list settings as the memo page reads them.
    static int viewMode();
    static bool dateGroupEnabled();
    static int sortField();
    static bool sortDescending();

private:
    static QCoro::Task<> runList(std::shared_ptr<MemoSettingsLogic> self, QString key, HiveValue value);
    static QCoro::Task<> runEditor(std::shared_ptr<MemoSettingsLogic> self, MemoEditorPreferences preferences);
    static QCoro::Task<> runToolbar(std::shared_ptr<MemoSettingsLogic> self, std::function<QCoro::Task<>()> action);
    void setBusy(MemoSettingsSection section, bool busy);

    std::weak_ptr<MemoSettingsLogic> m_self;
    std::function<void()> m_onChanged;
    std::shared_ptr<MemoEditorSettings> m_editorSettings;
    Writer m_writer;
    bool m_busy[3] = {false, false, false};
    EditorChangeNotifier m_changes;

    friend std::shared_ptr<MemoSettingsLogic> makeMemoSettingsLogic(std::function<void()>,
                                                                    std::shared_ptr<MemoEditorSettings>,
                                                                    MemoSettingsLogic::Writer);
};

// Made shared (its stores hold it).
std::shared_ptr<MemoSettingsLogic> makeMemoSettingsLogic(std::function<void()> onChanged,
                                                         std::shared_ptr<MemoEditorSettings> editorSettings = {},
                                                         MemoSettingsLogic::Writer writer = {});

// A tab's rows in a scroll view that keeps its place across rebuilds.
class MemoSettingsTab : public QWidget {
public:
    explicit MemoSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent = nullptr);
    virtual void rebuild() = 0;
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *rows() const { return m_rows; }

protected:
    // Starts a new list of rows; `finishRows` puts it in place.
    QVBoxLayout *beginRows();
    void finishRows();

    std::shared_ptr<MemoSettingsLogic> m_logic;
    EditorChangeNotifier::Subscription m_busySubscription;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QWidget *m_pending = nullptr;
};

class MemoListSettingsTab : public MemoSettingsTab {
public:
    explicit MemoListSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent = nullptr);
    void rebuild() override;
};

class MemoEditorSettingsTab : public MemoSettingsTab {
public:
    explicit MemoEditorSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent = nullptr);
    void rebuild() override;

private:
    EditorChangeNotifier::Subscription m_settingsSubscription;
};

class MemoToolbarSettingsTab : public MemoSettingsTab {
public:
    explicit MemoToolbarSettingsTab(std::shared_ptr<MemoSettingsLogic> logic, QWidget *parent = nullptr);
    void rebuild() override;
    void openOrder();
    void closeOrder();
    MemoToolbarOrderSettings *orderSettings() const { return m_order; }

private:
    EditorChangeNotifier::Subscription m_revisionSubscription;
    QPointer<MemoToolbarOrderSettings> m_order;
};

class MemoSettingsContent : public QWidget {
public:
    MemoSettingsContent(DialogHandle handle, std::shared_ptr<MemoSettingsLogic> logic, MemoSettingsSection section,
                        QWidget *parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    MemoListSettingsTab *listTab() const { return m_list; }
    MemoEditorSettingsTab *editorTab() const { return m_editor; }
    MemoToolbarSettingsTab *toolbarTab() const { return m_toolbar; }
    QWidget *tabBar() const { return m_tabBar; }
    MouseHover *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DialogHandle m_handle;
    std::shared_ptr<MemoSettingsLogic> m_logic;
    QWidget *m_tabBar = nullptr;
    MouseHover *m_close = nullptr;
    QStackedWidget *m_stack = nullptr;
    MemoListSettingsTab *m_list = nullptr;
    MemoEditorSettingsTab *m_editor = nullptr;
    MemoToolbarSettingsTab *m_toolbar = nullptr;
};

class MemoSettingsDialog {
public:
    static constexpr const char *kTag = "memo-settings";

    MemoSettingsSection section = MemoSettingsSection::list;
    std::function<void()> onChanged{};
    // Shared with the running stores; made from onChanged when not given.
    std::shared_ptr<MemoSettingsLogic> logic{};

    DialogHandle show() const;
    static QSize dialogSizeFor(QSize screen);
};
