#pragma once

// Asks for the name, template, style and layout of a new mind map and hands the choice to
// `onCreate`. The dialog closes once `onCreate` has finished; when it fails the dialog
// stays with everything the author entered and says so.

#include "pages/book/mind_maps/mind_map_create_selection.h"
#include "utils/mind_map/mind_map_presets.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class CharacterDialogButton;
class CharacterTextField;
class QGridLayout;

using MindMapCreateCallback = std::function<QCoro::Task<>(MindMapCreateSelection)>;

class BookMindMapCreateDialog {
public:
    static constexpr const char *kTag = "book-mind-map-create";
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 650;
    static constexpr int kMaxHeight = 680;

    explicit BookMindMapCreateDialog(MindMapCreateCallback onCreate) : onCreate(std::move(onCreate)) {}

    MindMapCreateCallback onCreate;

    DialogHandle show() const;
};

// One preset choice: its label over its one-line description, 58 high.
class MindMapCreateOptionTile : public QAbstractButton {
public:
    static constexpr int kHeight = 58;
    MindMapCreateOptionTile(MindMapPresetOption option, QWidget *parent = nullptr);
    const MindMapPresetOption &option() const { return m_option; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    MindMapPresetOption m_option;
    bool m_hovering = false;
};

// The dialog's body and its state.
class MindMapCreateForm : public QWidget {
public:
    explicit MindMapCreateForm(MindMapCreateCallback onCreate, QWidget *parent = nullptr);

    CharacterTextField *nameField() const { return m_name; }
    CharacterDialogButton *cancelButton() const { return m_cancel; }
    CharacterDialogButton *createButton() const { return m_create; }
    const QString &templateId() const { return m_template; }
    const QString &style() const { return m_style; }
    const QString &layout() const { return m_layout; }
    bool isSaving() const { return m_saving; }
    // The tile of that preset id in one of the three grids.
    MindMapCreateOptionTile *tile(const QString &id) const;

    void selectTemplate(const QString &id);
    void selectStyle(const QString &id);
    void selectLayout(const QString &id);
    // Checks the name, then hands the choice on; nothing while a save runs.
    void save();

private:
    QGridLayout *optionGrid(const QList<MindMapPresetOption> &options, int columns,
                            const std::function<void(const QString &)> &onSelect, QList<MindMapCreateOptionTile *> &tiles);
    void refresh();
    static QCoro::Task<> runSave(QPointer<MindMapCreateForm> self, MindMapCreateCallback onCreate,
                                 MindMapCreateSelection selection);

    MindMapCreateCallback m_onCreate;
    CharacterTextField *m_name = nullptr;
    QPointer<CharacterDialogButton> m_cancel;
    QPointer<CharacterDialogButton> m_create;
    QList<MindMapCreateOptionTile *> m_templateTiles;
    QList<MindMapCreateOptionTile *> m_styleTiles;
    QList<MindMapCreateOptionTile *> m_layoutTiles;
    QString m_template = QStringLiteral("blank");
    QString m_style = QStringLiteral("minimal");
    QString m_layout = QStringLiteral("side");
    bool m_saving = false;
};
