#pragma once

// A small art pack of colour blocks, written at test time into a temporary folder and
// installed as the pet's asset root, so a test knows what every pixel should be:
// - every animation is 100 × 100, 96 frames at 24 fps (4 s); "body" is a blue square in the
//   middle (30..70), "bookmark" a yellow square at (74..90, 74..90), drawn over the body;
// - "happy" also carries a red 10 × 10 block whose centre moves from x = 10 to x = 90;
// - outfits: "ink-beret" (head) a green bar over the body's top (30..70, 30..42), with
//   two layers; "sprout-clip" (head); "ink-bow" (chest) a magenta square at the
//   bookmark's place;
// - stills: a grey square per animation; nests: a solid back (white) and front (teal)
//   for every nest code.
// The reader counts how often the archive is read.

#include "core/json/json.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_nests.h"
#include "utils/gzip_util.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

namespace petart {

inline const QColor kBody(0, 0, 255);
inline const QColor kBookmark(255, 255, 0);
inline const QColor kHead(0, 200, 0);
inline const QColor kChest(255, 0, 255);
inline const QColor kKeyed(255, 0, 0);
inline const QColor kStill(128, 128, 128);
inline const QColor kNestBack(255, 255, 255);
inline const QColor kNestFront(0, 128, 128);

inline QByteArray block(QRect rect, QColor colour, int side = 100)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(rect, colour);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray solid(QSize size, QColor colour, const char *format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return bytes;
}

inline core::Json staticValue(core::Json k)
{
    return {{"a", 0}, {"k", std::move(k)}};
}

inline core::Json transform(core::Json position = staticValue({50, 50, 0}))
{
    return {{"o", staticValue(100)}, {"r", staticValue(0)}, {"p", std::move(position)},
            {"a", staticValue({50, 50, 0})}, {"s", staticValue({100, 100, 100})}};
}

inline core::Json layer(int ind, const std::string &name, const std::string &ref, core::Json ks = transform())
{
    return {{"ddd", 0}, {"ind", ind}, {"ty", 2}, {"nm", name}, {"refId", ref}, {"sr", 1}, {"ks", std::move(ks)},
            {"ao", 0}, {"ip", 0}, {"op", 96}, {"st", 0}, {"bm", 0}};
}

inline core::Json asset(const std::string &id, const std::string &dir, const std::string &file)
{
    return {{"id", id}, {"w", 100}, {"h", 100}, {"u", dir}, {"p", file}, {"e", 0}};
}

// A document with "bookmark" over "body" (and the moving block for "happy").
inline core::Json document(const QString &animation)
{
    core::Json layers = core::Json::array();
    core::Json assets = core::Json::array();
    if (animation == QLatin1String("happy")) {
        core::Json moving = {{"a", 1},
                             {"k",
                              {{{"t", 0}, {"s", {10, 50, 0}}, {"e", {90, 50, 0}},
                                {"i", {{"x", {1}}, {"y", {1}}}}, {"o", {{"x", {0}}, {"y", {0}}}}},
                               {{"t", 96}, {"s", {90, 50, 0}}}}}};
        layers.push_back(layer(9, "keyed", "keyed", transform(moving)));
        assets.push_back(asset("keyed", "images/", "keyed.png"));
    }
    layers.push_back(layer(1, "bookmark", "bookmark"));
    layers.push_back(layer(2, "body", "body"));
    assets.push_back(asset("bookmark", "images/", "bookmark.png"));
    assets.push_back(asset("body", "images/", "body.png"));
    return {{"v", "5.7.4"}, {"fr", 24}, {"ip", 0}, {"op", 96}, {"w", 100}, {"h", 100}, {"nm", animation.toStdString()},
            {"ddd", 0}, {"assets", assets}, {"layers", layers}};
}

inline core::Json outfitTable()
{
    core::Json actions = core::Json::object();
    for (const QString &name : PetAssets::animationNames()) {
        const std::string a = name.toStdString();
        actions[a]["ink-beret"] = {layer(500, "beret", "outfit-ink-beret"), layer(501, "beret-band", "outfit-ink-beret")};
        actions[a]["sprout-clip"] = {layer(510, "sprout", "outfit-sprout-clip")};
        actions[a]["ink-bow"] = {layer(520, "bow", "outfit-ink-bow")};
    }
    core::Json items = {{"ink-beret", {{"asset", asset("outfit-ink-beret", "images/", "ink-beret.png")}}},
                        {"sprout-clip", {{"asset", asset("outfit-sprout-clip", "images/", "sprout-clip.png")}}},
                        {"ink-bow", {{"asset", asset("outfit-ink-bow", "images/", "ink-bow.png")}}}};
    return {{"actions", actions}, {"items", items}};
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray zipped(const QList<QPair<QString, QByteArray>> &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, content] : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(content);
        file.close();
    }
    zip.close();
    return bytes;
}

// The pack in a temporary folder, installed while the object lives.
class ColourPack {
public:
    // `documents` may replace an animation's document bytes (bad JSON, missing picture).
    explicit ColourPack(std::function<void(QList<QPair<QString, QByteArray>> &)> edit = {})
    {
        root = dir.path() + QStringLiteral("/");
        QList<QPair<QString, QByteArray>> entries;
        for (const QString &name : PetAssets::animationNames()) {
            entries.append({name + QStringLiteral(".json"), QByteArray::fromStdString(document(name).dump())});
        }
        entries.append({QStringLiteral("images/body.png"), block(QRect(30, 30, 40, 40), kBody)});
        entries.append({QStringLiteral("images/bookmark.png"), block(QRect(74, 74, 16, 16), kBookmark)});
        entries.append({QStringLiteral("images/keyed.png"), block(QRect(45, 45, 10, 10), kKeyed)});
        if (edit) edit(entries);
        writeBytes(root + PetAssets::kArchivePath, zipped(entries));
        writeBytes(root + PetAssets::kOutfitTablePath, GZipUtil::gzipEncode(QByteArray::fromStdString(outfitTable().dump())));
        const QString images = root + PetAssets::kOutfitImageFolder;
        writeBytes(images + "ink-beret.png", block(QRect(30, 30, 40, 12), kHead));
        writeBytes(images + "sprout-clip.png", block(QRect(45, 20, 10, 10), kHead));
        writeBytes(images + "ink-bow.png", block(QRect(74, 74, 16, 16), kChest));
        for (const QString &name : PetAssets::animationNames()) {
            writeBytes(root + PetAssets::stillPath(name), block(QRect(20, 20, 60, 60), kStill));
        }
        for (const QString &code : PetNests::codes()) {
            const PetNestAsset a = *PetNests::asset(code);
            writeBytes(root + PetNests::image(code), solid(QSize(768, int(a.backHeight)), kNestBack, "webp"));
            writeBytes(root + PetNests::image(code, true), solid(QSize(768, int(a.frontHeight)), kNestFront, "webp"));
        }
        PetAssets::release();
        PetAssets::setAssetRoot(root);
        const QString base = root;
        const auto counter = archiveReads;
        PetAssets::setReader([base, counter](const QString &path) -> std::optional<QByteArray> {
            if (path == QLatin1String(PetAssets::kArchivePath)) ++*counter;
            QFile file(base + path);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            return file.readAll();
        });
    }
    ~ColourPack()
    {
        PetAssets::release();
        PetAssets::setReader({});
        PetAssets::setAssetRoot(QString());
    }
    int reads() const { return archiveReads->load(); }

    QTemporaryDir dir;
    QString root;
    std::shared_ptr<std::atomic<int>> archiveReads = std::make_shared<std::atomic<int>>(0);
};

} // namespace petart
