/*
 * Works out the community look afresh on each call and applies it to fields and painters. A field
 * is styled in two steps: singleLineInputDecoration computes the numbers, applyInputDecoration
 * puts them on the QLineEdit. What a repeated call needs is kept on the widgets themselves: the
 * icon and the suffix keeper are children found again by object name, and the suffix carries its
 * width as a property. The paint functions leave their pen and brush set on the caller's painter.
 */
#include "pages/circle/kit/circle_style.h"

#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QLineEdit>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Both values are 0xAARRGGBB, dark first; fromRgba keeps the alpha byte.
QColor pick(quint32 dark, quint32 light)
{
    return QColor::fromRgba(ThemeUtil::isDarkMode() ? dark : light);
}

// `digits` (decimal digits of a non-negative number with `fraction` digits after the
// point) rounded half up to `keep` fraction digits, as text.
QString roundHalfUp(const std::string &fixed, int keep)
{
    const size_t point = fixed.find('.');
    std::string whole = point == std::string::npos ? fixed : fixed.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : fixed.substr(point + 1);
    // Padding to keep + 1 digits ensures that the digit deciding the rounding exists, even for a
    // text without a point.
    frac.resize(std::max<size_t>(frac.size(), size_t(keep) + 1), '0');
    const bool up = frac[size_t(keep)] >= '5';
    std::string kept = whole + frac.substr(0, size_t(keep));
    if (up) {
        // The carry runs over the digits with the point taken out: 9.96 kept to one digit is "99",
        // turns into "00", gains a leading 1 and is cut into "10.0".
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        if (i < 0) kept.insert(kept.begin(), '1');
        else ++kept[size_t(i)];
    }
    // Counted from the right, because the carry may have added a whole digit.
    const size_t wholeDigits = kept.size() - size_t(keep);
    QString out = QString::fromStdString(kept.substr(0, wholeDigits));
    if (keep > 0) out += QLatin1Char('.') + QString::fromStdString(kept.substr(wholeDigits));
    return out;
}

// Keeps the suffix in its slot at the right edge when the field is resized.
class SuffixKeeper : public QObject {
public:
    // The field is the parent, so the keeper is deleted with it and m_field stays valid for the
    // keeper's working life.
    SuffixKeeper(QLineEdit *field, QWidget *suffix) : QObject(field), m_field(field), m_suffix(suffix) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::Resize && m_suffix) place();
        // False lets the field handle its own resize as well.
        return false;
    }
    void setSuffix(QWidget *suffix) { m_suffix = suffix; }
    void place()
    {
        if (!m_suffix) return;
        // Read at each placement, so the property must be set before place() runs; without it the
        // width would be 0.
        const int w = m_suffix->property("circleInputSuffixWidth").toInt();
        m_suffix->setGeometry(m_field->width() - w, 0, w, m_field->height());
    }

private:
    QLineEdit *m_field;
    QPointer<QWidget> m_suffix;
};

} // namespace

QColor CircleStyle::secondaryTextColor()
{
    return pick(0xFFA1A9B3, 0xFF66707C);
}

QColor CircleStyle::mutedTextColor()
{
    return pick(0xFF88919D, 0xFF8F96A3);
}

QColor CircleStyle::actionColor()
{
    return pick(0xFFD7DDE5, 0xFF3E4650);
}

QColor CircleStyle::borderColor()
{
    if (ThemeUtil::isDarkMode()) return ThemeUtil::containerSeparatorColor();
    return QColor::fromRgba(0xFFECEFF3);
}

QList<CircleShadow> CircleStyle::panelShadow()
{
    if (ThemeUtil::isDarkMode()) return {};
    // 255 * 0.05 is 12.75, which rounds to an alpha of 13.
    return {CircleShadow{QColor(0, 0, 0, qRound(255 * 0.05)), QPointF(0, 6), 18}};
}

QColor CircleStyle::primaryActionDisabledColor()
{
    QColor c = ThemeUtil::titleColor();
    // Scales the alpha the title colour already has instead of replacing it.
    c.setAlphaF(c.alphaF() * 0.45);
    return c;
}

QString CircleStyle::formatCount(qint64 count)
{
    // Negative counts leave here too, so roundHalfUp never meets a sign.
    if (count < 10000) return QString::number(count);
    const double v = double(count) / 10000.0;
    // Every digit of the exact double: a quotient of this size has at most 52 binary
    // fraction digits, so 60 decimal ones hold it exactly and the half-up rounding
    // sees the true value (1.15 is a little below one and a half tenths).
    char buffer[128];
    // The largest qint64 divided by 10000 has 15 whole digits; with the point and 60 decimals that
    // is 76 characters, which fits the buffer.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 60);
    const std::string fixed(buffer, res.ptr);
    // 12500 is 1.25 and gives "1.3万"; 1234567 is 123.4567 and gives "123万".
    return roundHalfUp(fixed, v >= 100 ? 0 : 1) + QStringLiteral("万");
}

