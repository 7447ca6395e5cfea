#pragma once

// The main window's first size and the largest height a dialog may take, both in
// device-independent pixels.

#include <QSize>

class PcScreenUtil {
public:
    static PcScreenUtil &instance();

    static constexpr int kNormalWidth = 1150;
    static constexpr int kNormalHeight = 800;
    // Estimated room taken by the system's bars above and below the working area.
    static constexpr int kTopAllowance = 30;
    static constexpr int kBottomAllowance = 70;
    static constexpr double kDialogHeightFactor = 0.75;
    static constexpr double kDialogMaxHeightCap = 620;

    // The current size of the main window; zero until the main page sets it.
    QSize windowSize() const { return m_windowSize; }
    void setWindowSize(QSize size) { m_windowSize = size; }

    // 1150×800, shrunk to the estimated working area of a display of `displaySize`.
    QSize getNormalWindowSize(QSize displaySize) const;
    // 0.75 of the window height, at most 620; 0 before the window size is known.
    double dialogMaxHeight() const;

private:
    static QSize estimatedWorkingArea(QSize displaySize);
    static bool isSizeExceedingScreen(QSize area);
    static QSize adjustSizeToFitScreen(QSize area);

    QSize m_windowSize{0, 0};
};
