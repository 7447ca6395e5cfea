#pragma once

// A red filled circle of diameter `size`.

#include <QWidget>

class RedDotWidget : public QWidget {
public:
    explicit RedDotWidget(int size, QWidget *parent = nullptr);
    int dotSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
};
