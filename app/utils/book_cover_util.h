#pragma once

// The ten preset book covers: their names, their pictures and the colours of the title
// and author written on them. A name outside the ten (or none) means the first preset,
// so a cover chosen by a newer release or damaged in a file still shows a picture.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

struct BookCoverTextShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    bool operator==(const BookCoverTextShadow &) const = default;
};

struct BookCoverTextStyle {
    QFont font;
    QColor color;
    double letterSpacing = 0;
    QList<BookCoverTextShadow> shadows;
};

struct BookCoverTextPalette {
    QColor color;
    QList<BookCoverTextShadow> shadows;

    static constexpr double kLetterSpacing = 5;
    // `weight` is a CSS weight (100 … 900), `size` device-independent pixels.
    BookCoverTextStyle style(int weight, double size) const;
    bool operator==(const BookCoverTextPalette &) const = default;
};

class BookCoverUtil {
public:
    static constexpr const char *kDefaultPreset = "book_cover_01";
    static constexpr int kPresetCount = 10;

    // "book_cover_01" … "book_cover_10", in order.
    static const QStringList &presets();
    static bool isPreset(const QString &name);
    // The name when it is one of the ten, else "book_cover_01".
    static QString resolvePreset(const QString &name);
    // "assets/images/book/<resolved name>.png".
    static QString assetPath(const QString &name);
    // The Qt resource of assetPath (":/assets/images/book/…").
    static QString resourcePath(const QString &name);
    // The light palette on the three dark pictures (04, 07, 09), else the dark one.
    static BookCoverTextPalette textPalette(const QString &name);
    static BookCoverTextStyle textStyle(const QString &name, int weight, double size);
};
