/*
 * Reads the stored id lists, combines them with the fixed catalogue into the ordered visible
 * items, and writes changes back. Reads go through memoToolbarStoredList, which falls back to an
 * empty list, and the order is normalized on each read. Setters await write, which uses the
 * installed writer or else the settings store, and then call raiseRevision to tell the listeners.
 * Revision, listeners and writer live in one process-wide state that a singleton reset discards.
 */
#include "pages/memo/toolbar/memo_toolbar_config.h"

#include "core/singletons.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <QHash>

namespace {

// The state shared by all callers in the process; the stored lists themselves are not kept here.
struct MemoToolbarProcessState {
    qint64 revision = 0;
    EditorChangeNotifier changes;
    MemoToolbarConfig::Writer writer;
};

MemoToolbarProcessState &memoToolbarState()
{
    static MemoToolbarProcessState *state = nullptr;
    // The static initializer registers the reset hook just once. The hook deletes the state and
    // clears the pointer, so the next call starts with revision 0, no listeners and no writer.
    // Don't hold the returned reference across a reset.
    static const bool registered = core::registerSingletonReset([] {
        delete state;
        state = nullptr;
    });
    Q_UNUSED(registered);
    if (!state) state = new MemoToolbarProcessState();
    return *state;
}

// A list of ids as stored; anything else (another type, a store that is not open) reads
// as empty, with the store's one warning per key, so a damaged value never stops the
// toolbar from being built.
QStringList memoToolbarStoredList(const char *key)
{
    try {
        // A store that is not open is a normal case here and returns before the logging below.
        if (!HiveUtil::isOpen()) return {};
        return HiveUtil().preferenceStringList(QString::fromLatin1(key));
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("备忘录工具栏设置读取失败：") + QString::fromUtf8(e.what()));
        return {};
    }
}

} // namespace

QString memoToolbarGroupLabel(MemoToolbarGroup group)
{
    switch (group) {
    case MemoToolbarGroup::text: return QStringLiteral("文字格式");
    case MemoToolbarGroup::paragraph: return QStringLiteral("段落与列表");
    case MemoToolbarGroup::editing: return QStringLiteral("插入与编辑");
    }
    // Reached only for a value outside the enumerators, which gives an empty label.
    return {};
}

// visibleByDefault is true for each entry here and false for each extra; visibleItems relies on
// that flag to choose which stored list decides.
const QList<MemoToolbarItem> &MemoToolbarConfig::defaultItems()
{
    using G = MemoToolbarGroup;
    static const QList<MemoToolbarItem> items{
        {QStringLiteral("bold"), QStringLiteral("加粗"), true, G::text},
        {QStringLiteral("italic"), QStringLiteral("斜体"), true, G::text},
        {QStringLiteral("underline"), QStringLiteral("下划线"), true, G::text},
        {QStringLiteral("strike"), QStringLiteral("删除线"), true, G::text},
        {QStringLiteral("header"), QStringLiteral("标题样式"), true, G::paragraph},
        {QStringLiteral("listNumbers"), QStringLiteral("有序列表"), true, G::paragraph},
        {QStringLiteral("listBullets"), QStringLiteral("无序列表"), true, G::paragraph},
        {QStringLiteral("listCheck"), QStringLiteral("待办列表"), true, G::paragraph},
        {QStringLiteral("clearFormat"), QStringLiteral("清除格式"), true, G::editing},
        {QStringLiteral("undo"), QStringLiteral("撤销"), true, G::editing},
        {QStringLiteral("redo"), QStringLiteral("重做"), true, G::editing},
        {QStringLiteral("image"), QStringLiteral("图片"), true, G::editing},
    };
    return items;
}

const QList<MemoToolbarItem> &MemoToolbarConfig::extraItems()
{
    using G = MemoToolbarGroup;
    static const QList<MemoToolbarItem> items{
        {QStringLiteral("quote"), QStringLiteral("引用"), false, G::paragraph},
        {QStringLiteral("fontFamily"), QStringLiteral("字体"), false, G::text},
        {QStringLiteral("fontSize"), QStringLiteral("字号"), false, G::text},
        {QStringLiteral("color"), QStringLiteral("文字颜色"), false, G::text},
        {QStringLiteral("backgroundColor"), QStringLiteral("背景色"), false, G::text},
        {QStringLiteral("indent"), QStringLiteral("缩进"), false, G::paragraph},
        {QStringLiteral("subscript"), QStringLiteral("下标"), false, G::text},
        {QStringLiteral("superscript"), QStringLiteral("上标"), false, G::text},
        {QStringLiteral("search"), QStringLiteral("搜索"), false, G::editing},
        {QStringLiteral("alignment"), QStringLiteral("对齐方式"), false, G::paragraph},
    };
    return items;
}

