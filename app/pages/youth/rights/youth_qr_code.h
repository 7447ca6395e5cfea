#pragma once

// A one-time credential on screen: its QR code (a white square with 10 of inner space)
// and its backup code spaced out. Neither can be selected or copied, and clearing
// overwrites the text the widget holds before letting it go.

#include "utils/qr_matrix.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

class YouthQrCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 10;
    static constexpr int kQuietModules = 2;

    // Empty `data`: no code, no size.
    YouthQrCode(QString data, int size, QColor foreground = Qt::black, QColor background = Qt::white,
                QWidget *parent = nullptr);
    ~YouthQrCode() override;

    bool hasCode() const { return !m_matrix.isEmpty(); }
    const QrMatrix &matrix() const { return m_matrix; }
    // Overwrites and drops the text and the modules.
    void clear();

    // Fills `canvas` with `background` and draws the code centred in it with a quiet zone
    // of two modules, each dark module a square of the next whole unit up.
    static void paintCode(QPainter &p, const QRectF &canvas, const QrMatrix &matrix, const QColor &foreground,
                          const QColor &background);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_data;
    QrMatrix m_matrix;
    int m_size;
    QColor m_foreground;
    QColor m_background;
};

// The backup code with one space between every two characters, painted (never a
// selectable text).
class YouthBackupCode : public QWidget {
    Q_OBJECT
public:
    explicit YouthBackupCode(QString code, QWidget *parent = nullptr);
    ~YouthBackupCode() override;

    static QString spaced(const QString &code);
    QString shownText() const { return spaced(m_code); }
    // Overwrites and drops the code.
    void clear();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_code;
};

// Overwrites the characters of `text` (every holder of a shared text should, so the
// last one overwrites the shared buffer), then empties it.
void youthWipe(QString &text);
