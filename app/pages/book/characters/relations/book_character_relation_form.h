#pragma once

// The form of a new or an edited relation in the relation dialog: the two characters
// (each box opens the dialog's character selector for its side), the title each uses
// for the other and a description. It holds no record of its own: the dialog owns the
// chosen sides, the texts and the saving flag, and runs every action through the
// callbacks. While a save runs every control is inactive.

#include "entity/character/book_character_entity.h"

#include <QWidget>

#include <functional>

class CharacterTextField;
class QHBoxLayout;
class QLabel;

class BookCharacterRelationForm : public QWidget {
public:
    struct Params {
        QList<BookCharacterEntity> characters;
        QString characterAId;
        QString characterBId;
        QString aToBLabel;
        QString bToALabel;
        QString description;
        // The fields take the three texts only when this changes (the program set them).
        int textGeneration = 0;
        bool isEditing = false;
        bool saving = false;
        std::function<void()> onCancel{};
        std::function<void()> onSave{};
        std::function<void()> onDelete{}; // only when editing
        std::function<void(bool sideA)> onPickCharacter{};
        std::function<void(const QString &)> onAToBChanged{};
        std::function<void(const QString &)> onBToAChanged{};
        std::function<void(const QString &)> onDescriptionChanged{};
    };

    explicit BookCharacterRelationForm(QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // A side's name: the trimmed name of the first character with that id, or "".
    QString sideName(const QString &characterId) const;
    QString headerText() const;
    QString directionText(bool aToB) const; // plain text of a direction label
    QWidget *sideBox(bool sideA) const { return sideA ? m_boxA : m_boxB; }
    QString sideBoxText(bool sideA) const;
    CharacterTextField *aToBField() const { return m_aToB; }
    CharacterTextField *bToAField() const { return m_bToA; }
    CharacterTextField *descriptionField() const { return m_description; }
    QWidget *cancelLink() const { return m_cancelLink; }
    QWidget *deleteLink() const { return m_deleteLink; }
    QWidget *cancelButton() const { return m_cancelButton; }
    QWidget *saveButton() const { return m_saveButton; }

private:
    void refresh();

    Params m_params;
    int m_shownTextGeneration = -1;
    QLabel *m_header = nullptr;
    QWidget *m_cancelLink = nullptr;
    QWidget *m_boxA = nullptr;
    QWidget *m_boxB = nullptr;
    QLabel *m_directionAToB = nullptr;
    QLabel *m_directionBToA = nullptr;
    CharacterTextField *m_aToB = nullptr;
    CharacterTextField *m_bToA = nullptr;
    CharacterTextField *m_description = nullptr;
    QHBoxLayout *m_actions = nullptr;
    QWidget *m_deleteLink = nullptr;
    QWidget *m_cancelButton = nullptr;
    QWidget *m_saveButton = nullptr;
};
