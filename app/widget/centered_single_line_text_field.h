#pragma once

// A one-line input whose text sits exactly in the vertical middle of its box: the box
// (background, corner radius, border, a second border while focused) is drawn here, the
// text by an inner frameless QLineEdit. Enabled fields use the application's own
// right-click menu; a disabled field has none.

#include "widget/input_filter_validator.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

struct BoxBorder {
    QColor color;
    double width = 1;
    bool operator==(const BoxBorder &) const = default;
};

enum class TextInputType { Text, Number, Decimal };

class CenteredSingleLineTextField : public QWidget {
public:
    struct Params {
        QString text{};
        QString hintText{};
        int height = 36;
        int fontSize = 14;
        int horizontalPadding = 10;
        double borderRadius = 5;
        double lineHeight = 1.2;
        QColor backgroundColor = Qt::transparent;
        QColor textColor{};   // default: the theme's title colour
        QColor hintColor{};   // default: the theme's placeholder colour
        QColor cursorColor{}; // default: the text colour
        std::optional<BoxBorder> border{};
        std::optional<BoxBorder> focusedBorder{};
        bool autofocus = false;
        bool enabled = true;
        TextInputType textInputType = TextInputType::Text;
        QList<TextInputFilter> inputFormatters{};
        std::function<void(const QString &)> onChanged{};
        std::function<void(const QString &)> onSubmitted{};
        Qt::Alignment textAlign = Qt::AlignLeft;
    };

    explicit CenteredSingleLineTextField(Params params, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    // The border drawn now (the focused one while the field has focus, when one is given).
    std::optional<BoxBorder> currentBorder() const;
    // Draws the box with these borders from now on (a screen whose outline colours follow
    // the appearance sets them again when it changes).
    void setBorders(std::optional<BoxBorder> border, std::optional<BoxBorder> focusedBorder);
    // How many times the box was repainted because the focus changed.
    int focusRedraws() const { return m_focusRedraws; }

    QSize sizeHint() const override;

    // The colours of a frameless input in every state: text (kept when disabled), hint,
    // selection, and a transparent ground.
    static void applyTextPalette(QLineEdit *edit, const QColor &text, const QColor &hint, const QColor &selection);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void applyColours();

    Params m_params;
    QLineEdit *m_edit;
    int m_focusRedraws = 0;
};