const QList<MemoToolbarItem> &MemoToolbarConfig::catalogue()
{
    static const QList<MemoToolbarItem> all = defaultItems() + extraItems();
    return all;
}

// A separate sequence from the catalogue. It must name each catalogue id, because normalize fills
// gaps from this list alone: an id missing here would not appear until a saved order named it.
const QStringList &MemoToolbarConfig::defaultOrder()
{
    static const QStringList order{
        QStringLiteral("undo"),        QStringLiteral("redo"),        QStringLiteral("fontFamily"),
        QStringLiteral("fontSize"),    QStringLiteral("bold"),        QStringLiteral("italic"),
        QStringLiteral("underline"),   QStringLiteral("strike"),      QStringLiteral("subscript"),
        QStringLiteral("superscript"), QStringLiteral("color"),       QStringLiteral("backgroundColor"),
        QStringLiteral("clearFormat"), QStringLiteral("alignment"),   QStringLiteral("header"),
        QStringLiteral("listNumbers"), QStringLiteral("listBullets"), QStringLiteral("listCheck"),
        QStringLiteral("quote"),       QStringLiteral("indent"),      QStringLiteral("search"),
        QStringLiteral("image"),
    };
    return order;
}

bool MemoToolbarConfig::isKnown(const QString &id)
{
    for (const MemoToolbarItem &item : catalogue())
        if (item.id == id) return true;
    return false;
}

// Appending the default order to the input lets one pass do all the work, since the first
// occurrence wins. For example, {"image", "x", "bold", "image"} gives image, bold, then undo,
// redo, fontFamily and the rest of the defaults without bold and image.
QStringList MemoToolbarOrder::normalize(const QStringList &ids)
{
    QStringList result;
    QSet<QString> seen;
    const QStringList combined = ids + MemoToolbarConfig::defaultOrder();
    for (const QString &id : combined) {
        if (seen.contains(id) || !MemoToolbarConfig::isKnown(id)) continue;
        seen.insert(id);
        result << id;
    }
    return result;
}

