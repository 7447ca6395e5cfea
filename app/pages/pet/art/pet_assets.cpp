/*
 * Builds dressed pet animations from a packed archive, an outfit table and picture files, and
 * caches the steps in one process-wide state. load() normalizes the request to a key and shares
 * one result per key; compose() does the work behind it, awaiting the archive, the table when
 * something is worn, and each picture, then parses the finished document. The caches hold
 * completers rather than values, so requests that arrive during a read join it. Heavy work runs on
 * workers, whose lambdas use copied readers and coroutine locals instead of the shared state. A
 * failed composition clears the caches so that later requests can retry.
 */
#include "pages/pet/art/pet_assets.h"

#include "core/async.h"
#include "core/json/json.h"
#include "core/worker_task.h"
#include "pages/pet/art/pet_outfits.h"
#include "utils/gzip_util.h"
#include "widget/lottie_composition.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Archive = std::shared_ptr<const QHash<QString, QByteArray>>;
using OutfitTable = std::shared_ptr<const core::Json>;

struct AssetState {
    QString root = QStringLiteral(":/");
    PetAssets::Reader reader;
    std::vector<std::pair<QString, core::Completer<PetComposition>>> compositions; // LRU first
    QHash<QString, core::Completer<QByteArray>> images;
    std::optional<core::Completer<Archive>> archive;
    std::optional<core::Completer<OutfitTable>> outfits;
    // Counts releases. A composition remembers the number it started under, so its failure cannot
    // clear caches filled after a release.
    quint64 generation = 0;
};

AssetState &state()
{
    static AssetState s;
    return s;
}

const char kPictureMissing[] = "宠物图片不可用";

PetAssets::Reader currentReader()
{
    // A reader that was set replaces file access entirely. The default one copies the root, so a
    // read running on a worker is unaffected by a later setAssetRoot(). Readers are called from
    // workers as well as directly through read(), so a custom one must cope with both.
    if (state().reader) return state().reader;
    const QString root = state().root;
    return [root](const QString &path) -> std::optional<QByteArray> {
        QFile file(root + path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
}

QHash<QString, QByteArray> unzip(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) throw std::runtime_error("宠物动画包无法打开");
    QHash<QString, QByteArray> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("宠物动画包已损坏");
        const QByteArray content = file.readAll();
        file.close();
        // The checksum result is known only after the entry is closed, so damaged content shows up
        // here and not at readAll().
        if (file.getZipError() != UNZ_OK) throw std::runtime_error("宠物动画包已损坏");
        entries.insert(file.getActualFileName(), content);
    }
    // The loop ends both after the last entry and on an error; the error code tells the two apart,
    // so a half-read archive is not returned as complete.
    if (zip.getZipError() != UNZ_OK) throw std::runtime_error("宠物动画包已损坏");
    return entries;
}

// The bytes of `path` (on the worker); throws `missing` when the reader has none.
QByteArray petRequiredAsset(const PetAssets::Reader &reader, const char *path, const char *missing)
{
    // A present but empty file is not missing here; it is left to the later decoding steps to
    // reject.
    std::optional<QByteArray> bytes = reader(QString::fromLatin1(path));
    if (!bytes) throw std::runtime_error(missing);
    return std::move(*bytes);
}

QCoro::Task<Archive> readArchive(PetAssets::Reader reader)
{
    return core::computeInWorker<Archive>(
        [reader] {
            const QByteArray bytes = petRequiredAsset(reader, PetAssets::kArchivePath, "宠物动画包不可用");
            return std::make_shared<const QHash<QString, QByteArray>>(unzip(bytes));
        },
        "pet-art-archive");
}

QCoro::Task<OutfitTable> readOutfits(PetAssets::Reader reader)
{
    return core::computeInWorker<OutfitTable>(
        [reader] {
            const QByteArray bytes = petRequiredAsset(reader, PetAssets::kOutfitTablePath, "宠物装扮数据不可用");
            const std::optional<QByteArray> text = GZipUtil::gzipDecode(bytes);
            if (!text) throw std::runtime_error("宠物装扮数据已损坏");
            // Parsing with exceptions off gives a discarded value for broken text, which the
            // object check below turns into this asset's own error.
            core::Json json = core::Json::parse(text->toStdString(), nullptr, false);
            if (!json.is_object()) throw std::runtime_error("宠物装扮数据已损坏");
            return std::make_shared<const core::Json>(std::move(json));
        },
        "pet-art-outfits");
}

