#pragma once

// The look every character, relation and foreshadow dialog shares: the card with its
// close button and title (CharacterDialogFrame), the small filled action buttons
// (CharacterDialogButton), headings inside a body (CharacterDialogSectionTitle), and
// the limited text field with its counter line (CharacterTextField).

#include "utils/character/character_text_limit.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractButton>
#include <QMargins>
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

class CharacterDialogFrame : public DialogCard {
public:
    static constexpr int kMinWidth = 320;
    static constexpr int kWindowMargin = 48;

    struct Params {
        QString tag; // the close button dismisses this tag
        QString title;
        QWidget *body = nullptr;
        QList<QWidget *> actions{};
        int width = 350;
        std::optional<int> height{};
        int maxHeight = 680;
        QMargins padding{30, 25, 30, 10};
    };
    explicit CharacterDialogFrame(Params params, QWidget *parent = nullptr);

    // The card's width and height limit in a window of `window` on a screen whose
    // dialogs may be `dialogMaxHeight` high.
    static int cardWidth(int wanted, QSize window);
    static int heightLimit(int maxHeight, double dialogMaxHeight, QSize window);

    QWidget *titleWidget() const { return m_title; }
    QWidget *actionRow() const { return m_actionRow; }
    DialogCloseButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;

private:
    Params m_params;
    QWidget *m_title = nullptr;
    QWidget *m_actionRow = nullptr;
    DialogCloseButton *m_close = nullptr;
};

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
