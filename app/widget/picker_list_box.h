#pragma once

// The parts of a picker dialog ("移动分组", "移至分卷"): the list box of choices and the
// row that creates a new choice on the spot.
//
// The list box: one 44-high row per choice, the chosen one with a check in the accent
// blue at its right; a row may carry a small outlined badge after its name. A click or
// the arrow keys choose; Enter confirms. The rows come from the dialog's model at every
// paint.

#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QLineEdit;

class PickerListBox : public QAbstractScrollArea {
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kHeight = 160;

    struct Row {
        QString name;
        QString badge{}; // none when empty
    };
    struct Source {
        std::function<int()> rowCount;
        std::function<Row(int)> row;
        std::function<int()> selectedRow;
        std::function<void(int)> select;
        // Draws a row in place of the plain name, badge and check.
        std::function<void(QPainter &p, const QRect &rect, int row, bool selected)> paintRow{};
    };

    PickerListBox(Source source, std::function<void()> onConfirm, QWidget *parent = nullptr);

    // Call after the rows or the choice changed.
    void refresh();
    QRect rowRect(int row) const;
    // Rows in the viewport's coordinates.
    int rowAt(QPoint position) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ensureVisible(int row);

    Source m_source;
    std::function<void()> m_onConfirm;
};

// The new-choice row, 44 high with a line under it: a name field limited while typing,
// its counter ("<visible characters>/<limit>") and the button "创建". Enter in the field
// creates and goes no further.
class PickerCreateRow : public QWidget {
public:
    struct Params {
        // Names the parts: <prefix>NameField, <prefix>Counter, <prefix>CreateButton.
        QString objectPrefix;
        QString hint;
        int maxLength = 40;
        QString storageKey;
        std::function<void()> onCreate;
    };

    explicit PickerCreateRow(Params params, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *counter() const { return m_counter; }
    QWidget *createButton() const { return m_create; }
    QString counterText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Params m_params;
    QLineEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_create = nullptr;
};

// Opens a picker dialog under `tag`: the standard frame titled `title` with "取消" and
// "确定" around the panel that `makePanel` builds with the dialog's closer. "确定" runs
// the panel's confirm while the panel lives; "取消" and the close button only close. A
// click on the mask does not close it. The frame and its buttons are named
// <prefix>Dialog, <prefix>Cancel and <prefix>Confirm.
struct PickerDialogPanel {
    QWidget *widget = nullptr;
    std::function<void()> confirm;
};
struct PickerDialogParams {
    QString tag;
    QString title;
    QString objectPrefix;
    std::function<PickerDialogPanel(DialogCloser close)> makePanel;
};
DialogHandle showPickerDialog(PickerDialogParams params);