// Runs `task` and hands its value, or its failure, to `done`.
template<typename T>
QCoro::Task<> petCompleteFrom(QCoro::Task<T> task, core::Completer<T> done)
{
    // The task runs detached, so an exception must be passed on through the completer; otherwise
    // those awaiting it would never be resumed.
    try {
        T value = co_await std::move(task);
        done.complete(std::move(value));
    } catch (...) {
        done.fail(std::current_exception());
    }
}

// Starts (once) and shares a pending read.
template<typename T>
core::Completer<T> shared(std::optional<core::Completer<T>> &slot, std::function<QCoro::Task<T>()> start)
{
    // A slot is reused whether its read is pending, done or failed. A failed one stays until
    // compose() clears it in its error path.
    if (slot) return *slot;
    core::Completer<T> completer;
    // The slot is filled before the read starts, so a request made meanwhile finds it and does not
    // start a second read.
    slot = completer;
    core::spawnDetached(petCompleteFrom(start(), completer), QStringLiteral("PetAssets"));
    return completer;
}

// The picture's bytes once they were found to decode (first frame).
core::Completer<QByteArray> picture(const QString &key, QByteArray bytes)
{
    AssetState &s = state();
    // The key alone decides. When it is known, the given bytes are ignored, which lets compose()
    // pass empty bytes for a cached picture.
    const auto it = s.images.constFind(key);
    if (it != s.images.constEnd()) return *it;
    core::Completer<QByteArray> completer;
    s.images.insert(key, completer);
    core::spawnDetached(
        [](QByteArray bytes, core::Completer<QByteArray> done) -> QCoro::Task<> {
            try {
                bool decodes = false;
                // The references point into this coroutine's frame, which stays alive while the
                // worker is awaited.
                QCoro::Task<> check = core::runInWorker(
                    [&bytes, &decodes] { decodes = !QImage::fromData(bytes).isNull(); }, "pet-art-picture");
                co_await std::move(check);
                if (!decodes) throw std::runtime_error(kPictureMissing);
                done.complete(std::move(bytes));
            } catch (...) {
                done.fail(std::current_exception());
            }
        }(std::move(bytes), completer),
        QStringLiteral("PetAssets"));
    return completer;
}

// An outfit picture's file name: a plain name inside the outfit folder, nothing that
// could lead elsewhere.
bool plainFileName(const QString &name)
{
    // "hat.png" passes; "../hat.png" and "C:hat.png" do not. The name is later appended to the
    // folder path as it is, so separators and drive marks must be refused beforehand.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QChar(0));
}

QByteArray dataAddress(const QByteArray &bytes)
{
    // JPEG data starts with FF D8; everything else is labelled PNG.
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    return (jpeg ? QByteArrayLiteral("data:image/jpeg;base64,") : QByteArrayLiteral("data:image/png;base64,")) +
           bytes.toBase64();
}

// Drops the cached completers only. Requests already waiting hold their own copies and still get
// their result.
void resetCaches()
{
    AssetState &s = state();
    s.compositions.clear();
    s.images.clear();
    s.archive.reset();
    s.outfits.reset();
}