// Moves within the visible ids only, then deals them back into the visible slots. With order A, B,
// C, D and B hidden, moving 0 to 2 turns the shown list A, C, D into C, D, A, and the result is C,
// B, D, A.
QStringList MemoToolbarOrder::moveVisible(const QStringList &order, const QSet<QString> &visible, int from, int to)
{
    QStringList shown;
    for (const QString &id : order)
        if (visible.contains(id)) shown << id;
    const int n = int(shown.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return order;
    shown.move(from, to);
    QStringList result;
    int next = 0;
    // shown has one entry for each visible slot of order, so next can't run past its end.
    for (const QString &id : order) result << (visible.contains(id) ? shown[next++] : id);
    return result;
}

QStringList MemoToolbarConfig::hiddenDefaultItems()
{
    return memoToolbarStoredList(kHiddenDefaultsKey);
}

QStringList MemoToolbarConfig::enabledExtraItems()
{
    return memoToolbarStoredList(kEnabledExtrasKey);
}

// The two lists have opposite senses: a default item shows unless it is listed, any other id shows
// only if it is listed.
bool MemoToolbarConfig::isVisible(const QString &id)
{
    for (const MemoToolbarItem &item : defaultItems())
        if (item.id == id) return !hiddenDefaultItems().contains(id);
    return enabledExtraItems().contains(id);
}

QStringList MemoToolbarConfig::orderedIds()
{
    return MemoToolbarOrder::normalize(memoToolbarStoredList(kOrderKey));
}

// Both visibility lists are read once before the loop rather than once per id through isVisible.
// orderedIds yields known ids only, so each lookup in byId finds its item.
QList<MemoToolbarItem> MemoToolbarConfig::visibleItems()
{
    QHash<QString, MemoToolbarItem> byId;
    for (const MemoToolbarItem &item : catalogue()) byId.insert(item.id, item);
    const QStringList hidden = hiddenDefaultItems();
    const QStringList extras = enabledExtraItems();
    QList<MemoToolbarItem> items;
    for (const QString &id : orderedIds()) {
        const MemoToolbarItem item = byId.value(id);
        const bool shown = item.visibleByDefault ? !hidden.contains(id) : extras.contains(id);
        if (shown) items << item;
    }
    return items;
}

QList<MemoToolbarItem> MemoToolbarConfig::itemsInGroup(MemoToolbarGroup group)
{
    QList<MemoToolbarItem> items;
    for (const MemoToolbarItem &item : catalogue())
        if (item.group == group) items << item;
    return items;
}

// Compares the normalized order, so a saved list that equals the default sequence doesn't count as
// custom.
bool MemoToolbarConfig::hasCustomOrder()
{
    return orderedIds() != defaultOrder();
}

bool MemoToolbarConfig::isDefault()
{
    return !hasCustomOrder() && hiddenDefaultItems().isEmpty() && enabledExtraItems().isEmpty();
}

// An empty function brings back writing to the settings store.
void MemoToolbarConfig::setWriter(Writer writer)
{
    memoToolbarState().writer = std::move(writer);
}

// Key and value are taken by value so that they live in the coroutine frame while the write is
// suspended.
QCoro::Task<> MemoToolbarConfig::write(QString key, QStringList value)
{
    // Works on a copy: setWriter or a singleton reset during the await can then not destroy the
    // callable in use.
    const Writer writer = memoToolbarState().writer;
    if (writer) {
        QCoro::Task<> writing = writer(key, value);
        co_await writing;
        co_return;
    }
    QCoro::Task<> writing = HiveUtil().setStringList(key, value);
    co_await writing;
}

void MemoToolbarConfig::raiseRevision()
{
    MemoToolbarProcessState &state = memoToolbarState();
    // Raised before notifying, so a listener that reads revision() sees the new number.
    ++state.revision;
    state.changes.notify();
}

qint64 MemoToolbarConfig::revision()
{
    return memoToolbarState().revision;
}

EditorChangeNotifier::Subscription MemoToolbarConfig::listen(std::function<void()> listener)
{
    return memoToolbarState().changes.listen(std::move(listener));
}

// Chooses the list by the kind of item and rewrites it whole. Hiding "bold" adds it to the hidden
// defaults; showing "quote" adds it to the enabled extras. The contains checks avoid adding an id
// twice, and a call that changes nothing still writes and notifies.
QCoro::Task<> MemoToolbarConfig::setVisible(QString id, bool visible)
{
    bool isDefaultItem = false;
    for (const MemoToolbarItem &item : defaultItems())
        if (item.id == id) isDefaultItem = true;
    if (isDefaultItem) {
        QStringList hidden = hiddenDefaultItems();
        if (visible) hidden.removeOne(id);
        else if (!hidden.contains(id)) hidden << id;
        QCoro::Task<> writing = write(QString::fromLatin1(kHiddenDefaultsKey), hidden);
        co_await writing;
    } else {
        QStringList extras = enabledExtraItems();
        if (visible && !extras.contains(id)) extras << id;
        else if (!visible) extras.removeOne(id);
        QCoro::Task<> writing = write(QString::fromLatin1(kEnabledExtrasKey), extras);
        co_await writing;
    }
    // An exception from the write leaves the coroutine before this line, so listeners hear only of
    // stored changes.
    raiseRevision();
}

QCoro::Task<> MemoToolbarConfig::reset()
{
    // The three writes run one after another and the first failure ends them. If the second fails,
    // the hidden list is already cleared and the order is untouched. The exception is held so that
    // listeners are notified before it reaches the caller.
    std::exception_ptr error;
    try {
        QCoro::Task<> hidden = write(QString::fromLatin1(kHiddenDefaultsKey), {});
        co_await hidden;
        QCoro::Task<> extras = write(QString::fromLatin1(kEnabledExtrasKey), {});
        co_await extras;
        QCoro::Task<> order = write(QString::fromLatin1(kOrderKey), {});
        co_await order;
    } catch (...) {
        error = std::current_exception();
    }
    raiseRevision();
    if (error) std::rethrow_exception(error);
}

// Stores the complete normalized list, not just the ids passed in: {"image"} is saved as all 22
// ids with image first.
QCoro::Task<> MemoToolbarConfig::setOrder(QStringList ids)
{
    QCoro::Task<> writing = write(QString::fromLatin1(kOrderKey), MemoToolbarOrder::normalize(ids));
    co_await writing;
    raiseRevision();
}

// Stores an empty list, which orderedIds expands to the default order on reading. setOrder with an
// empty list would read the same but store the default sequence in full.
QCoro::Task<> MemoToolbarConfig::resetOrder()
{
    QCoro::Task<> writing = write(QString::fromLatin1(kOrderKey), {});
    co_await writing;
    raiseRevision();
}
