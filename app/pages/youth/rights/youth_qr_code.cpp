/*
 * Paints a credential's QR code and its spaced backup code as plain pixels, and overwrites the
 * texts when they are no longer wanted. Each widget takes its text in the constructor, keeps it
 * for painting and wipes it in clear(), which the destructor also runs. The QR widget encodes
 * once, up front, and from then on its size and painting depend on the matrix alone.
 */
#include "pages/youth/rights/youth_qr_code.h"

#include "pages/youth/kit/youth_controls.h"
#include "utils/theme_util.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

void youthWipe(QString &text)
{
    // clear() alone would give up the buffer with the characters still in it, so they are replaced
    // first.
    if (!text.isEmpty()) text.fill(QChar(u'\0'));
    text.clear();
}

// ---- QR code ---------------------------------------------------------------------

YouthQrCode::YouthQrCode(QString data, int size, QColor foreground, QColor background, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_size(size), m_foreground(foreground), m_background(background)
{
    if (!m_data.isEmpty()) m_matrix = QrEncoder::encodeText(m_data);
    setAccessibleName(QStringLiteral("核销二维码"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Has to follow the encoding: sizeHint() answers 0 x 0 while the matrix is empty.
    setFixedSize(sizeHint());
}

YouthQrCode::~YouthQrCode()
{
    clear();
}

void YouthQrCode::clear()
{
    youthWipe(m_data);
    // The modules spell out the payload as well, so they are zeroed before the assignment drops
    // their storage.
    std::fill(m_matrix.modules.begin(), m_matrix.modules.end(), 0);
    m_matrix = {};
    setFixedSize(0, 0);
    update();
}

QSize YouthQrCode::sizeHint() const
{
    return hasCode() ? QSize(m_size, m_size) : QSize(0, 0);
}

void YouthQrCode::paintCode(QPainter &p, const QRectF &canvas, const QrMatrix &matrix, const QColor &foreground,
                            const QColor &background)
{
    p.fillRect(canvas, background);
    if (matrix.isEmpty()) return;
    const int n = matrix.width;
    // The module size is fractional so that code and quiet zone fill the width exactly. A
    // 25-module code on a 200-wide canvas gives 200 / 29, about 6.9, and each dark square is drawn
    // 7 wide; the slight overlap keeps hairline gaps from showing between neighbours.
    const double m = canvas.width() / (n + 2 * kQuietModules);
    const double side = std::ceil(m);
    const double x = canvas.left() + (canvas.width() - (n + 2 * kQuietModules) * m) / 2 + kQuietModules * m;
    const double y = canvas.top() + (canvas.height() - (n + 2 * kQuietModules) * m) / 2 + kQuietModules * m;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (matrix.isDark(r, c)) p.fillRect(QRectF(x + c * m, y + r * m, side, side), foreground);
}

void YouthQrCode::paintEvent(QPaintEvent *)
{
    if (!hasCode()) return;
    QPainter p(this);
    p.fillRect(rect(), m_background);
    paintCode(p, QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset), m_matrix, m_foreground, m_background);
}

// ---- Backup code -------------------------------------------------------------------

YouthBackupCode::YouthBackupCode(QString code, QWidget *parent) : QWidget(parent), m_code(std::move(code))
{
    QFont font = youth_paint::font(23, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    setFont(font);
    setAccessibleName(QStringLiteral("备用核销码"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The pen colour is read from the theme at paint time, so a repaint is enough to follow a
    // change.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

YouthBackupCode::~YouthBackupCode()
{
    clear();
}

QString YouthBackupCode::spaced(const QString &code)
{
    QString out;
    // Eight characters become fifteen with the spaces between them, within the sixteen reserved.
    out.reserve(code.size() * 2);
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (i > 0) out.append(QLatin1Char(' '));
        out.append(code.at(i));
    }
    return out;
}

void YouthBackupCode::clear()
{
    youthWipe(m_code);
    update();
}

QSize YouthBackupCode::sizeHint() const
{
    QString shown = spaced(m_code);
    const QSize size(QFontMetrics(font()).horizontalAdvance(shown) + 8, QFontMetrics(font()).height() + 4);
    // The spaced string is a second readable copy of the code, so it is wiped as soon as it has
    // been measured.
    youthWipe(shown);
    return size;
}

void YouthBackupCode::paintEvent(QPaintEvent *)
{
    if (m_code.isEmpty()) return;
    QPainter p(this);
    p.setFont(font());
    p.setPen(ThemeUtil::titleColor());
    QString shown = spaced(m_code);
    p.drawText(rect(), Qt::AlignCenter, shown);
    youthWipe(shown);
}
