#include "widget/desktop_editable_text_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>

namespace {
const char *const kInstalled = "sorvEditableMenu";

bool clipboardHasText()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}
} // namespace

QList<ContextMenuButtonItem> DesktopEditableTextContextMenu::standardItems(QLineEdit *field)
{
    QList<ContextMenuButtonItem> items;
    QPointer<QLineEdit> f(field);
    const bool obscured = field->echoMode() != QLineEdit::Normal;
    const bool hasSelection = field->hasSelectedText();
    const bool readOnly = field->isReadOnly();
    if (!readOnly && !obscured && hasSelection)
        items.append({ContextMenuButtonType::Cut, {}, [f] { if (f) f->cut(); }});
    if (!obscured && hasSelection) items.append({ContextMenuButtonType::Copy, {}, [f] { if (f) f->copy(); }});
    if (!readOnly && clipboardHasText()) items.append({ContextMenuButtonType::Paste, {}, [f] { if (f) f->paste(); }});
    const bool allSelected = hasSelection && field->selectedText().size() == field->text().size();
    if (!field->text().isEmpty() && !allSelected)
        items.append({ContextMenuButtonType::SelectAll, {}, [f] { if (f) f->selectAll(); }});
    return items;
}

QSet<int> DesktopEditableTextContextMenu::dividersFor(const QList<ContextMenuButtonItem> &items, QSet<int> given)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].type != ContextMenuButtonType::SelectAll) continue;
        if (i > 0) given.insert(i);
        break;
    }
    return given;
}

DesktopTextContextMenu *DesktopEditableTextContextMenu::buildWith(QLineEdit *field, QPoint windowPosition,
                                                                  Options options)
{
    QList<ContextMenuButtonItem> items = options.buttonItems ? *options.buttonItems : standardItems(field);
    auto menuPtr = std::make_shared<QPointer<DesktopTextContextMenu>>();
    // Every row hides the menu after its action, as the input's toolbar does.
    for (auto &item : items) {
        auto action = item.onPressed;
        item.onPressed = [action, menuPtr] {
            QPointer<DesktopTextContextMenu> menu = *menuPtr;
            if (action) action();
            if (menu) menu->requestClose();
        };
    }
    DesktopTextContextMenu::Params params{
        .anchor = windowPosition,
        .buttonItems = items,
        .dividerBeforeIndexes = dividersFor(items, options.dividerBeforeIndexes),
        .accentIndexes = options.accentIndexes,
        .style = options.style.value_or(DesktopTextContextMenuStyle::standard()),
        .onClose = [menuPtr] {
            if (*menuPtr) (*menuPtr)->dismiss();
        },
    };
    auto *menu = DesktopTextContextMenu::open(field->window(), std::move(params));
    *menuPtr = menu;
    QObject::connect(field, &QObject::destroyed, menu, [menuPtr] {
        if (*menuPtr) (*menuPtr)->dismiss();
    });
    return menu;
}

DesktopTextContextMenu *DesktopEditableTextContextMenu::build(QLineEdit *field, QPoint windowPosition)
{
    return buildWith(field, windowPosition, {});
}

void DesktopEditableTextContextMenu::install(QLineEdit *field)
{
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    if (field->property(kInstalled).toBool()) return;
    field->setProperty(kInstalled, true);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [field](const QPoint &pos) {
        if (!field->property(kInstalled).toBool() || !field->isEnabled()) return;
        build(field, field->mapTo(field->window(), pos));
    });
}

void DesktopEditableTextContextMenu::uninstall(QLineEdit *field)
{
    field->setProperty(kInstalled, false);
    field->setContextMenuPolicy(Qt::NoContextMenu);
}
