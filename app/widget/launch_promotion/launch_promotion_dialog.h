#pragma once

// The promotion picture over a dark mask with a close pill ("关闭", "关闭 <n>s" while
// the countdown runs) and, when the promotion has a jump, a click on the picture that
// closes the dialog and then jumps.

#include "entity/launch_promotion/launch_promotion_entity.h"

#include "core/clock.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QSize>
#include <QWidget>

class LaunchPromotionDialog {
public:
    static constexpr const char *kTag = "launch_promotion_dialog";

    LaunchPromotionDialog(LaunchPromotionEntity entity, QImage image)
        : m_entity(std::move(entity)), m_image(std::move(image))
    {
    }
    void show();

    // The picture's size in logical pixels for a window of `windowSize`.
    static QSizeF getImageSize(QSizeF windowSize);
    // The physical size the picture is decoded at.
    static QSize decodeSize(QSizeF windowSize, double devicePixelRatio);

    // Whether the promotion jumps anywhere, and the jump itself.
    static bool hasLaunchPromotionJump(const LaunchPromotionEntity &entity);
    static QCoro::Task<> jumpLaunchPromotion(LaunchPromotionEntity entity);

private:
    LaunchPromotionEntity m_entity;
    QImage m_image;
};

class LaunchPromotionDialogContent : public QWidget {
public:
    LaunchPromotionDialogContent(LaunchPromotionEntity entity, QImage image, QSizeF windowSize, QWidget *parent = nullptr);

    QString closeText() const;
    int secondsLeft() const { return m_secondsLeft; }
    QRect closeRect() const;
    // A click on the picture (for checks as well).
    void clickImage();
    void clickClose();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    void closeDialog();

    LaunchPromotionEntity m_entity;
    QImage m_image;
    int m_secondsLeft = 0;
    bool m_closeHover = false;
    bool m_closing = false;
    core::TimerHandle m_countdown;
};
