#pragma once

// The caret settings of the editor: a panel on the dialog layer with a live preview of
// the caret over the editor's background, one segmented selector per caret choice, the
// colour picker for a custom colour and the reset action. Every choice is stored and
// reaches the open editor panes at once; the panel holds no state of its own and is
// rebuilt from the configuration after every change.

#include "pages/book/settings/focusable_option_controls.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EditorConfigLogic;
class QPainter;
class QScrollArea;
class QVBoxLayout;

class EditorCursorSettingDialog {
public:
    static constexpr const char *kTag = "editor-cursor-setting";
    static constexpr const char *kPickerTag = "editor-cursor-color-picker";
    static constexpr int kMaxWidth = 420;
    static constexpr double kMaxHeightShare = 0.86;
    static constexpr int kPreviewHeight = 72;

    DialogHandle show() const;
};

class EditorCursorSettingPanel : public DialogCard {
public:
    explicit EditorCursorSettingPanel(std::shared_ptr<EditorConfigLogic> config, QWidget *parent = nullptr);

    // The segments of a row ("颜色", "粗细", "高度", "端点", "闪烁"), in order.
    QList<FocusableSegmentOption *> segments(const QString &row) const;
    FocusableFooterAction *resetAction() const;
    QWidget *preview() const;
    void openColorPicker();
    void rebuild();

    // A still picture of the caret the settings give, with the sample words around it.
    static QWidget *createPreview(std::shared_ptr<EditorConfigLogic> config, std::optional<QColor> colorOverride,
                                  QWidget *parent);

private:
    void addSelectorRow(QVBoxLayout *column, const QString &title, const QStringList &labels,
                        const QStringList &accessibleLabels, int selected,
                        const std::function<FocusableSegmentOption::Preview(int, bool)> &preview,
                        const std::function<void(int)> &choose);

    std::shared_ptr<EditorConfigLogic> m_config;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};
