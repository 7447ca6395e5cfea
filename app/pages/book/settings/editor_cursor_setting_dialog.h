#pragma once

// The caret settings of the editor: a panel on the dialog layer with a live preview of
// the caret over the editor's background, one segmented selector per caret choice, the
// colour picker for a custom colour and the reset action. Every choice is stored and
// reaches the open editor panes at once; the panel holds no state of its own and is
// rebuilt from the configuration after every change.
//
// The option controls below are shared by the editor's small settings dialogs: each
// takes keyboard focus, runs its action on a key-down of Enter or Space (every other
// key passes on) and shows a brand-blue border while focused.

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

// The focus, key and pointer handling the option controls share.
class FocusableActionWidget : public QWidget {
public:
    static constexpr QRgb kFocusBorder = 0xFF0099FF;

    explicit FocusableActionWidget(std::function<void()> action, QWidget *parent = nullptr);
    void setActionEnabled(bool enabled);
    bool isActionEnabled() const { return m_enabled; }
    bool isFocused() const { return m_focused; }
    bool isHovered() const { return m_hovered; }
    void trigger();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_hovered = false;
};

// One segment of a selector row: an optional preview and a label, filled when selected.
class FocusableSegmentOption : public FocusableActionWidget {
public:
    using Preview = std::function<void(QPainter &, const QRectF &)>;
    struct Look {
        QColor selectedFill, hoverFill, selectedBorder, selectedText, text;
    };
    FocusableSegmentOption(const QString &label, const QString &accessibleLabel, bool selected, QSizeF previewSize,
                           Preview preview, Look look, std::function<void()> action, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_selected;
    QSizeF m_previewSize;
    Preview m_preview;
    Look m_look;
};

// A text action in a footer; it takes focus and reacts only while enabled.
class FocusableFooterAction : public FocusableActionWidget {
public:
    FocusableFooterAction(const QString &label, const QString &accessibleLabel, bool enabled, QColor enabledColor,
                          QColor disabledColor, QColor hoverFill, std::function<void()> action, QWidget *parent = nullptr);
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QColor m_enabledColor, m_disabledColor, m_hoverFill;
};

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
