#pragma once

// The 44 px bar over the mind map canvas: the title, the save status chip, the
// multi-selection count and every command of the page. Commands that do not fit the
// bar's width leave it from the right, into a "更多" menu at its end, so every command
// stays reachable at any width. It keeps no state of its own: `apply` reads the page's
// state again after every change.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class BookMindMapEditorLogic;
class QLabel;
class QHBoxLayout;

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
    // The "更多" button (shown only when some commands do not fit) and the names of the
    // commands its menu holds, in the bar's order.
    MindMapToolbarButton *moreButton() const { return m_more; }
    QStringList overflowedCommands() const;
    void showMoreMenu();
    QLabel *titleLabel() const { return m_title; }
    QLabel *selectionLabel() const { return m_selection; }
    MindMapToolbarButton *statusChip() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One command of the bar; `run` carries it out from the bar or from the menu (a
    // command that opens a menu of its own hangs it from `anchor`).
    struct Command {
        MindMapToolbarButton *button = nullptr;
        int group = 0;
        QString menuTitle;
        std::function<void(QWidget *anchor)> run;
    };
    MindMapToolbarButton *addButton(QHBoxLayout *row, const QString &name, const QString &label,
                                    std::function<void(QWidget *anchor)> run,
                                    MindMapToolbarButton::Kind kind = MindMapToolbarButton::Kind::text,
                                    const QString &menuTitle = {});
    void addDivider(QHBoxLayout *row);
    // Shows the commands that fit the strip's width, from the left, and "更多" for the rest.
    void fitCommands();

    std::shared_ptr<BookMindMapEditorLogic> m_logic;
    Hooks m_hooks;
    QLabel *m_title = nullptr;
    MindMapToolbarButton *m_status = nullptr;
    QLabel *m_selection = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    MindMapToolbarButton *m_more = nullptr;
    QList<Command> m_commands;
    // m_dividers[i] stands between group i and group i + 1.
    QList<QWidget *> m_dividers;
    int m_group = 0;
    QColor m_textColor;
};
