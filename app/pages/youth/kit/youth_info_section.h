#pragma once

// The boxed sections of the youth detail dialogs: a title, then label / value rows with
// a divider between each two. A value is plain, selectable text ("—" when empty),
// aligned right, with an optional control after it.

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class YouthInfoSection : public QWidget {
    Q_OBJECT
public:
    // Unboxed: the rows alone, no box and no margins (inside another card); an empty
    // title shows no heading.
    explicit YouthInfoSection(const QString &title, QWidget *parent = nullptr, bool boxed = true);

    // Adds one row; `trailing` (may be null) is placed 10 after the value.
    void addRow(const QString &label, const QString &value, QWidget *trailing = nullptr);
    int rowCount() const { return m_rows; }
    // The texts of the rows' labels, in order.
    QStringList labels() const;
    // The value shown beside `label` (empty when there is no such row).
    QString valueOf(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_column = nullptr;
    int m_rows = 0;
    bool m_boxed = true;
};

// The filled box the credential panel and the result card sit in (page background,
// separator border, radius 8).
class YouthPanelBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override;
};
