#include "utils/color_util.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
int channel(float value)
{
    // std::round rounds halves away from zero.
    return std::clamp(int(std::round(double(value) * 255.0)), 0, 255);
}

QString pair(int value, bool upper)
{
    QString s = QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    return upper ? s.toUpper() : s;
}
} // namespace

QString ColorUtil::toHex(const QColor &color)
{
    const QColor c = color.toRgb();
    return QStringLiteral("0x") + pair(channel(c.alphaF()), false) + pair(channel(c.redF()), false)
           + pair(channel(c.greenF()), false) + pair(channel(c.blueF()), false);
}

QString ColorUtil::toArgbDigits(const QColor &color)
{
    const QColor c = color.toRgb();
    return pair(channel(c.alphaF()), true) + pair(channel(c.redF()), true) + pair(channel(c.greenF()), true)
           + pair(channel(c.blueF()), true);
}

std::optional<QColor> ColorUtil::parseArgbDigits(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(1);
    if (digits.size() == 3) {
        QString wide;
        for (QChar c : digits) {
            wide += c;
            wide += c;
        }
        digits = wide;
    }
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    const quint32 argb = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(argb);
}
