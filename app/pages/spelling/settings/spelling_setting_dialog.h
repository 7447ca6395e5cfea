#pragma once

// "拼字设置" ("spelling-settings"): the switch "隐藏房间弹幕" (on while bullet comments
// are hidden; one write at a time, a failed write says so and the switch shows the stored
// value again) and the row "弹幕样式" with the name of the user's bubble, which closes
// this dialog and opens the decorations on their bubble tab. It redraws whenever the
// setting or the account changes.

#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CustomSwitch;
class QLabel;
class SpellingDisplaySettingLogic;

class SpellingSettingDialog {
public:
    static constexpr const char *kTag = "spelling-settings";
    static constexpr const char *kSaveFailed = "保存弹幕设置失败，请重试";

    static DialogHandle show();
    // Where the switch stores the setting; unset: the settings store. Tests put theirs.
    static std::function<QCoro::Task<bool>(bool enabled)> &storeForTesting();
    // Opens the decorations on the bubble tab; unset: the user centre's dialog.
    static std::function<void(const QString &type)> &decorationsForTesting();
};

class SpellingSettingView : public QWidget {
public:
    explicit SpellingSettingView(std::function<void()> onClose, QWidget *parent = nullptr);
    ~SpellingSettingView() override;

    CustomSwitch *hideSwitch() const { return m_switch; }
    QLabel *styleName() const { return m_styleName; }
    QWidget *styleRow() const { return m_styleRow; }
    bool isSaving() const { return *m_saving; }
    void apply();
    void onDanmakuHiddenChanged(bool hidden);
    // A write ended; after a failure the switch keeps showing `keptAfterFailure`, the
    // value stored before it, until a write succeeds.
    void finishSave(std::optional<bool> keptAfterFailure);
    void openStyles();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> m_onClose;
    std::unique_ptr<SpellingDisplaySettingLogic> m_logic;
    std::shared_ptr<bool> m_saving = std::make_shared<bool>(false);
    std::optional<bool> m_keptAfterFailure;
    qint64 m_changesAtFailure = 0;
    CustomSwitch *m_switch = nullptr;
    QLabel *m_styleName = nullptr;
    QWidget *m_styleRow = nullptr;
};
