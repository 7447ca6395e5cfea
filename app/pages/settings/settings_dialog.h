#pragma once

// The preferences window: a column of four tabs at the left ("通用设置", "数据备份",
// "设置热键", "关于我们") and the selected tab's page at the right. All four pages are
// made when the dialog opens and live until it closes; each builds its rows when it
// first shows. Only its close button closes it: a click beside it and Escape do nothing.

#include "pages/settings/logics/settings_logic.h"
#include "pages/settings/settings_widgets.h"
#include "platform/hot_key_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SettingsListItemWidget;

class SettingsDialog {
public:
    static constexpr const char *kTag = "settings-dialog";
    static constexpr int kMaxWidth = 700;
    static constexpr int kMaxHeight = 620;
    static constexpr int kTabColumnWidth = 120;

    static DialogHandle show();
};

// A tab page whose rows are built from the stored values and built again after a change.
class SettingsTabPage : public QWidget {
public:
    explicit SettingsTabPage(const QString &heading, QWidget *parent = nullptr);
    // Builds the rows again (the old ones go once control returns to the event loop); a
    // page out of sight builds them when it next shows.
    void rebuild();
    // The rows now shown (none before the page first showed).
    QWidget *rows() const { return m_rows; }

protected:
    virtual void buildRows(QVBoxLayout *column) = 0;
    void showEvent(QShowEvent *event) override;
    // Runs `task`; a failure is logged and told; then the page rebuilds if it still exists.
    void runThenRebuild(QCoro::Task<> &&task, const QString &where);

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    bool m_stale = false; // asked to build while out of sight
};

class SettingsGeneralMePage final : public SettingsTabPage {
public:
    explicit SettingsGeneralMePage(QWidget *parent = nullptr);
    settings_ui::Chip *lockChip() const { return m_lockChip; }
    settings_ui::Chip *createEntryChip() const { return m_createEntryChip; }
    settings_ui::Chip *autoSyncSelector() const { return m_autoSync; }

    // What the lock drop-down offers now, and which item is highlighted (-1: none).
    QStringList lockMenuItems() const;
    int lockMenuHighlight() const;

protected:
    void buildRows(QVBoxLayout *column) override;

private:
    void openLockMenu();
    void chooseLockItem(int index);
    void openAutoSyncMenu();

    QPointer<settings_ui::Chip> m_lockChip;
    QPointer<settings_ui::Chip> m_createEntryChip;
    QPointer<settings_ui::Chip> m_autoSync;
};

class SettingsTabHotKeyPage final : public SettingsTabPage {
public:
    struct Row {
        QString label;
        HotKeyType type;
    };
    static const QList<Row> &shortcutRows();

    explicit SettingsTabHotKeyPage(QWidget *parent = nullptr);
    ~SettingsTabHotKeyPage() override;

    std::optional<HotKeyType> selectedType() const { return m_selected; }
    settings_ui::Chip *box(HotKeyType type) const;
    settings_ui::Chip *quickInputSelector() const { return m_quickInput; }

protected:
    void buildRows(QVBoxLayout *column) override;

private:
    class Capture;
    void select(HotKeyType type);
    void deselect();
    void onKeyDown(int qtKey, quint32 keysym, Qt::KeyboardModifiers modifiers);
    bool isBox(QWidget *widget) const;

    std::optional<HotKeyType> m_selected;
    QList<QPair<HotKeyType, QPointer<settings_ui::Chip>>> m_boxes;
    QPointer<settings_ui::Chip> m_quickInput;
    Capture *m_capture = nullptr;
};

// "数据库诊断包": exports every local database for support, one export at a time.
class DatabaseDiagnosticAction final : public QWidget {
public:
    explicit DatabaseDiagnosticAction(QWidget *parent = nullptr);
    ~DatabaseDiagnosticAction() override;
    const std::shared_ptr<SettingsActionRow> &state() const { return m_state; }
    SettingsListItemWidget *row() const { return m_row; }

private:
    void build();
    void confirm();

    std::shared_ptr<SettingsActionRow> m_state;
    SettingsListItemWidget *m_row = nullptr;
};

class SettingsTabBakPage final : public SettingsTabPage {
public:
    explicit SettingsTabBakPage(QWidget *parent = nullptr);
    std::optional<QString> bakPath() const { return m_bakPath; }
    DatabaseDiagnosticAction *diagnosticAction() const { return m_diagnostic; }

protected:
    void buildRows(QVBoxLayout *column) override;

private:
    std::optional<QString> m_bakPath;
    QPointer<DatabaseDiagnosticAction> m_diagnostic;
};

// "诊断日志": opens, exports or clears the application's log files, one at a time.
class LogActionsWidget final : public QWidget {
public:
    explicit LogActionsWidget(QWidget *parent = nullptr);
    ~LogActionsWidget() override;
    const std::shared_ptr<SettingsActionRow> &state() const { return m_state; }
    QList<settings_ui::SmallButton *> buttons() const { return m_buttons; }

private:
    void build();

    std::shared_ptr<SettingsActionRow> m_state;
    SettingsListItemWidget *m_row = nullptr;
    QList<settings_ui::SmallButton *> m_buttons;
};

class SettingsTabAboutMePage final : public SettingsTabPage {
public:
    explicit SettingsTabAboutMePage(QWidget *parent = nullptr);

protected:
    void buildRows(QVBoxLayout *column) override;
};

// The dialog's content.
class SettingsDialogView final : public DialogCard {
public:
    explicit SettingsDialogView(DialogHandle handle, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void select(int index);
    QWidget *page(int index) const { return m_pages.value(index); }
    QWidget *tabItem(int index) const { return m_tabItems.value(index); }
    DialogCloseButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;

private:
    DialogHandle m_handle;
    int m_selected = 0;
    QList<QWidget *> m_pages;
    QList<QWidget *> m_tabItems;
    QStackedWidget *m_stack = nullptr;
    DialogCloseButton *m_close = nullptr;
};
