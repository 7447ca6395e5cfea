#pragma once

// Binds one mind map node to a chapter or an outline of its book, replaces the binding
// or removes it. The caller fills the request and calls show(), which returns at once;
// the confirm callback is the only output: it runs once, after a confirmation and after
// the dialog has closed, with the new binding or none to unbind. Closing by the mask, the
// close icon or "取消" never calls it. The dialog changes nothing itself.
//
//   BookMindMapBindingDialog{.tag = "mind-map-binding-" + node->id, .book = book,
//                            .nodeTopic = node->topic, .currentBinding = node->binding,
//                            .onConfirm = [](std::optional<mind_map::NodeBindingData> b) { … }}.show();

#include "entity/book/book_entity.h"
#include "mind_map_engine/models/mind_map_data.h"
#include "utils/mind_map/mind_map_binding_catalog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookMindMapBindingTargetList;
class CenteredSingleLineTextField;
namespace mind_map_dialogs {
class DialogButton;
class ElidedText;
} // namespace mind_map_dialogs

class BookMindMapBindingDialog {
public:
    QString tag;
    BookEntity book;
    QString nodeTopic;
    std::optional<mind_map::NodeBindingData> currentBinding;
    std::function<void(std::optional<mind_map::NodeBindingData>)> onConfirm;

    DialogHandle show() const;

    // The card's size in a window of `window`: 48 less, within 320..620 × 320..580.
    static QSize cardSize(QSize window);
};

// The dialog's content and its state while it is shown.
class BookMindMapBindingDialogContent : public DialogCard {
public:
    BookMindMapBindingDialogContent(BookMindMapBindingDialog request, QSize cardSize, QWidget *parent = nullptr);

    // State.
    const MindMapBindingCatalog &catalog() const { return *m_catalog; }
    MindMapBindingTargetKind kind() const { return m_kind; }
    std::optional<QString> selectedTargetId() const { return m_selectedTargetId; }
    bool unbindChosen() const { return m_unbindChosen; }
    QString searchText() const;

    // Derived values.
    const MindMapBindingTarget *currentTarget() const;
    bool currentInvalid() const;
    const MindMapBindingTarget *selectedTarget() const;
    bool canConfirm() const;
    QString confirmText() const;

    // What the parts show.
    QString nodeLine() const;
    QString currentBindingText() const;

    // The author's actions.
    void setKind(MindMapBindingTargetKind kind);
    void selectTarget(const MindMapBindingTarget &target);
    void chooseUnbind();
    void confirm();

    BookMindMapBindingTargetList *targetList() const { return m_list; }
    CenteredSingleLineTextField *searchField() const { return m_search; }

    QSize sizeHint() const override;

private:
    void refresh();
    void rebuildList();

    BookMindMapBindingDialog m_request;
    QSize m_cardSize;
    std::shared_ptr<const MindMapBindingCatalog> m_catalog;
    MindMapBindingTargetKind m_kind = MindMapBindingTargetKind::chapter;
    std::optional<QString> m_selectedTargetId;
    bool m_unbindChosen = false;
    DialogCloser m_closer;

    mind_map_dialogs::ElidedText *m_currentBar = nullptr;
    QWidget *m_currentBarBox = nullptr;
    QWidget *m_chapterTab = nullptr;
    QWidget *m_outlineTab = nullptr;
    CenteredSingleLineTextField *m_search = nullptr;
    QWidget *m_clear = nullptr;
    BookMindMapBindingTargetList *m_list = nullptr;
    QWidget *m_unbind = nullptr;
    mind_map_dialogs::DialogButton *m_confirm = nullptr;
};
