#pragma once

// The post editor on the dialog layer: a new post, a rejected post written again, or a
// change of a published post. The screen keeps no data of its own: it re-applies the
// logic's state on every change (mode table, busy flags, images, option rows).

#include "entity/circle/circle_post_entity.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CircleEditorButton;
class CirclePostEditorImageStrip;
class CirclePostEditorLogic;
class CircleSpinner;
class CustomSwitch;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
struct CirclePostEditorSubmitResult;

class CirclePostEditorDialog {
public:
    static constexpr const char *kTag = "circle_post_editor_dialog";
    static constexpr int kWidth = 840;

    std::optional<CirclePostEntity> post;
    std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted;

    // Opens the editor (once: a second call while it is open does nothing).
    void show() const;
    // The discard confirmation ("放弃发布" / "放弃修改").
    static void showDiscardConfirm(bool changingPost, std::function<void()> onDiscard);
};

class CirclePostEditorContent : public QWidget {
    Q_OBJECT
public:
    // `logic` none: a new one for `post` and `onSubmitted`, with the real dialogs.
    CirclePostEditorContent(std::shared_ptr<CirclePostEditorLogic> logic, QWidget *parent = nullptr);
    ~CirclePostEditorContent() override;

    // The logic with the real dialogs as its openers.
    static std::shared_ptr<CirclePostEditorLogic> makeLogic(std::optional<CirclePostEntity> post,
                                                            std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted);

    const std::shared_ptr<CirclePostEditorLogic> &logic() const { return m_logic; }
    QString titleText() const;
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *contentField() const { return m_content; }
    QAbstractButton *closeButton() const { return m_close; }
    CircleSpinner *busySpinner() const { return m_spinner; }
    CircleEditorButton *mentionButton() const { return m_mention; }
    QString mentionCaption() const;
    QString counterText() const;
    QString imageCountText() const;
    CircleEditorButton *addImageButton() const { return m_addImage; }
    CirclePostEditorImageStrip *imageStrip() const { return m_strip; }
    CircleEditorButton *cancelButton() const { return m_cancel; }
    CircleEditorButton *primaryButton() const { return m_primary; }
    QLabel *bottomHint() const { return m_hint; }
    CustomSwitch *aiSwitch() const { return m_aiSwitch; }
    CustomSwitch *supportSwitch() const { return m_supportSwitch; }
    // The option panel's rows, top first, by their titles ("含AI合成内容声明", …).
    QStringList optionRowTitles() const;
    // The caption under a row's title, by the row's key ("topic", "poll", "redPacket",
    // "official").
    QString optionRowCaption(const QString &row) const;
    // A row's buttons by label ("选择", "更换", "移除", "设置", "编辑", chips).
    QAbstractButton *optionButton(const QString &row, const QString &label) const;

    // Re-applies the logic's state.
    void refresh();

    QSize sizeHint() const override;

private:
    void buildOptionPanel();

    std::shared_ptr<CirclePostEditorLogic> m_logic;
    QLabel *m_titleLabel = nullptr;
    CircleSpinner *m_spinner = nullptr;
    QAbstractButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_content = nullptr;
    CircleEditorButton *m_mention = nullptr;
    QLabel *m_mentionCaption = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_imageCount = nullptr;
    CircleEditorButton *m_addImage = nullptr;
    CirclePostEditorImageStrip *m_strip = nullptr;
    QWidget *m_options = nullptr;
    QVBoxLayout *m_optionLayout = nullptr;
    CustomSwitch *m_aiSwitch = nullptr;
    CustomSwitch *m_supportSwitch = nullptr;
    QLabel *m_hint = nullptr;
    CircleEditorButton *m_cancel = nullptr;
    CircleEditorButton *m_primary = nullptr;
    QString m_optionSignature;
    bool m_applying = false;
};
