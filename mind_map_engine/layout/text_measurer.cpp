#include "mind_map_engine/layout/text_measurer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace mind_map {

namespace {

constexpr double kMeasurerUnbounded = 1e9;
// Texts longer than this are rare in a node and take the full layout.
constexpr qsizetype kMaxSummedLength = 512;
constexpr qsizetype kMaxRememberedLength = 32;

QFont measurerQFont(const MeasureFont &font)
{
    QFont qfont;
    if (font.family) qfont.setFamily(*font.family);
    qfont.setPixelSize(std::max(1, qRound(font.size)));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    return qfont;
}

struct MeasuredLine {
    double width = 0;   // with the last glyph's overhang past its advance
    double advance = 0; // where the next glyph would stand
    double ascent = 0;
    double descent = 0;
    double height = 0;
};

thread_local int measurerLayoutsOnThisThread = 0;

TextBlock measurerLayout(const QString &text, const QFont &qfont, double maxWidth, MeasuredLine *firstLine = nullptr)
{
    ++measurerLayoutsOnThisThread;
    TextBlock block;
    if (text.isEmpty()) {
        const QFontMetricsF metrics(qfont);
        block.lastLineHeight = block.height = metrics.height();
        return block;
    }
    QTextLayout layout(text, qfont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(maxWidth, 0.0));
        line.setPosition(QPointF(0, y));
        if (firstLine && line.lineNumber() == 0)
            *firstLine = {line.naturalTextWidth(), line.horizontalAdvance(), line.ascent(), line.descent(),
                          line.height()};
        block.width = std::max(block.width, line.naturalTextWidth());
        block.lastLineWidth = line.naturalTextWidth();
        block.lastLineHeight = line.height();
        y += line.height();
    }
    layout.endLayout();
    block.height = y;
    return block;
}

// How a character may be summed: `free` ones (ideographs) are taken to keep their
// advance whatever stands beside them; `paired` ones (kana, CJK and full-width
// punctuation, digits, a little ASCII punctuation, curly quotes, the middle dot) may be
// kerned against a neighbour, so each pair with one of them is learnt as a whole; any
// other character (letters that may form ligatures, spaces, dashes and ellipses that
// join up, other scripts) sends the text to the full layout. Each font's probe checks
// the model before its sums are used.
enum class MeasurerClass { none, free, paired };

MeasurerClass measurerClass(char16_t c)
{
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF))
        return MeasurerClass::free;
    if ((c >= 0x3001 && c <= 0x303F) || (c >= 0x3041 && c <= 0x30FF) || (c >= 0xFF01 && c <= 0xFF5E)
        || (c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u':' || c == u'%' || c == u'#' || c == u'('
        || c == u')' || c == u'/' || c == u'-' || c == u'+' || c == 0x201C || c == 0x201D || c == 0x2018
        || c == 0x2019 || c == 0x00B7)
        return MeasurerClass::paired;
    return MeasurerClass::none;
}

// Texts whose summed measure must equal the full layout before a font's sums are used:
// each kind of summable character beside each other kind.
const char16_t *const kMeasurerProbes[] = {
    u"0123456789第1章：林晚（一）2026年12.5%",
    u"林晚在雨夜里推开了旧书店的门门上的铃铛响了三声她抬头看见柜台后坐着一个穿灰色长衫的老人",
    u"“你好”‘是’·「あア」、。，！？《书》【注】",
    u"１２３ＡＢＣａｂｃ９月１１日～（1/2）#3-4+5",
    u"1“2”3·4‘7’8（9）0：10,11",
};

} // namespace

struct QtTextMeasurer::Caches {
    struct Glyph {
        double advance = 0;
        double overhang = 0; // the ink past the advance, counted in a line's width when last
        double ascent = 0;
        double descent = 0;
    };
    // What any thread has learnt of a font, for every other: a map laid out on a worker
    // first (one being opened) leaves the UI thread nothing to shape again. Shaping is
    // the same on every thread, so a fact learnt on one holds on all. Kept for the
    // process; guarded by the mutex of `Shared`.
    struct SharedFont {
        std::optional<QString> family;
        QString applicationFamily;
        int pixelSize = 0;
        int weight = 0;
        int trusted = -1;
        QHash<char16_t, Glyph> glyphs;
        QHash<quint32, double> pairs;
    };
    struct Shared {
        std::mutex mutex;
        std::vector<std::unique_ptr<SharedFont>> fonts;
    };
    static Shared &shared()
    {
        static Shared everyThread;
        return everyThread;
    }
    // Bounds on what is shared: fonts, and facts per font (a map asks for a handful of
    // fonts and a few thousand characters).
    static constexpr std::size_t kSharedFonts = 256;
    static constexpr qsizetype kSharedFacts = 100'000;

