#pragma once

// The look every character, relation and foreshadow dialog shares: the standard card
// fitted to the window (CharacterDialogFrame), the small filled action buttons
// (CharacterDialogButton), headings inside a body (CharacterDialogSectionTitle), and
// the limited text field with its counter line (CharacterTextField).

#include "utils/character/character_text_limit.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BusinessTextInputFormatter;
class CenteredSingleLineTextField;
class QLabel;
class QPlainTextEdit;
class QVariantAnimation;

class CharacterDialogButton : public QAbstractButton {
public:
    struct Params {
        QString text;
        std::function<void()> onTap{}; // none disables the button
        bool primary = false;
        bool danger = false; // wins over primary
        int width = 76;
    };
    explicit CharacterDialogButton(Params params, QWidget *parent = nullptr);

    QColor fillColor() const;
    // The drawn opacity: 0.45 disabled, 0.86 under the pointer, 1 otherwise (animated).
    double opacity() const { return m_opacity; }
    double targetOpacity() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void animateOpacity();

    Params m_params;
    bool m_hovering = false;
    double m_opacity = 1;
    QVariantAnimation *m_animation = nullptr;
};

class CharacterDialogSectionTitle : public QWidget {
public:
    CharacterDialogSectionTitle(const QString &title, const QString &description = {}, QWidget *actions = nullptr,
                                QWidget *parent = nullptr);
};

// The character dialogs' card: the standard frame fitted to the window, its close button
// dismissing the dialog's tag.
namespace CharacterDialogFrame {

struct Params {
    QString tag; // the close button dismisses this tag
    QString title;
    QWidget *body = nullptr;
    QList<QWidget *> actions{};
    StandardDialogFrame::WindowFit fit{};
};

StandardDialogFrame *create(Params params);

} // namespace CharacterDialogFrame

class CharacterTextField : public QWidget {
public:
    static constexpr qint64 kNoticeIntervalMs = 1000;
    static constexpr int kCounterMinHeight = 18;

    struct Params {
        QString text{};
        QString label;
        QString hintText{};
        CharacterTextLimit limit = CharacterTextLimit::name;
        bool enabled = true;
        bool autofocus = false; // single line only
        bool keepOverLimitOriginal = false;
        bool showCounter = true;
        int minLines = 1;
        int maxLines = 1;
        std::function<void(const QString &)> onChanged{};
        std::function<void(const QString &)> onSubmitted{}; // single line only
    };
    explicit CharacterTextField(Params params, QWidget *parent = nullptr);

    QString text() const;
    // The program's own text: taken as it is, and the opening length follows it.
    void setText(const QString &text);
    void focusField();
    QWidget *editor() const;

    // The counter line as shown ("" while hidden).
    QString counterText() const;
    QString noticeText() const;
    QColor counterColor() const;

private:
    // `kept` is the text the field keeps after the refused edit.
    void showLimitNotice(const QString &kept);
    void refreshCounter();
    bool fieldHasFocus() const;

    Params m_params;
    CenteredSingleLineTextField *m_single = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    BusinessTextInputFormatter *m_formatter = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_counterRow = nullptr;
    qsizetype m_initialLength = 0;
    std::optional<qint64> m_lastNoticeMs;
};
