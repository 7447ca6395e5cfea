#pragma once

// Tells typed text from pasted text in one editor pane. While a paste (or another
// external writing operation) runs, the pane's input path counts the inserted text
// without pet credit. Pastes of the body field go through `paste`, from the keyboard
// (EditorWritingPasteAction) and from the text context menu alike.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

enum class EditorPasteCause { keyboard, toolbar, drop };

class EditorWritingOrigin {
public:
    static constexpr auto kPasteErrorContext = "while pasting editor text";

    EditorWritingOrigin() : m_depth(std::make_shared<int>(0)) {}

    // The number of external writing operations under way.
    int externalDepth() const { return *m_depth; }

    // Runs `operation` with the depth raised; lowers it again however the operation
    // ends, and passes its error on.
    QCoro::Task<> external(std::function<QCoro::Task<>()> operation) const;
    // `external` of the field's own paste; an error is reported to the uncaught-error
    // path with the context "while pasting editor text" and not passed on.
    QCoro::Task<> paste(std::function<QCoro::Task<>()> fieldPaste, EditorPasteCause cause) const;

private:
    std::shared_ptr<int> m_depth; // shared with running operations, which may outlive the pane
};

// What the paste action needs of the body field.
class EditorPasteTarget {
public:
    virtual ~EditorPasteTarget() = default;
    virtual bool allowsInteractiveSelection() const = 0;
    // Inserts the clipboard's text at the selection.
    virtual QCoro::Task<> pasteClipboard(EditorPasteCause cause) = 0;
};

// The body field's paste shortcut: pastes through the pane's origin when the field is
// found, does nothing for a field that allows no interactive selection, and falls back
// to the overridden default action otherwise.
class EditorWritingPasteAction {
public:
    struct DefaultAction {
        std::function<void()> invoke;
        std::function<bool()> isEnabled;
    };

    EditorWritingPasteAction(EditorWritingOrigin origin, std::function<EditorPasteTarget *()> editableStateLookup,
                             std::optional<DefaultAction> overridden = std::nullopt)
        : m_origin(std::move(origin)), m_lookup(std::move(editableStateLookup)), m_overridden(std::move(overridden))
    {
    }

    void invoke();
    bool isActionEnabled() const;
    bool consumesKey() const;

private:
    EditorWritingOrigin m_origin;
    std::function<EditorPasteTarget *()> m_lookup;
    std::optional<DefaultAction> m_overridden;
};
