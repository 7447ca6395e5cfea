#pragma once

// The 44 px bar over the mind map canvas: the title, the save status chip, the
// multi-selection count and every command of the page. It keeps no state of its own:
// `apply` reads the page's state again after every change.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class BookMindMapEditorLogic;
class QLabel;
class QHBoxLayout;
class QScrollArea;

// A flat text button: 28 high, label 11; drawn at 35% and ignoring clicks without an
// action; tinted at 8% while hovered.
class MindMapToolbarButton : public QAbstractButton {
public:
    enum class Kind { text, menu, status };
    MindMapToolbarButton(Kind kind, const QString &label, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setBorderColor(const QColor &color) { m_border = color; update(); }
    void setDotOpacity(double opacity) { m_dotOpacity = opacity; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Kind m_kind;
    QColor m_color;
    QColor m_border;
    double m_dotOpacity = 1;
    bool m_hovered = false;
};

class BookMindMapEditorToolbar : public QWidget {
public:
    static constexpr int kHeight = 44;

    // What the page does for the commands that show something.
    struct Hooks {
        std::function<void(QWidget *anchor)> showStyleMenu;
        std::function<void(QWidget *anchor)> showLayoutMenu;
        std::function<void()> showFilterDialog;
        std::function<void()> bindSelected;
        std::function<void()> showMarkerDialog;
        std::function<void()> showShortcutDialog;
        std::function<void()> exportImage;
    };

    BookMindMapEditorToolbar(std::shared_ptr<BookMindMapEditorLogic> logic, Hooks hooks, QWidget *parent = nullptr);

    void apply();

    MindMapToolbarButton *button(const QString &name) const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *selectionLabel() const { return m_selection; }
    MindMapToolbarButton *statusChip() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MindMapToolbarButton *addButton(QHBoxLayout *row, const QString &name, const QString &label,
                                    std::function<void()> action, MindMapToolbarButton::Kind kind =
                                                                      MindMapToolbarButton::Kind::text);
    void addDivider(QHBoxLayout *row);

    std::shared_ptr<BookMindMapEditorLogic> m_logic;
    Hooks m_hooks;
    QLabel *m_title = nullptr;
    MindMapToolbarButton *m_status = nullptr;
    QLabel *m_selection = nullptr;
    QScrollArea *m_commands = nullptr;
    QList<QWidget *> m_dividers;
};
