#pragma once

// The card in which the author names the pet: once when hatching it (with the care
// rules above the field) and whenever it is renamed. A valid name closes the sheet's
// dialog with the trimmed name; an invalid one shows its rule under the field until the
// next submit. After a valid submit further submits are ignored.

#include "entity/pet/pet_home_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class CenteredSingleLineTextField;
class PetGameButton;
class PetRoundAction;
class QLabel;

class PetNameSheet : public QWidget {
public:
    // `rules` given: the hatching sheet; none: renaming.
    PetNameSheet(const QString &initialName, QString tag, std::optional<PetRulesEntity> rules,
                 QWidget *parent = nullptr);

    // Asks for the name in this sheet over the courtyard: the hatching sheet (with the
    // care rules) or the renaming one; none when it was closed without a name.
    static QCoro::Task<std::optional<QString>> ask(bool hatching, QString current);

    void submit();
    bool submitting() const { return m_submitting; }
    CenteredSingleLineTextField *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    PetGameButton *submitButton() const { return m_button; }
    PetRoundAction *closeAction() const { return m_close; }

private:
    QString m_tag;
    bool m_submitting = false;
    CenteredSingleLineTextField *m_field = nullptr;
    QLabel *m_error = nullptr;
    PetGameButton *m_button = nullptr;
    PetRoundAction *m_close = nullptr;
};
