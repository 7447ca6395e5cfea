#pragma once

// The two small controls of the split dialog: a text button (plain, selected as one of a
// group, or primary) and a square icon button. Without an action either is disabled.

#include <QAbstractButton>
#include <QString>

#include <functional>

class ChapterSplitAction : public QAbstractButton {
public:
    explicit ChapterSplitAction(const QString &label, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> action);
    void setLabel(const QString &label);
    void setSelected(bool selected);
    void setPrimary(bool primary);
    bool isSelected() const { return m_selected; }
    bool isPrimary() const { return m_primary; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState();
    QFont labelFont() const;

    std::function<void()> m_action;
    bool m_selected = false;
    bool m_primary = false;
};

class ChapterSplitIconAction : public QAbstractButton {
public:
    ChapterSplitIconAction(const QString &label, const QString &iconPath, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> action);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    QString m_iconPath;
};
