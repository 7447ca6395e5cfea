#pragma once

// The words of one list as removable chips that wrap to the width; painted as one widget,
// so a list of thousands of words costs no widget per word. A chip's delete mark reports
// the chip's number; the owner maps it to its own entry.

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class SensitiveWordChipsWidget : public QWidget {
public:
    static constexpr int kChipHeight = 28;
    static constexpr int kSpacing = 8;

    explicit SensitiveWordChipsWidget(std::function<void(int chip)> onDelete, QWidget *parent = nullptr);

    void setWords(const QStringList &words);
    const QStringList &words() const { return m_words; }
    // The chip's delete mark in widget coordinates (after a layout at the current width).
    QRect deleteMarkRect(int chip) const;
    // As a click on the delete mark of `chip`.
    void tapDelete(int chip);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<QRect> layoutChips(int width) const;

    std::function<void(int)> m_onDelete;
    QStringList m_words;
    QList<QRect> m_rects;
};
