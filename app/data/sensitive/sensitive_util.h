#pragma once

// The process-wide sensitive-word matcher: it builds, caches and combines the indexes of
// the four word sources (the author's own list, the account's cloud list and the two
// built-in lists) and matches them over a text.
//
// Built-in indexes are kept per asset for the life of the process; each of the two
// custom lists keeps the index of the one list last asked for, compared by content.
// Building runs on a worker; waiters on one build share it; a build that fails is not
// kept, so the next detection tries again. Texts longer than 32k units are matched on a
// worker too, so a long chapter never stalls typing. UI thread only, apart from the work
// it hands to workers.

#include "utils/sensitive_word_index.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SensitiveUtil {
public:
    static constexpr const char *kLocalAsset = "assets/other/sensitive";
    static constexpr const char *kNovelPlatformAsset = "assets/other/novel_platform_sensitive.txt";
    // Longer texts are matched on a worker.
    static constexpr qsizetype kWorkerMatchThreshold = 32 * 1024;

    static SensitiveUtil &instance();

    // The merged matches of the switched-on sources in `text`, in the order own list,
    // cloud list, built-in list, platform list; empty when the text is empty or the caller
    // stops wanting the result (`isCurrent`) while the indexes are being built. A failed
    // build fails the detection with its error.
    QCoro::Task<QList<SensitiveWordMatch>> detectSensitive(QString text, QStringList cloudWords, QStringList diyWords,
                                                           std::function<bool()> isCurrent, bool useLocal,
                                                           bool useNovelPlatform);
    // Drops the indexes of the own and the cloud list (another account, edited lists).
    void clearCustomIndexes();

    // Reads an asset ("assets/…") as UTF-8 text; throws when it cannot. Runs on a worker.
    using AssetReader = std::function<QString(const QString &assetPath)>;
    // Replaces the reader (tests: a list that cannot be read); none restores the
    // resource reader. Drops the built-in indexes.
    void setAssetReader(AssetReader reader);
    // Forgets every index (tests start each case afresh).
    void reset();

    // The index of a built-in asset, built on first use.
    QCoro::Task<SensitiveWordIndex::Ptr> builtInIndex(QString assetPath);
    // How many index builds have started (own, cloud and built-in together).
    int buildCount() const;

    SensitiveUtil();
    ~SensitiveUtil();
    SensitiveUtil(const SensitiveUtil &) = delete;
    SensitiveUtil &operator=(const SensitiveUtil &) = delete;

    struct Private;

private:
    std::unique_ptr<Private> d;
};
