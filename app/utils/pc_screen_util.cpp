/*
 * Computes window and dialog sizes from a display size passed in and a window size stored by the
 * caller; nothing here queries the screen.
 */
#include "utils/pc_screen_util.h"

#include "core/singletons.h"

#include <algorithm>
#include <memory>

namespace {
std::unique_ptr<PcScreenUtil> &pcScreenUtilSlot()
{
    static std::unique_ptr<PcScreenUtil> s;
    return s;
}
[[maybe_unused]] const bool kPcScreenUtilReset = core::registerSingletonReset([] { pcScreenUtilSlot().reset(); });
} // namespace

PcScreenUtil &PcScreenUtil::instance()
{
    auto &s = pcScreenUtilSlot();
    if (!s) s = std::make_unique<PcScreenUtil>();
    return *s;
}

QSize PcScreenUtil::estimatedWorkingArea(QSize displaySize)
{
    // Only the height loses room: 1366×768 becomes 1366×668.
    return {displaySize.width(), displaySize.height() - kTopAllowance - kBottomAllowance};
}

bool PcScreenUtil::isSizeExceedingScreen(QSize area)
{
    return kNormalWidth > area.width() || kNormalHeight > area.height();
}

QSize PcScreenUtil::adjustSizeToFitScreen(QSize area)
{
    // Each side is limited separately, so 1366×668 gives 1150×668 and the proportions may change.
    return {std::min(kNormalWidth, area.width()), std::min(kNormalHeight, area.height())};
}

QSize PcScreenUtil::getNormalWindowSize(QSize displaySize) const
{
    const QSize area = estimatedWorkingArea(displaySize);
    if (isSizeExceedingScreen(area)) return adjustSizeToFitScreen(area);
    return {kNormalWidth, kNormalHeight};
}

double PcScreenUtil::dialogMaxHeight() const
{
    // A height of 800 gives 600; 900 would give 675 and is cut to 620.
    return std::min(kDialogHeightFactor * m_windowSize.height(), kDialogMaxHeightCap);
}