// Produces one animation for load(), which has already put the completer under `key` in the cache.
// Every failure on the way, from a missing archive to a picture that does not decode, ends in the
// catch block.
QCoro::Task<PetComposition> compose(QString animation, QString head, QString chest, QString key)
{
    AssetState &s = state();
    // Taken before the first suspension, since release() may run during any of the awaits below.
    const quint64 generation = s.generation;
    const PetAssets::Reader reader = currentReader();
    try {
        core::Completer<Archive> archiveShare =
            shared<Archive>(s.archive, [reader] { return readArchive(reader); });
        const Archive archive = co_await archiveShare;
        const QString entryName = animation + QStringLiteral(".json");
        if (!archive->contains(entryName)) throw std::runtime_error("宠物动画不可用");
        const QByteArray entry = archive->value(entryName);

        OutfitTable outfits;
        // An undressed pet never needs the outfit table, so a damaged table does not stop it from
        // being shown.
        if (!head.isEmpty() || !chest.isEmpty()) {
            core::Completer<OutfitTable> outfitShare =
                shared<OutfitTable>(state().outfits, [reader] { return readOutfits(reader); });
            outfits = co_await outfitShare;
        }

        // Decoding and dressing on the worker pool.
        core::Json document;
        // The lambda works on locals by reference. That holds because the coroutine awaits it
        // before touching or leaving them.
        QCoro::Task<> dressing = core::runInWorker(
            [&] {
                document = core::Json::parse(entry.toStdString(), nullptr, false);
                if (!document.is_object()) throw std::runtime_error("宠物动画已损坏");
                if (outfits) document = PetOutfits::compose(document, *outfits, animation, head, chest);
            },
            "pet-art-compose");
        co_await std::move(dressing);

        auto assets = document.find("assets");
        if (assets != document.end() && assets->is_array()) {
            for (core::Json &asset : *assets) {
                // Only picture assets have a file to embed; an asset with layers is a nested
                // composition and stays unchanged.
                if (!asset.is_object() || !asset.contains("id") || !asset.contains("p") || asset.contains("layers")) {
                    continue;
                }
                const QString id = QString::fromStdString(asset.value("id", std::string()));
                const QString dir = QString::fromStdString(asset.value("u", std::string()));
                const QString file = QString::fromStdString(asset.value("p", std::string()));
                QString pictureKey;
                QByteArray bytes;
                if (id.startsWith(QLatin1String("outfit-"))) {
                    if (!plainFileName(file)) throw std::runtime_error(kPictureMissing);
                    pictureKey = id;
                    // Skips the file read for a picture that is already cached or being checked.
                    // Two compositions may both get past this test and read the same file;
                    // picture() then keeps the first entry and the second joins it.
                    if (!state().images.contains(pictureKey)) {
                        std::optional<QByteArray> read;
                        const QString path = QString::fromLatin1(PetAssets::kOutfitImageFolder) + file;
                        QCoro::Task<> reading = core::runInWorker([&] { read = reader(path); }, "pet-art-read");
                        co_await std::move(reading);
                        if (!read) throw std::runtime_error(kPictureMissing);
                        bytes = std::move(*read);
                    }
                } else {
                    // The prefix keeps archive pictures apart from outfit ids in the shared cache:
                    // folder "images/" and file "a.png" give "base:images/a.png".
                    pictureKey = QStringLiteral("base:") + dir + file;
                    if (!archive->contains(dir + file)) throw std::runtime_error(kPictureMissing);
                    bytes = archive->value(dir + file);
                }
                core::Completer<QByteArray> share = picture(pictureKey, std::move(bytes));
                // Waits for the decode check, so one broken picture fails the whole composition
                // instead of leaving a hole in the drawing.
                const QByteArray checked = co_await share;
                // The picture goes into the document itself: no folder, the data address as the
                // file name, and "e" set to 1, the Lottie mark for embedded data. The parser then
                // needs no file access.
                asset["u"] = "";
                asset["p"] = dataAddress(checked).toStdString();
                asset["e"] = 1;
            }
        }

        PetComposition composition;
        QCoro::Task<> parsing = core::runInWorker(
            [&] { composition = LottieComposition::parseDocument(QByteArray::fromStdString(document.dump()), key); },
            "pet-art-parse");
        co_await std::move(parsing);
        co_return composition;
    } catch (...) {
        AssetState &now = state();
        // Any of the shared entries may hold the failure, so all of them go along with this key.
        // Finished compositions under other keys stay. After a release the caches belong to newer
        // requests and are left alone.
        if (now.generation == generation) {
            // Not cached: the next request reads the pack again.
            std::erase_if(now.compositions, [&key](const auto &entry) { return entry.first == key; });
            now.images.clear();
            now.archive.reset();
            now.outfits.reset();
        }
        // Passes the error on to petCompleteFrom(), which fails the completer for every waiting
        // request.
        throw;
    }
}

} // namespace

const QStringList &PetAssets::animationNames()
{
    static const QStringList names = {"idle", "eat", "drag", "hatch", "pet", "happy",
                                      "sleep", "sick", "critical", "dead", "revive"};
    return names;
}

