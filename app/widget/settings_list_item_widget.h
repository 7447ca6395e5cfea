#pragma once

// One row of a settings list: the title in a box of its own width, a 20-pixel gap, the
// middle part (a control, or a one-line subtitle cut with an ellipsis), the trailing
// controls and, when asked for, a small filled button. A button without an action does
// nothing when clicked; callers use that for a busy label ("正在导出").

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

class SettingsListItemWidget : public QWidget {
public:
    static constexpr int kGap = 20;
    static constexpr int kButtonWidth = 76;
    static constexpr int kButtonHeight = 30;

    struct Params {
        QString title;
        QWidget *content = nullptr;
        QString subtitle{};
        QList<QWidget *> trailing{};
        std::optional<QString> buttonText{};
        std::function<void()> onTap{};
        int height = 54;
        int titleWidth = 80;
    };

    explicit SettingsListItemWidget(Params params, QWidget *parent = nullptr);

    QString title() const;
    // The full subtitle (what shows may be cut); empty with content.
    QString subtitle() const { return m_subtitle; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitleLabel; }
    QWidget *content() const { return m_content; }
    // Null without buttonText and onTap.
    QAbstractButton *button() const { return m_button; }

    // A plain-text label in `pixelSize` that follows the theme's `color`.
    static QLabel *themedLabel(const QString &text, int pixelSize, QColor (*color)(),
                               QFont::Weight weight = QFont::Normal, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideSubtitle();

    QLabel *m_title = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QString m_subtitle;
    QAbstractButton *m_button = nullptr;
};
