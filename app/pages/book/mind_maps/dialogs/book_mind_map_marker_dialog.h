#pragma once

// The node marker dialog: gives the selected node one marker or none, lists the book's
// custom markers, creates one through a second dialog stacked on top (its colour is
// assigned, not chosen) and starts the deletion of one. The page does the work through
// the callbacks:
//   - onApply: a row was clicked (none for "无标记"); runs, then the dialog closes;
//   - onCreate: the name as typed; completes with the book's new configuration, or throws
//     (an ArgumentError's message is shown under the name, anything else "创建失败，请重试");
//   - onDelete: "删除" of a custom marker; runs after the dialog has closed.
//
//   BookMindMapMarkerDialog{.config = config, .currentMarkerId = id, .onApply = …,
//                           .onCreate = …, .onDelete = …}.show();

#include "core/async.h"
#include "utils/mind_map/mind_map_node_marker_config.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CenteredSingleLineTextField;
class QVBoxLayout;
namespace mind_map_dialogs {
class DialogButton;
class DialogRow;
class ElidedText;
} // namespace mind_map_dialogs

class BookMindMapMarkerDialog {
public:
    static constexpr const char *kTag = "book-mind-map-marker";
    static constexpr const char *kCreateTag = "book-mind-map-marker-create";

    MindMapNodeMarkerConfig config;
    std::optional<QString> currentMarkerId;
    std::function<void(std::optional<MindMapNodeMarkerDefinition>)> onApply;
    std::function<QCoro::Task<MindMapNodeMarkerConfig>(QString name)> onCreate;
    std::function<void(MindMapNodeMarkerDefinition)> onDelete;

    DialogHandle show() const;

    // The card's height in a window `windowHeight` high: 72 less, within 360..620.
    static int cardHeight(int windowHeight);
};

class BookMindMapMarkerDialogContent : public DialogCard {
public:
    BookMindMapMarkerDialogContent(BookMindMapMarkerDialog request, DialogHandle handle, int cardHeight,
                                   QWidget *parent = nullptr);

    const MindMapNodeMarkerConfig &config() const { return m_config; }
    // A successful create: the new configuration is listed (nothing is applied).
    void setConfig(const MindMapNodeMarkerConfig &config);

    // The author's actions.
    void apply(const std::optional<MindMapNodeMarkerDefinition> &definition);
    void requestDelete(const MindMapNodeMarkerDefinition &definition);
    void showCreateDialog();

    // The rows as shown: "无标记", the built-in markers, the custom markers.
    QList<mind_map_dialogs::DialogRow *> rows() const;
    mind_map_dialogs::DialogRow *addButton() const { return m_add; }
    QString customCountText() const;

    QSize sizeHint() const override;

private:
    void rebuildBody();

    BookMindMapMarkerDialog m_request;
    DialogHandle m_handle;
    int m_cardHeight;
    MindMapNodeMarkerConfig m_config;
    bool m_done = false;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    mind_map_dialogs::DialogRow *m_add = nullptr;
    mind_map_dialogs::ElidedText *m_count = nullptr;
};

// The create dialog on top of the marker dialog.
class BookMindMapCreateMarkerCard : public DialogCard {
public:
    using Submit = std::function<QCoro::Task<>(QString name)>;

    BookMindMapCreateMarkerCard(MindMapNodeMarkerConfig config, Submit submit, DialogHandle handle,
                                QWidget *parent = nullptr);

    static constexpr int kMaxTyped = 20;

    void submit();
    bool isSaving() const { return m_saving; }
    std::optional<QString> error() const { return m_error; }
    CenteredSingleLineTextField *nameField() const { return m_field; }
    mind_map_dialogs::DialogButton *createButton() const { return m_create; }
    mind_map_dialogs::DialogButton *cancelButton() const { return m_cancel; }
    // The end of a submit: none when the marker was created.
    void submitFinished(std::optional<QString> error);

    QSize sizeHint() const override;

private:
    void setError(std::optional<QString> error);
    void refresh();

    MindMapNodeMarkerConfig m_config;
    Submit m_submit;
    DialogHandle m_handle;
    bool m_saving = false;
    std::optional<QString> m_error;
    CenteredSingleLineTextField *m_field = nullptr;
    mind_map_dialogs::ElidedText *m_errorText = nullptr;
    mind_map_dialogs::DialogButton *m_create = nullptr;
    mind_map_dialogs::DialogButton *m_cancel = nullptr;
};
