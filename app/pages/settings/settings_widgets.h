#pragma once

// The pieces the settings tabs share: a heading over a separator, a clickable chip
// (highlighted under the pointer, optionally bordered), check-box icons, and the
// drop-down selector box.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace settings_ui {

inline const QColor kAccent = QColor(0xFF0099FF);

// A clickable box around a row of controls.
class Chip : public QWidget {
public:
    explicit Chip(std::function<void()> onClick, QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }
    bool hovering() const { return m_hovering; }
    // With a colour getter the box has a 1-pixel border of that colour.
    void setBorderColor(std::function<QColor()> color);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onClick;
    std::function<QColor()> m_border;
    QHBoxLayout *m_row = nullptr;
    bool m_hovering = false;
};

// The tab's heading ("通用设置") over a separator line.
QWidget *heading(const QString &text);
// A check-box icon: ticked in the accent blue, or empty in the subtitle colour.
QWidget *checkIcon(bool ticked);
// A chip with a check-box icon and `text`.
Chip *checkChip(bool ticked, const QString &text, std::function<void()> onClick);
// A bordered selector `width` wide showing `text` and a down arrow.
Chip *selector(const QString &text, int width, std::function<void()> onClick);
// A horizontal line in the separator colour.
QWidget *separator();

// A small filled button (76 × 30 at least, label 12). Disabled it is greyed (page
// background, subtitle-coloured label) and does not react.
class SmallButton : public QAbstractButton {
public:
    SmallButton(const QString &text, std::function<void()> onClick, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace settings_ui
