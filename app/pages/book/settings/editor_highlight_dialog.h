#pragma once

// The writing-aid settings of the editor ("正文高亮"): focus mode, the current-line band
// and its colour, the dialogue highlight and its colour, and the character-name mode,
// in a panel on the dialog layer. Every choice goes through the configuration, which
// stores it and tells the open panes; the panel keeps no state and is rebuilt from the
// configuration after every change.

#include "pages/book/settings/focusable_option_controls.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class EditorConfigLogic;
class QScrollArea;
class QVBoxLayout;

class EditorHighlightDialog {
public:
    static constexpr const char *kTag = "editor-highlight-setting";
    static constexpr const char *kLinePickerTag = "editor-highlight-line-color-picker";
    static constexpr const char *kDialoguePickerTag = "editor-highlight-dialogue-color-picker";
    static constexpr int kWidth = 420;
    // The window height less 60, kept within 320..520.
    static int panelHeight(int windowHeight);

    DialogHandle show() const;
};

// A labelled mode choice: the label on the left and, on the right, a 150-wide field with
// the current option that opens the shared drop-down list on a click, or on Enter,
// Space or Down while it has keyboard focus.
class HighlightModeSelector : public QWidget {
public:
    HighlightModeSelector(const QString &label, const QStringList &options, int selected, const QString &dropdownTag,
                          std::function<void(int)> onSelected, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    int selectedIndex() const { return m_selected; }
    QWidget *field() const { return m_field; }
    void openList();

private:
    class Field;
    QString m_label;
    QStringList m_options;
    int m_selected;
    QString m_dropdownTag;
    std::function<void(int)> m_onSelected;
    QWidget *m_field = nullptr;
};

class EditorHighlightPanel : public DialogCard {
public:
    explicit EditorHighlightPanel(std::shared_ptr<EditorConfigLogic> config, QWidget *parent = nullptr);

    void rebuild();
    // "码字聚焦", "编辑行高亮", "人物对白高亮", "角色名字高亮".
    HighlightModeSelector *modeSelector(const QString &label) const;
    // The options of the colour choice titled "高亮颜色" or "对白颜色" (the add button
    // last); empty while that choice is hidden.
    QList<FocusableOption *> colorOptions(const QString &caption) const;
    // The add buttons: the picker, or the limit toast with six custom colours.
    void addLineColor();
    void addDialogueColor();

    // The pickers' previews: the editor background with a band of `color` and a line of
    // text, or a line of dialogue whose words take `color`.
    static QWidget *createLinePreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color);
    static QWidget *createDialoguePreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color);

private:
    void addModeRow(QVBoxLayout *column, const QString &label, const QStringList &options, int selected,
                    const char *dropdownTag, std::function<void(int)> onSelected);
    void addColorChoice(QVBoxLayout *column, const QString &caption, const QString &current, const QStringList &custom,
                        std::function<void(QString)> choose, std::function<void(int)> remove,
                        std::function<void()> add);
    void addSeparator(QVBoxLayout *column);

    std::shared_ptr<EditorConfigLogic> m_config;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};
