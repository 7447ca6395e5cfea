#pragma once

// The control for one field of an activity's registration form: a text box, a line
// (plain, number or phone) or option chips (one or many), chosen by the field's type.
// It keeps its own text or selection, reports every change upward with the raw value,
// validates on request and shows its own error line under the input.
//
// Values: a text input gives its text (trimmed by `value`, raw to `onChanged`), a radio
// field the selected option (a null QVariant when none), a checkbox field a QStringList
// in the order the options were ticked.

#include "entity/youth_home/youth_activity_field_entity.h"
#include "pages/youth/kit/youth_controls.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CenteredSingleLineTextField;
class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class UiAnimation;
class YouthFieldChip;
class YouthFieldChipWrap;

class YouthActivityFieldInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 38;
    static constexpr int kMinBoxHeight = 96;
    static constexpr double kDisabledOpacity = 0.68;
    static constexpr int kFadeMs = 120;

    struct Params {
        YouthActivityFieldEntity field;
        std::function<void(const QVariant &value)> onChanged{};
        QVariant initialValue{};
        // "next" or "done" (the last field of the form).
        QString textInputAction = QStringLiteral("next");
        bool enabled = true;
    };

    explicit YouthActivityFieldInput(Params params, QWidget *parent = nullptr);
    ~YouthActivityFieldInput() override;

    // The answer as the form stores it: text trimmed, the radio option or null, the
    // checkbox list in selection order.
    QVariant value() const;
    // The first failing rule's message (also shown under the field), or none; clears the
    // shown error when every rule passes.
    std::optional<QString> validate();
    // The message of the first failing rule for `value` of `field`, or none.
    static std::optional<QString> validationError(const YouthActivityFieldEntity &field, const QVariant &value);
    // True for a text that reads as a plain decimal number ("-0.5", "+3", "12."), false
    // for "1.2.3", "-", "" and exponents.
    static bool isDecimalNumber(const QString &text);

    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return m_params.enabled; }
    const YouthActivityFieldEntity &field() const { return m_params.field; }
    const std::optional<QString> &error() const { return m_error; }
    // The current opacity of the control (0.68 when disabled, once the fade ended).
    double opacity() const;

    // ---- Views (null when the type has none) ----
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *counterLabel() const { return m_counter; }
    QPlainTextEdit *textBox() const { return m_box; }
    CenteredSingleLineTextField *lineField() const { return m_line; }
    QList<YouthFieldChip *> chips() const;
    // The widget that takes the keyboard focus (the line or the box), or null for chips.
    QWidget *focusTarget() const;

private:
    enum class Kind { multiLine, radio, checkbox, number, phone, text };
    static Kind kindOf(const QString &fieldType);
    bool isChoice() const { return m_kind == Kind::radio || m_kind == Kind::checkbox; }

    void buildInput(QWidget *holder);
    void tapOption(const QString &option);
    void applyChips();
    void changed(const QVariant &value);
    std::optional<QString> showError(std::optional<QString> text);
    void submitted();
    void fitBox();
    void updateCounter();
    void applyOpacity(bool animate);

    Params m_params;
    Kind m_kind;
    QStringList m_selected; // checkbox: in the order they were ticked
    std::optional<QString> m_radio;
    std::optional<QString> m_error;

    QLabel *m_label = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_counter = nullptr;
    QPlainTextEdit *m_box = nullptr;
    CenteredSingleLineTextField *m_line = nullptr;
    YouthFieldChipWrap *m_wrap = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    std::unique_ptr<UiAnimation> m_fadeAnimation;
};

// One option of a radio or checkbox field: a marker (circle or square) and the text;
// tappable only while the field is enabled.
class YouthFieldChip : public YouthDesktopAction {
    Q_OBJECT
public:
    YouthFieldChip(QString option, bool square, QWidget *parent = nullptr);
    const QString &option() const { return m_option; }
    bool selected() const { return actionParams().selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_option;
    bool m_square;
};
