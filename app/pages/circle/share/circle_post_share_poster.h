#pragma once

// The share poster of a community post: a PNG 1080 px wide, the post's first picture
// that loads (over a blurred, darkened copy of itself) or a default banner, then a
// footer with the author, the time, the title and a one-line summary, the app's name
// and a QR code of the download page. Pictures are fetched on the UI thread through the
// image cache; the drawing, encoding and writing run on a worker.

#include "entity/circle/circle_post_entity.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

class CirclePostSharePosterGenerator {
public:
    static constexpr int kWidth = 1080;
    static constexpr int kFooterHeight = 360;
    static constexpr int kBannerHeight = 560;
    static constexpr const char *kFolder = "circle_share/";
    static constexpr int kShareSummaryUnits = 80;
    static constexpr double kHeroBlurSigma = 22;

    // Everything the drawing needs, read from the post and loaded beforehand.
    struct Drawing {
        QImage hero;   // none: the default banner
        QImage avatar; // none: the initial on a grey disc
        QImage frame;  // none: no frame
        QString nick;  // as shown ("用户" for none)
        QString initialName; // the name the initial is taken from
        bool vipNickname = false;
        QString time;  // after "发布时间 "
        QString title;
        QString summary;
        QString downloadPage;
    };

    // The hero band's height: 560 without a picture, else by its width / height ratio
    // 900 (below 0.72), 620 (above 1.45) or 720.
    static int heroHeight(const QSize &hero);
    static QRectF coverRect(const QSizeF &image, const QRectF &box);
    static QRectF containRect(const QSizeF &image, const QRectF &box);

    // The title: the first non-blank of title, summary and content, trimmed; else "网文社区帖子".
    static QString title(const CirclePostEntity &post);
    // The normalised summary, else the normalised content, whichever is not empty and
    // differs from the title; else empty.
    static QString summary(const CirclePostEntity &post, const QString &title);
    // "circle-post-<id, or the time>-<time in ms>".
    static QString fileName(const CirclePostEntity &post);
    // The lines a user pastes: intro with the title, the author, the summary (cut at 80
    // code units on a character boundary) and the download line.
    static QString shareText(const CirclePostEntity &post, const QString &downloadPage);
    // The first character (a whole surrogate pair or combined sequence) of the trimmed
    // name; "用" for a blank one.
    static QString initialOf(const QString &name);

    // The texts of the drawing for the account signed in now (no pictures).
    static Drawing drawingFor(const CirclePostEntity &post, const QString &downloadPage);
    // Draws the poster; safe on a worker thread.
    static QImage render(const Drawing &drawing);

    // Loads the pictures, draws, encodes and writes; the poster's path. Throws on any
    // failure ("empty poster bytes" when the encoder gives nothing).
    static QCoro::Task<QString> generate(CirclePostEntity post);

    // A picture through the image cache: none for a blank address or on any failure.
    // With a cover size, a larger picture is decoded scaled down to cover it.
    static QCoro::Task<QImage> loadNetworkImage(QString address, bool heroScale = false);
    // The decoding step of it, safe on a worker: none for bytes that are no picture.
    static QImage decodeImage(const QByteArray &bytes, bool heroScale);
    // An unavailable picture is dropped from the image cache and gives none.
    static QCoro::Task<QImage> loadAvailableImage(QString address, bool available);
    // The first of the post's pictures that loads, else its cover, else none.
    static QCoro::Task<QImage> loadHeroImage(CirclePostEntity post);
};
