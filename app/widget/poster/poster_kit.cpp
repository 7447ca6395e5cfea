/*
 * Draws the pieces of a poster, stores the finished image and lets the user view it and keep a
 * copy. The drawing functions work on a painter the caller owns and put its state back before they
 * return. writeTemporaryPng turns the image into a file and returns its path, the kind of path
 * saveCopy later reads from. Failures while drawing the code or writing the file are thrown, while
 * saveCopy reports its own as a toast and a returned message.
 */
#include "widget/poster/poster_kit.h"

#include "core/async.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/qr_matrix.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace PosterKit {

QFont font(double size, int weight)
{
    QFont f = ThemeUtil::uiFont(12);
    // Pixel sizes are whole numbers, so 13.5 becomes 14; this replaces the 12 asked for above.
    f.setPixelSize(int(std::lround(size)));
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString chopLastCharacter(const QString &text)
{
    if (text.isEmpty()) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return text.left(previous < 0 ? 0 : previous);
}

void drawText(QPainter &p, const QString &text, QPointF topLeft, double width, const TextStyle &style, int maxLines,
              const QString &ellipsis, Qt::Alignment align)
{
    const QFont f = font(style.size, style.weight);
    const QFontMetricsF metrics(f);
    const double step = style.lineHeight > 0 ? style.size * style.lineHeight : metrics.lineSpacing();
    QStringList lines;
    {
        // This pass only finds where the lines break; the pieces are painted one by one below, so
        // that the last can be shortened.
        QTextLayout layout(text, f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            lines << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    const bool cut = maxLines > 0 && lines.size() > maxLines;
    if (cut) lines = lines.mid(0, maxLines);
    p.save();
    p.setFont(f);
    p.setPen(style.colour);
    for (int i = 0; i < lines.size(); ++i) {
        QString shown = lines[i].trimmed();
        // The last kept line gets the ellipsis even when it has room to spare, because text was
        // dropped after it. Another line gets it only when it is still too wide after wrapping.
        // Whole characters go until the rest and the ellipsis fit; if none fits, the ellipsis
        // stands alone.
        if ((cut && i == lines.size() - 1) || metrics.horizontalAdvance(shown) > width) {
            while (!shown.isEmpty() && metrics.horizontalAdvance(shown + ellipsis) > width) shown = chopLastCharacter(shown);
            shown += ellipsis;
        }
        const QRectF box(topLeft.x(), topLeft.y() + i * step, width, step);
        p.drawText(box, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    p.restore();
}

void drawQr(QPainter &p, const QRectF &square, const QString &text)
{
    const QrMatrix code = QrEncoder::encodeBytes(text);
    // Thrown before anything is saved or painted, so the painter is left as it was.
    if (code.isEmpty()) throw std::runtime_error("the address could not be encoded as a QR code");
    p.save();
    p.fillRect(square, Qt::white);
    const int n = code.width;
    // Four quiet modules on each side make n + 8. A code of 21 modules in a square 290 wide gives
    // m = 10, and its first module starts 40 from the edge. The width sets the module size;
    // originY centres the code if the height differs.
    const double m = square.width() / (n + 8);
    const double originX = square.left() + (square.width() - (n + 8) * m) / 2;
    const double originY = square.top() + (square.height() - (n + 8) * m) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (code.isDark(r, c))
                p.drawRect(QRectF(originX + (c + 4) * m, originY + (r + 4) * m, m + 0.2, m + 0.2));
    p.restore();
}

int qrVersion(const QString &text)
{
    return QrEncoder::encodeBytes(text).version;
}

QString writeTemporaryPng(const QImage &image, const QString &relativePath, int quality, const char *emptyBytesError)
{
    QByteArray bytes;
    {
        // Encoding to memory first means that an encoder failure throws before any folder or file
        // is touched. A failed write also clears the bytes, so partial output counts as empty.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        writer.setQuality(quality);
        if (!writer.write(image)) bytes.clear();
    }
    if (bytes.isEmpty()) throw std::runtime_error(emptyBytesError);
    const QString path = FileUtil::absolutePathFromSandBox(relativePath, DirectoryType::temporary);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) throw std::runtime_error("the poster folder could not be made");
    // The target is replaced only by commit; if an earlier step fails, the unfinished file is
    // discarded and an existing one stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the poster could not be written");
    return path;
}

// The parameters are taken by value because the coroutine still needs them after it has been
// suspended, when the caller's own strings may be gone.
QCoro::Task<QString> saveCopy(QString suggestedName, QString posterPath)
{
    QCoro::Task<std::optional<QString>> choosing = FileDialogService::instance().getSaveLocation(
        suggestedName, {FileTypeGroup{QStringLiteral("PNG"), {QStringLiteral("png")}}});
    const std::optional<QString> target = co_await std::move(choosing);
    if (!target) co_return QString();
    // A failed copy leaves whatever was at the target as it was.
    QString message = QStringLiteral("保存成功");
    QFile source(posterPath);
    QSaveFile copy(*target);
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) {
        message = QStringLiteral("保存失败");
    } else {
        const QByteArray bytes = source.readAll();
        // An empty source counts as a failure, so it never replaces the target with an empty file.
        if (bytes.isEmpty() || copy.write(bytes) != bytes.size() || !copy.commit()) message = QStringLiteral("保存失败");
    }
    // The toast runs on its own; the caller gets the message without waiting for it to finish.
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("PosterKit.save"));
    co_return message;
}

PosterImageView::PosterImageView(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image)) {}

QRectF PosterImageView::imageRect() const
{
    if (m_image.isNull()) return {};
    // A 1000 by 2000 image in a 400 by 600 widget becomes 300 by 600, placed at x = 50.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PosterImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Filled before the clip is set, so the page colour also shows outside the rounded corners.
    p.fillRect(rect(), ThemeUtil::pageBgColor());
    if (m_image.isNull()) return;
    const QRectF target = imageRect();
    QPainterPath clip;
    clip.addRoundedRect(target, 8, 8);
    p.setClipPath(clip);
    p.drawImage(target, m_image);
}

} // namespace PosterKit
