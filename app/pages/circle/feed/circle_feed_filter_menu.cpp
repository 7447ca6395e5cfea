#include "pages/circle/feed/circle_feed_filter_menu.h"

#include "pages/circle/circle_page_logic.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

std::function<QWidget *()> filterMenuRow(const QString &label, bool current)
{
    return [label, current]() -> QWidget * {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(label, box);
        text->setTextFormat(Qt::PlainText);
        text->setFont(ThemeUtil::uiFont(13, current ? QFont::DemiBold : QFont::Medium));
        QPalette p = text->palette();
        p.setColor(QPalette::WindowText, current ? QColor::fromRgba(0xFF0099FF) : ThemeUtil::titleColor());
        text->setPalette(p);
        layout->addWidget(text);
        layout->addStretch(1);
        if (current) {
            auto *tick = new QLabel(QStringLiteral("✓"), box);
            tick->setPalette(p);
            layout->addWidget(tick);
        }
        return box;
    };
}

} // namespace

QCoro::Task<std::optional<QString>> CircleFeedFilterMenu::show(QWidget *anchor, QString sortType, bool simpleMode)
{
    using Entry = CircleOverlayMenuEntry<QString>;
    const QPointer<QWidget> guard(anchor);
    QList<Entry> entries{Entry::header(QStringLiteral("排序方式"))};
    for (const CirclePageLogic::SortType &sort : CirclePageLogic::sortTypes())
        entries.append(Entry::item(QStringLiteral("sort:") + sort.value, filterMenuRow(sort.label, sort.value == sortType), 44));
    entries.append(Entry::divider());
    entries.append(Entry::header(QStringLiteral("显示模式")));
    entries.append(Entry::item(QStringLiteral("mode:image"), filterMenuRow(QStringLiteral("图文"), !simpleMode), 44));
    entries.append(Entry::item(QStringLiteral("mode:simple"), filterMenuRow(QStringLiteral("简约"), simpleMode), 44));
    QCoro::Task<std::optional<QString>> showing = CircleOverlayUtil::showMenu<QString>(std::move(entries), guard.data(), kWidth);
    const std::optional<QString> chosen = co_await std::move(showing);
    co_return chosen;
}
