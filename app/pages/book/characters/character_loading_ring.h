#pragma once

// The character dialogs' small loading spinner: a ring 20 × 20, stroke 2, in the title
// colour, turning while shown.

#include "core/clock.h"

#include <QWidget>

class CharacterLoadingRing : public QWidget {
public:
    explicit CharacterLoadingRing(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    core::TimerHandle m_tick;
    qint64 m_started = 0;
};
