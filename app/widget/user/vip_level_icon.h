#pragma once

// A member level badge: a box 5/3 as wide as it is high, with the badge picture fitted
// inside and centred. A blank address keeps the box and draws nothing, and so does a
// picture that is loading or failed.

#include <QString>
#include <QWidget>

class DecorationAssetImage;

class VipLevelIcon : public QWidget {
public:
    VipLevelIcon(QString url, double size, QWidget *parent = nullptr);

    static QSize boxSize(double size);
    // Null for a blank address.
    DecorationAssetImage *image() const { return m_image; }

    QSize sizeHint() const override { return boxSize(m_size); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    double m_size;
    DecorationAssetImage *m_image = nullptr;
};
