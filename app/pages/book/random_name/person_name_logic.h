#pragma once

// The person tab of the random-name dialog: its settings, the two optional texts, and
// runs of the person-name generator. Typing waits 250 ms after the last change and for
// the end of an input method's composition; every run, text change and disposal raises
// the request serial, so only the newest activity applies its outcome.

#include "core/clock.h"
#include "data/random_name/person_name_repository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PersonNameLogic : public std::enable_shared_from_this<PersonNameLogic> {
public:
    static constexpr qint64 kTypingDebounceMs = 250;

    PersonNameLogic();
    ~PersonNameLogic();

    // Listeners run after every change of state.
    void addListener(std::function<void()> fn) { m_listeners.push_back(std::move(fn)); }

    QCoro::Task<> generate();
    void onTextChanged();
    // The view reports each field's text and whether an input method is composing in it.
    void setSurnameInput(const QString &text, bool composing);
    void setGivenNameInput(const QString &text, bool composing);
    void selectGender(int index);
    void selectCountry(int index);
    void selectSurnameLength(int n);
    bool selectFullLength(std::optional<int> length);
    void dispose();

    bool hasCustomSurname() const { return !m_surname.trimmed().isEmpty(); }
    int countryIndex() const { return m_countryIndex; }
    int genderIndex() const { return m_genderIndex; }
    int surnameLength() const { return m_surnameLength; }
    std::optional<int> fullLength() const { return m_fullLength; }
    const QList<int> &lengthOptions() const { return m_lengthOptions; }
    const QStringList &generatedNames() const { return m_generatedNames; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &statusText() const { return m_statusText; }
    const std::optional<QString> &lengthNotice() const { return m_lengthNotice; }
    const QString &surnameText() const { return m_surname; }
    const QString &givenNameText() const { return m_givenName; }
    qint64 requestSerial() const { return m_requestSerial; }
    bool isDisposed() const { return m_disposed; }

private:
    void notify();
    void inputChanged();

    PersonNameRepository m_repository;
    std::vector<std::function<void()>> m_listeners;
    QString m_surname;
    QString m_givenName;
    bool m_surnameComposing = false;
    bool m_givenComposing = false;
    QString m_lastSurname;
    QString m_lastGiven;
    bool m_lastComposing = false;
    int m_countryIndex = 0;
    int m_genderIndex = 0;
    int m_surnameLength = 1;
    std::optional<int> m_fullLength;
    QList<int> m_lengthOptions;
    QStringList m_generatedNames;
    bool m_loading = false;
    std::optional<QString> m_statusText;
    std::optional<QString> m_lengthNotice;
    core::TimerHandle m_debounce;
    qint64 m_requestSerial = 0;
    bool m_disposed = false;
};