CircleInputDecoration CircleStyle::singleLineInputDecoration(const QString &hint, int fontSize, int height,
                                                             double horizontalPadding,
                                                             std::optional<QString> prefixIcon, bool hasSuffix)
{
    CircleInputDecoration d;
    d.hint = hint;
    d.hintColor = ThemeUtil::placeholderColor();
    d.fontSize = fontSize;
    // Height 36 with font size 13 gives (36 - 17.55) / 2 = 9.225. A box lower than the text line
    // gives 0 rather than a negative margin.
    d.verticalPadding = std::clamp((double(height) - 1.35 * fontSize) / 2.0, 0.0, 16.0);
    // With an icon its slot takes the place of the left padding, and the right margin is 0 as well
    // unless a suffix is passed.
    d.horizontalPadding = prefixIcon ? 0.0 : horizontalPadding;
    d.prefixIcon = std::move(prefixIcon);
    d.hasSuffix = hasSuffix;
    d.slot = QSize(CircleInputDecoration::kSlotWidth, height);
    return d;
}

void CircleStyle::applyInputDecoration(QLineEdit *field, const CircleInputDecoration &d, int height, QWidget *suffix)
{
    if (!field) return;
    field->setFrame(false);
    field->setPlaceholderText(d.hint);
    field->setFont(ThemeUtil::uiFont(d.fontSize));
    field->setFixedHeight(height);
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, d.hintColor);
    palette.setColor(QPalette::Text, ThemeUtil::titleColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));

    const int pad = qRound(d.horizontalPadding);
    const int vertical = qRound(d.verticalPadding);
    const int left = d.prefixIcon ? d.slot.width() : pad;
    int right = pad;
    // Must match the width given to the suffix below, or the text would run under it.
    if (suffix) right = std::max(d.slot.width(), suffix->sizeHint().width());
    field->setTextMargins(left, vertical, right, vertical);

    // Found again by name, so a repeated call recolours the same icon instead of stacking a second
    // one.
    auto *icon = field->findChild<SvgAssetWidget *>(QStringLiteral("circleInputPrefix"), Qt::FindDirectChildrenOnly);
    if (d.prefixIcon) {
        if (!icon) {
            icon = new SvgAssetWidget({*d.prefixIcon, double(CircleInputDecoration::kPrefixIconSize), d.hintColor}, field);
            icon->setObjectName(QStringLiteral("circleInputPrefix"));
            // Clicks on the icon fall through to the field, which can then take the focus.
            icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        icon->setAssetPath(*d.prefixIcon);
        icon->setColor(d.hintColor);
        icon->setGeometry(0, 0, d.slot.width(), height);
        icon->show();
    } else if (icon) {
        // Kept for a later call that has an icon again.
        icon->hide();
    }
    if (suffix) {
        suffix->setParent(field);
        const int w = std::max(d.slot.width(), suffix->sizeHint().width());
        suffix->setGeometry(field->width() - w, 0, w, height);
        suffix->setProperty("circleInputSuffixWidth", w);
        // SuffixKeeper has no Q_OBJECT, so findChild cannot search for its type: it is found by
        // name and the cast checks it.
        auto *keeper = dynamic_cast<SuffixKeeper *>(
            field->findChild<QObject *>(QStringLiteral("circleInputSuffixKeeper"), Qt::FindDirectChildrenOnly));
        if (!keeper) {
            keeper = new SuffixKeeper(field, suffix);
            keeper->setObjectName(QStringLiteral("circleInputSuffixKeeper"));
            // Installed only together with a new keeper.
            field->installEventFilter(keeper);
        }
        // A keeper from an earlier call may still point at another suffix.
        keeper->setSuffix(suffix);
        keeper->place();
    }
}

void circlePaintCard(QPainter &p, const QRectF &box, bool hovered, QColor idle, double radius)
{
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    p.setBrush(hovered ? LearningStyle::hoverColor() : (idle.isValid() ? idle : ThemeUtil::pageBgColor()));
    // The half-pixel inset keeps the whole one-pixel border inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void circlePaintWash(QPainter &p, const QWidget &widget, const QColor &color, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The widget's own rectangle starts at (0, 0), so the painter must use the widget's
    // coordinates.
    p.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}
