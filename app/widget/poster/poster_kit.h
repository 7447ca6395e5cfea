#pragma once

// What the share posters have in common: their fonts and one-line texts, the QR code
// of an address, writing the finished poster into the owner-only temporary directory,
// the preview that shows it and the "save a copy" step of their dialogs.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QPainter;

namespace PosterKit {

// The program's font at a pixel size and weight, unhinted so that layouts measured on
// a worker match what is painted.
QFont font(double size, int weight);

struct TextStyle {
    double size = 14;
    int weight = 400;
    double lineHeight = 0; // a factor of the size; 0: the font's own line spacing
    QColor colour = Qt::black;
};

// Text laid out from `topLeft` in a box `width` wide, wrapped; with `maxLines` above 0
// at most that many lines, the last cut with `ellipsis` when the text goes on. Cuts
// never split a character made of several code units.
void drawText(QPainter &p, const QString &text, QPointF topLeft, double width, const TextStyle &style,
              int maxLines = 0, const QString &ellipsis = QStringLiteral("..."),
              Qt::Alignment align = Qt::AlignLeft);
// `text` without its last character (a surrogate pair or a combined sequence whole).
QString chopLastCharacter(const QString &text);

// The QR code of `text` (level M, the smallest version that holds it) filling `square`
// with a quiet zone of 4 modules: the square white, every dark module a black square a
// little larger than its cell so neighbours leave no hairline. Throws when the text
// cannot be encoded.
void drawQr(QPainter &p, const QRectF &square, const QString &text);
// The version (1 … 40) the QR code of `text` takes at level M; 0 when it cannot be encoded.
int qrVersion(const QString &text);

// Encodes `image` as PNG (`quality` as Qt's PNG writer reads it: its compression) and
// writes it through a temporary file to `relativePath` under the owner-only temporary
// directory, making its folders. The absolute path; throws std::runtime_error
// (`emptyBytesError` when the encoder gives no bytes) on any failure.
QString writeTemporaryPng(const QImage &image, const QString &relativePath, int quality = -1,
                          const char *emptyBytesError = "empty poster bytes");

// Asks where to save a copy of the poster at `posterPath` (one type group "PNG"), then
// writes it whole or not at all. The toast shown ("保存成功"/"保存失败"), empty when the
// user cancelled.
QCoro::Task<QString> saveCopy(QString suggestedName, QString posterPath);

// The poster scaled to fit whole, corners of radius 8, on the page colour.
class PosterImageView : public QWidget {
public:
    explicit PosterImageView(QImage image, QWidget *parent = nullptr);
    const QImage &image() const { return m_image; }
    // Where the poster is drawn in the widget.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace PosterKit