bool PetAssets::loops(const QString &animation)
{
    // Names not listed play once, and PetArt reports their end.
    return animation == QLatin1String("idle") || animation == QLatin1String("sleep") ||
           animation == QLatin1String("sick") || animation == QLatin1String("critical");
}

int PetAssets::posterFrame(const QString &animation)
{
    static const QHash<QString, int> frames = {{"idle", 36}, {"eat", 28},   {"drag", 28},  {"hatch", 0},
                                               {"pet", 40},  {"happy", 48}, {"sleep", 48}, {"sick", 35},
                                               {"critical", 55}, {"dead", 0}, {"revive", 82}};
    // An unknown name gets frame 0. The numbers count frames of the composition, and PetArt
    // divides them by its total.
    return frames.value(animation, 0);
}

QString PetAssets::stillPath(const QString &animation)
{
    return QStringLiteral("assets/pet/quillo-v02/stills/") + animation + QStringLiteral(".png");
}

QImage PetAssets::stillImage(const QString &animation)
{
    static QHash<QString, QImage> cache;
    const QString path = stillPath(animation);
    // The root is part of the key, so the same animation under another root is read anew.
    const QString key = assetRoot() + path;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const std::optional<QByteArray> bytes = read(path);
    QImage image = bytes ? QImage::fromData(*bytes) : QImage();
    // A missing or undecodable picture is not remembered, so the next call tries again.
    if (!image.isNull()) cache.insert(key, image);
    return image;
}

void PetAssets::setAssetRoot(const QString &root)
{
    QString r = root.isEmpty() ? QStringLiteral(":/") : root;
    // Paths are appended directly to the root, so "/data" must become "/data/" first.
    if (!r.endsWith(QLatin1Char('/'))) r += QLatin1Char('/');
    state().root = r;
}

QString PetAssets::assetRoot()
{
    return state().root;
}

void PetAssets::setReader(Reader reader)
{
    state().reader = std::move(reader);
}

std::optional<QByteArray> PetAssets::read(const QString &path)
{
    return currentReader()(path);
}

QCoro::Task<PetComposition> PetAssets::load(QString animation, QString head, QString chest)
{
    // Done before the key is built, so unknown names share the cache entry of "idle". Likewise,
    // outfit values that normalize to the same text share one entry.
    if (!animationNames().contains(animation)) animation = QStringLiteral("idle");
    head = PetOutfits::normalize(head, QString::fromLatin1(PetOutfits::kHead));
    chest = PetOutfits::normalize(chest, QString::fromLatin1(PetOutfits::kChest));
    const QString key = animation + QLatin1Char(':') + head + QLatin1Char(':') + chest;

    AssetState &s = state();
    core::Completer<PetComposition> result;
    bool found = false;
    for (auto it = s.compositions.begin(); it != s.compositions.end(); ++it) {
        // A hit is taken out here and added again at the back, which keeps the least recently used
        // entry at the front, where the limit removes it. An entry removed while still loading
        // completes for its waiters, because they hold the completer.
        if (it->first != key) continue;
        result = it->second;
        s.compositions.erase(it);
        found = true;
        break;
    }
    s.compositions.emplace_back(key, result);
    while (int(s.compositions.size()) > kCompositionLimit) s.compositions.erase(s.compositions.begin());
    // Starts after the entry is in the list: if the work fails at once, its error path can find
    // and erase the entry, and the failure is not kept.
    if (!found) {
        core::spawnDetached(petCompleteFrom(compose(animation, head, chest, key), result), QStringLiteral("PetAssets"));
    }
    PetComposition composition = co_await result;
    co_return composition;
}

void PetAssets::release()
{
    // Raised along with the clearing, so compositions started earlier may finish for their waiters
    // but cannot clear what is cached from now on.
    ++state().generation;
    resetCaches();
}

QStringList PetAssets::compositionKeys()
{
    // Least recently used first, including entries still loading.
    QStringList keys;
    for (const auto &entry : state().compositions) keys << entry.first;
    return keys;
}

int PetAssets::imageCount()
{
    // Counts pictures still being checked as well as decoded ones.
    return int(state().images.size());
}

quint64 PetAssets::releaseGeneration()
{
    return state().generation;
}