    struct Font {
        std::optional<QString> family;
        QString applicationFamily; // what "no family" meant when the font was made
        int pixelSize = 0;
        int weight = 0;
        QFont qfont;
        std::optional<TextBlock> empty;
        int trusted = -1; // not probed yet
        QHash<char16_t, Glyph> glyphs;
        QHash<quint32, double> pairs; // the kerning of a pair: its width less its two advances
        // Short texts that take the full layout (icons, mostly colour emoji, whose glyphs
        // the font engine decodes from PNG data each time), by text and width limit.
        QHash<QPair<QString, double>, TextBlock> laidOut;
        SharedFont *shared = nullptr; // none past the bound
    };
    std::vector<std::unique_ptr<Font>> fonts;

    static SharedFont *sharedFontFor(const Font &font)
    {
        Shared &all = shared();
        const std::lock_guard lock(all.mutex);
        for (const auto &entry : all.fonts)
            if (entry->pixelSize == font.pixelSize && entry->weight == font.weight && entry->family == font.family
                && entry->applicationFamily == font.applicationFamily)
                return entry.get();
        if (all.fonts.size() >= kSharedFonts) return nullptr;
        auto entry = std::make_unique<SharedFont>();
        entry->family = font.family;
        entry->applicationFamily = font.applicationFamily;
        entry->pixelSize = font.pixelSize;
        entry->weight = font.weight;
        all.fonts.push_back(std::move(entry));
        return all.fonts.back().get();
    }

    Font &fontFor(const MeasureFont &font)
    {
        const int pixelSize = std::max(1, qRound(font.size));
        const int weight = std::clamp(font.weight, 100, 900);
        // The application font may change (the appearance applies the interface font).
        const QString applicationFamily = font.family ? QString() : QGuiApplication::font().family();
        for (const auto &entry : fonts)
            if (entry->pixelSize == pixelSize && entry->weight == weight && entry->family == font.family
                && entry->applicationFamily == applicationFamily)
                return *entry;
        // A map asks for a handful of fonts; a runaway list of sizes starts over.
        if (fonts.size() >= 64) fonts.clear();
        auto entry = std::make_unique<Font>();
        entry->family = font.family;
        entry->applicationFamily = applicationFamily;
        entry->pixelSize = pixelSize;
        entry->weight = weight;
        entry->qfont = measurerQFont(font);
        entry->shared = sharedFontFor(*entry);
        fonts.push_back(std::move(entry));
        return *fonts.back();
    }

