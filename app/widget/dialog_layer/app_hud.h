#pragma once

// The drawings of toasts and the loading indicator: white text (and a white spinner) on
// ThemeUtil::hudBackgroundColor(), in the UI face at 14 px.

#include "core/clock.h"

#include <QString>
#include <QWidget>

// A toast: the message in a rounded box (radius 20, padding 25×10) with an outer margin
// of 30×50, so that the layer's bottom-centre placement leaves 50 px below it. Long
// messages wrap to the width the layer gives.
class AppHudToast : public QWidget {
public:
    explicit AppHudToast(const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The box inside the margins.
    QRect boxRect() const;

    static constexpr int kMarginH = 30;
    static constexpr int kMarginV = 50;
    static constexpr int kPaddingH = 25;
    static constexpr int kPaddingV = 10;
    static constexpr int kRadius = 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRectFor(int textWidth) const;
    QString m_message;
};

// A white circular progress indicator, stroke 3.
class AppHudSpinner : public QWidget {
public:
    explicit AppHudSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

    static constexpr int kSize = 36;
    static constexpr double kStroke = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    core::TimerHandle m_tick;
    qint64 m_started = 0;
};

// The loading indicator: spinner, 20 px, then the message, in a box (radius 15,
// padding 30×20) as small as its content.
class AppHudLoading : public QWidget {
public:
    explicit AppHudLoading(const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int kPaddingH = 30;
    static constexpr int kPaddingV = 20;
    static constexpr int kGap = 20;
    static constexpr int kRadius = 15;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRectFor(int textWidth) const;
    QString m_message;
    AppHudSpinner *m_spinner;
};
