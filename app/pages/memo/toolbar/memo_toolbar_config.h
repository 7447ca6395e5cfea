#pragma once

// The memo editor's toolbar configuration: a fixed catalogue of 22 items (twelve shown by
// default, ten extras), which of them the author shows and in which order they stand.
// Stored in the settings store under three keys, each a list of ids:
//   "memoToolbarHiddenDefaultItems"  default items turned off
//   "memoToolbarEnabledExtraItems"   extra items turned on
//   "memoToolbarOrder"               the full order as last saved (empty: the default)
// Visibility and order are independent: a hidden item keeps its place. Nothing is cached;
// every read asks the store. Every stored change raises the process-wide `revision`, on
// which the toolbar and the settings tab rebuild. UI thread only.

#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

enum class MemoToolbarGroup { text, paragraph, editing };

QString memoToolbarGroupLabel(MemoToolbarGroup group);

struct MemoToolbarItem {
    QString id;
    QString label;
    bool visibleByDefault = false;
    MemoToolbarGroup group = MemoToolbarGroup::text;
    bool operator==(const MemoToolbarItem &) const = default;
};

class MemoToolbarOrder {
public:
    // Each of the 22 ids exactly once: unknown ids dropped, a repeated id at its first
    // place, missing ids after the rest in the default order.
    static QStringList normalize(const QStringList &ids);
    // Moves the visible item at visible position `from` to visible position `to`; hidden
    // ids keep their slots. Out of range or from == to: the order unchanged.
    static QStringList moveVisible(const QStringList &order, const QSet<QString> &visible, int from, int to);
};

class MemoToolbarConfig {
public:
    static constexpr const char *kHiddenDefaultsKey = "memoToolbarHiddenDefaultItems";
    static constexpr const char *kEnabledExtrasKey = "memoToolbarEnabledExtraItems";
    static constexpr const char *kOrderKey = "memoToolbarOrder";

    static const QList<MemoToolbarItem> &defaultItems();
    static const QList<MemoToolbarItem> &extraItems();
    // The default items, then the extras.
    static const QList<MemoToolbarItem> &catalogue();
    static const QStringList &defaultOrder();
    static bool isKnown(const QString &id);

    static bool isVisible(const QString &id);
    static QStringList orderedIds();
    static QList<MemoToolbarItem> visibleItems();
    static QList<MemoToolbarItem> itemsInGroup(MemoToolbarGroup group);
    static bool hasCustomOrder();
    static bool isDefault();

    // Each completes when stored and then raises `revision`; a failed write fails the
    // call and leaves `revision` as it was, except `reset`, which raises it anyway (so
    // views show whatever part was stored) and then fails.
    static QCoro::Task<> setVisible(QString id, bool visible);
    static QCoro::Task<> reset();
    static QCoro::Task<> setOrder(QStringList ids);
    static QCoro::Task<> resetOrder();

    static qint64 revision();
    [[nodiscard]] static EditorChangeNotifier::Subscription listen(std::function<void()> listener);

    // Where lists are written (the settings store by default); tests put a failing one.
    using Writer = std::function<QCoro::Task<>(QString key, QStringList value)>;
    static void setWriter(Writer writer);

private:
    static QStringList hiddenDefaultItems();
    static QStringList enabledExtraItems();
    static QCoro::Task<> write(QString key, QStringList value);
    static void raiseRevision();
};
