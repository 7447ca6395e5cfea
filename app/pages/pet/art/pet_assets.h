#pragma once

// The pet's art pack turned into ready-to-draw animations, one per animation name and
// pair of worn outfits, and the process-wide caches behind it (UI thread only):
// - up to 6 composed animations, least recently used first out; a running composition
//   is shared by everyone who asks for it meanwhile;
// - the pictures, checked once and shared by every composition naming them (base
//   pictures keyed "base:" + folder + file, outfit pictures by their "outfit-" id);
// - the animation archive and the outfit table, each read once.
// A failed composition empties the caches so the next request reads the pack again,
// unless `release` emptied them meanwhile. The heavy work (unzipping, JSON, pictures,
// parsing) runs on the worker pool.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct LottieDocument;
using PetComposition = std::shared_ptr<const LottieDocument>;

class QImage;

class PetAssets {
public:
    static constexpr int kCompositionLimit = 6;
    static constexpr const char *kArchivePath = "assets/pet/quillo-v02/runtime.zip";
    static constexpr const char *kOutfitTablePath = "assets/pet/quillo-outfits-v02/layers.json.gz";
    static constexpr const char *kOutfitImageFolder = "assets/pet/quillo-outfits-v02/images/";

    // The eleven animations; "idle", "sleep", "sick" and "critical" loop.
    static const QStringList &animationNames();
    static bool loops(const QString &animation);
    // The frame shown when the art is still or motion is reduced (0 for an unknown name).
    static int posterFrame(const QString &animation);
    static QString stillPath(const QString &animation);
    // The still picture of `animation`, decoded once and kept by where it was read from
    // (a handful of small pictures); a null image when it cannot be read.
    static QImage stillImage(const QString &animation);

    // Reads a file of the pack by its path under the asset root; none when it cannot.
    // May be called on a worker thread.
    using Reader = std::function<std::optional<QByteArray>(const QString &path)>;
    // Where the pack lives: ":/" (the built-in resources) unless a test points elsewhere.
    static void setAssetRoot(const QString &root);
    static QString assetRoot();
    // Replaces how files are read (tests count reads); none: files under the root.
    static void setReader(Reader reader);
    static std::optional<QByteArray> read(const QString &path);

    // The composed animation; throws (std::runtime_error) when the pack cannot give it.
    static QCoro::Task<PetComposition> load(QString animation, QString head, QString chest);
    // Empties every cache; compositions already handed out keep working.
    static void release();

    // For tests and measurements.
    static QStringList compositionKeys(); // least recently used first
    static int imageCount();
    static quint64 releaseGeneration();
};
