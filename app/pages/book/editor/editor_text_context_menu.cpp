/*
 * Builds the rows of a right-click menu from one reading of the field's value, then hands them to
 * the field's window to show. What is selected, what the clipboard holds and whether the field is
 * read-only decide which rows exist. Custom rows go in before the standard ones, and accents and
 * dividers are stored as positions in that list, so the order of appending matters. The row
 * actions run later, after building has returned, and so reach the field through a guarded
 * pointer.
 */
#include "pages/book/editor/editor_text_context_menu.h"

#include "pages/book/editor/editor_text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

// The field's selection as a text range, when it is valid, not empty and inside the text.
std::optional<std::pair<int, int>> editorMenuSelection(const TextEditingValue &value)
{
    // A negative offset counts as no selection. A selection dragged backwards has its base after
    // its extent, so base 7 and extent 3 still give [3, 7).
    if (value.selectionBase < 0 || value.selectionExtent < 0) return std::nullopt;
    const int from = std::min(value.selectionBase, value.selectionExtent);
    const int to = std::max(value.selectionBase, value.selectionExtent);
    if (from == to || to > value.text.size()) return std::nullopt;
    return std::make_pair(from, to);
}

// Lays `over` on `under` by the alpha of `over` and returns an opaque colour; the alpha of `under`
// is ignored. Black at alpha 0.1 over white gives 0 * 0.1 + 1 * 0.9 = 0.9 in each channel.
QColor editorMenuBlend(const QColor &over, const QColor &under)
{
    const qreal a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)), 1.0f);
}

} // namespace

DesktopTextContextMenuStyle EditorTextContextMenu::editorMenuStyle()
{
    DesktopTextContextMenuStyle style = DesktopTextContextMenuStyle::standard();
    style.hoverColor = editorMenuBlend(style.hoverColor, style.backgroundColor);
    return style;
}

DesktopTextContextMenu::Params EditorTextContextMenu::build(EditorTextField *field, QPoint windowPosition,
                                                            const Options &options)
{
    DesktopTextContextMenu::Params params;
    params.anchor = windowPosition;
    params.style = options.style;
    RichTextEditingController *controller = field->controller();
    // Without a controller the result carries only the anchor and style, and `open` takes its
    // empty row list as nothing to show.
    if (!controller) return params;
    const TextEditingValue value = controller->value();
    const auto selection = editorMenuSelection(value);
    const QString selected = selection ? value.text.mid(selection->first, selection->second - selection->first) : QString();
    // Becomes null when the field is destroyed, which may happen while the menu is still up.
    QPointer<EditorTextField> guard(field);

    // The custom rows first close the menu, collapse the selection to its end and focus
    // the field; then they act.
    auto collapseAndFocus = [guard] {
        // Reads the value afresh when the row is chosen, so text that changed since the menu was
        // built is not overwritten with the older copy.
        if (!guard || !guard->controller()) return;
        TextEditingValue v = guard->controller()->value();
        const int end = std::max(v.selectionBase, v.selectionExtent);
        v.selectionBase = v.selectionExtent = end;
        guard->controller()->setValue(v);
        guard->setFocus(Qt::OtherFocusReason);
    };
    if (options.allowQuickCreate && options.quickCreate && selection) {
        // The normalised name only decides whether the row appears; the callback receives the text
        // as it was selected.
        if (const auto name = options.quickCreate->normalizeCandidate(selected)) {
            const QString candidate = selected;
            auto onQuickCreate = options.onQuickCreate;
            // Taken before the append, the list's size is the index the new row is about to get.
            params.accentIndexes.insert(int(params.buttonItems.size()));
            params.buttonItems.append({ContextMenuButtonType::Custom, QStringLiteral("新建角色"),
                                       [collapseAndFocus, onQuickCreate, candidate] {
                                           collapseAndFocus();
                                           if (onQuickCreate) onQuickCreate(candidate);
                                       }});
        }
    }
    // The callback is required here, so the row's action can call it without a check. The anchor
    // is worked out now, from the selection as it stands, because the action collapses that
    // selection before using it.
    if (options.allowForeshadow && options.foreshadow && options.onForeshadow && selection) {
        if (const auto anchor = options.foreshadow->anchorFromSelection(value.text, selection->first, selection->second)) {
            auto onForeshadow = options.onForeshadow;
            const EditorForeshadowAnchor chosen = *anchor;
            params.accentIndexes.insert(int(params.buttonItems.size()));
            params.buttonItems.append({ContextMenuButtonType::Custom, QStringLiteral("伏笔"),
                                       [collapseAndFocus, onForeshadow, chosen] {
                                           collapseAndFocus();
                                           onForeshadow(chosen);
                                       }});
        }
    }
    // Also the index of the first standard row, since those are appended from here on.
    const int customCount = int(params.buttonItems.size());

    const bool readOnly = field->isReadOnly();
    if (selection && !readOnly) params.buttonItems.append({ContextMenuButtonType::Cut, {}, [guard] {
                                                              if (guard) guard->cut();
                                                          }});
    if (selection) params.buttonItems.append({ContextMenuButtonType::Copy, {}, [guard] {
                                                 if (guard) guard->copy();
                                             }});
    // The clipboard only decides whether the row is offered; the field's own paste reads it again
    // when chosen.
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    if (!readOnly && clip && clip->hasText()) {
        auto onPaste = options.onPaste;
        params.buttonItems.append({ContextMenuButtonType::Paste, {}, [guard, onPaste] {
                                       // A supplied paste handler replaces the field's own paste
                                       // and runs without consulting the guard.
                                       if (onPaste) onPaste();
                                       else if (guard) guard->paste();
                                   }});
    }
    // Selecting all is offered only when it would change something: not for empty text, nor when
    // the selection already runs from 0 to the end.
    const bool allSelected = selection && selection->first == 0 && selection->second == value.text.size();
    if (!value.text.isEmpty() && !allSelected) {
        params.buttonItems.append({ContextMenuButtonType::SelectAll, {}, [guard] {
                                       if (guard) guard->selectAll();
                                   }});
    }
    // The divider needs rows on both sides: two custom rows followed by a copy row put it before
    // index 2, while custom rows alone get none.
    if (customCount > 0 && params.buttonItems.size() > customCount) params.dividerBeforeIndexes.insert(customCount);
    // Starts at 1 so that a select-all row standing first gets no divider above it.
    for (int i = 1; i < params.buttonItems.size(); ++i)
        if (params.buttonItems[i].type == ContextMenuButtonType::SelectAll) params.dividerBeforeIndexes.insert(i);
    return params;
}

DesktopTextContextMenu *EditorTextContextMenu::open(EditorTextField *field, QPoint windowPosition,
                                                    const Options &options)
{
    DesktopTextContextMenu::Params params = build(field, windowPosition, options);
    // Callers get null when there is nothing to offer, and no menu opens.
    if (params.buttonItems.isEmpty()) return nullptr;
    return DesktopTextContextMenu::open(field->window(), std::move(params));
}