    static const Glyph &glyph(Font &font, char16_t c)
    {
        const auto it = font.glyphs.constFind(c);
        if (it != font.glyphs.constEnd()) return *it;
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            const auto known = font.shared->glyphs.constFind(c);
            if (known != font.shared->glyphs.constEnd()) return *font.glyphs.insert(c, *known);
        }
        MeasuredLine line;
        measurerLayout(QString(QChar(c)), font.qfont, kMeasurerUnbounded, &line);
        const Glyph learnt{line.advance, line.width - line.advance, line.ascent, line.descent};
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            if (font.shared->glyphs.size() < kSharedFacts) font.shared->glyphs.insert(c, learnt);
        }
        return *font.glyphs.insert(c, learnt);
    }

    static double pairKerning(Font &font, char16_t a, char16_t b)
    {
        const quint32 key = (quint32(a) << 16) | b;
        const auto it = font.pairs.constFind(key);
        if (it != font.pairs.constEnd()) return *it;
        if (font.pairs.size() > 100'000) font.pairs.clear();
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            const auto known = font.shared->pairs.constFind(key);
            if (known != font.shared->pairs.constEnd()) return *font.pairs.insert(key, *known);
        }
        const QChar pair[2] = {QChar(a), QChar(b)};
        MeasuredLine line;
        measurerLayout(QString(pair, 2), font.qfont, kMeasurerUnbounded, &line);
        const double kerning = line.advance - glyph(font, a).advance - glyph(font, b).advance;
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            if (font.shared->pairs.size() < kSharedFacts) font.shared->pairs.insert(key, kerning);
        }
        font.pairs.insert(key, kerning);
        return kerning;
    }

    // Whether the font's sums may be used, probed once per process.
    static bool trusted(Font &font)
    {
        if (font.trusted >= 0) return font.trusted;
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            if (font.shared->trusted >= 0) return (font.trusted = font.shared->trusted);
        }
        font.trusted = probe(font) ? 1 : 0;
        if (font.shared) {
            const std::lock_guard lock(shared().mutex);
            font.shared->trusted = font.trusted;
        }
        return font.trusted;
    }

    // The one-line measure of a summable text, or none.
    static std::optional<TextBlock> summed(Font &font, const QString &text, double maxWidth)
    {
        if (text.size() > kMaxSummedLength) return std::nullopt;
        for (const QChar c : text)
            if (measurerClass(c.unicode()) == MeasurerClass::none) return std::nullopt;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        char16_t previous = 0;
        bool previousPaired = false;
        double overhang = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const Glyph &g = glyph(font, u);
            width += g.advance;
            overhang = g.overhang;
            ascent = std::max(ascent, g.ascent);
            descent = std::max(descent, g.descent);
            const bool paired = measurerClass(u) == MeasurerClass::paired;
            if (previous && (paired || previousPaired)) width += pairKerning(font, previous, u);
            previous = u;
            previousPaired = paired;
        }
        width += overhang;
        // Well inside the limit, so no line break (which also weighs the last glyph's
        // overhang) can fall inside the text.
        if (!(width + font.pixelSize <= maxWidth)) return std::nullopt;
        // A line is as high as its highest glyph above and below the base line, rounded up.
        const double height = std::ceil(ascent + descent);
        return TextBlock{width, width, height, height};
    }

    static bool probe(Font &font)
    {
        for (const char16_t *probeText : kMeasurerProbes) {
            const QString text = QString::fromUtf16(probeText);
            const std::optional<TextBlock> sum = summed(font, text, kMeasurerUnbounded);
            if (!sum || *sum != measurerLayout(text, font.qfont, kMeasurerUnbounded)) return false;
        }
        return true;
    }
};

QtTextMeasurer::Caches &QtTextMeasurer::threadCaches()
{
    thread_local Caches caches;
    return caches;
}

int QtTextMeasurer::textLayoutsOnThisThread()
{
    return measurerLayoutsOnThisThread;
}

void QtTextMeasurer::forgetFonts()
{
    threadCaches().fonts.clear();
    Caches::Shared &all = Caches::shared();
    const std::lock_guard lock(all.mutex);
    for (const auto &font : all.fonts) {
        font->trusted = -1;
        font->glyphs.clear();
        font->pairs.clear();
    }
}

TextBlock QtTextMeasurer::layoutText(const QString &text, const MeasureFont &font, double maxWidth)
{
    return measurerLayout(text, measurerQFont(font), maxWidth);
}

TextBlock QtTextMeasurer::measure(const QString &text, const MeasureFont &font, double maxWidth) const
{
    Caches::Font &entry = threadCaches().fontFor(font);
    if (text.isEmpty()) {
        if (!entry.empty) entry.empty = measurerLayout(text, entry.qfont, maxWidth);
        return *entry.empty;
    }
    if (Caches::trusted(entry))
        if (const std::optional<TextBlock> sum = Caches::summed(entry, text, maxWidth)) return *sum;
    if (text.size() > kMaxRememberedLength) return measurerLayout(text, entry.qfont, maxWidth);
    const QPair<QString, double> key(text, maxWidth);
    const auto found = entry.laidOut.constFind(key);
    if (found != entry.laidOut.constEnd()) return *found;
    if (entry.laidOut.size() >= 4096) entry.laidOut.clear();
    return *entry.laidOut.insert(key, measurerLayout(text, entry.qfont, maxWidth));
}

} // namespace mind_map
