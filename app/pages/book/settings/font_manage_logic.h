#pragma once

// What the font manager does besides drawing: which fonts a search and a filter show,
// which one is current, and bringing a font file of the author's into "vrek_fonts".
// The catalogue itself, the stored choice and registering fonts belong to ThemeUtil.

#include "entity/font/dynamic_font_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class FontManageLogic {
public:
    enum Filter { all = 0, imported = 1, system = 2, builtIn = 3 };
    static const QStringList &filterNames(); // "全部", "导入", "系统", "内置"

    static constexpr const char *kFontFolder = "vrek_fonts";
    // A font file above this size is refused before it is read.
    static constexpr qint64 kMaxFontFileBytes = 64ll * 1024 * 1024;

    static QString importFailedText() { return QStringLiteral("导入字体失败"); }
    static QString unreadableFontText() { return QStringLiteral("字体文件无法识别"); }
    static QString tooLargeText() { return QStringLiteral("字体文件过大，无法导入"); }

    // "共 N 款字体，导入字体 M".
    static QString summary(int total, int imported);
    // The search text trimmed and in lower case.
    static QString normalizedQuery(const QString &search);
    static bool passesFilter(const DynamicFontEntity &font, int filter);

    // A font list prepared for searching: the lower-case names and families are made
    // once per list, so a keystroke only compares.
    class SearchIndex {
    public:
        SearchIndex() = default;
        explicit SearchIndex(const QList<DynamicFontEntity> &fonts);
        // Positions in the list of the fonts shown for `search` and `filter`, in order.
        QList<int> visible(const QString &search, int filter) const;

    private:
        struct Entry {
            QString name;
            QString family;
            int kind = 0; // the filter it passes besides "all"
        };
        QList<Entry> m_entries;
    };

    // Whether `font` is the stored choice (the first font when nothing is stored).
    static bool isCurrent(const DynamicFontEntity &font, const QString &storedFamily,
                          const QList<DynamicFontEntity> &all);

    // Copies a picked font file into "vrek_fonts" under "<time>-<name>" (a counter keeps
    // two imports of one name in the same second apart), checks that it is a font the
    // text renderer can read, and returns its record (a new family id, type 2). Throws
    // StateError with the message to show; a refused file leaves nothing behind.
    static QCoro::Task<DynamicFontEntity> importFontFile(QString pickedPath);

    // The manager's actions; each calls `onChanged` once the catalogue changed.
    // Chooses `font` as the editor font.
    static QCoro::Task<> useFont(DynamicFontEntity font, std::function<void()> onChanged);
    static QCoro::Task<> renameFont(DynamicFontEntity font, QString name, std::function<void()> onChanged);
    // Deletes an imported font (its record and file); the current one first hands the
    // editor back to the default font.
    static QCoro::Task<> deleteFont(DynamicFontEntity font, std::function<void()> onChanged);
    // Asks for a ttf/otf file and imports it. False when nothing was imported (cancelled,
    // refused, or `stillOpen` turned false while the file dialog was open); a refusal is
    // shown as a toast.
    static QCoro::Task<bool> pickAndImport(std::function<bool()> stillOpen, std::function<void()> onChanged);
};
