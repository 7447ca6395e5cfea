#pragma once

// One pending story of the courtyard and the author's answer to it: sends the chosen
// answer as the pet action "story_choose" and keeps the memory the service made of it.
// Lives as long as its story dialog. An answer is sent at most once at a time; once a
// memory came the story is done. A result that arrives after the account session ended
// (or after disposal) is dropped. UI thread only.

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"
#include "pages/pet/kit/pet_change_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PetCoordinatorApi;

class PetStoryLogic : public PetChangeSource, public std::enable_shared_from_this<PetStoryLogic> {
public:
    static constexpr const char *kMissingMemory = "请刷新日记，查看这次回应。";

    struct Services {
        PetCoordinatorApi *coordinator = nullptr; // none: the process's coordinator
        std::function<qint64()> session;          // none: the account's session generation
    };

    static std::shared_ptr<PetStoryLogic> create(std::function<bool()> canAct, PetStoryEntity story);
    static std::shared_ptr<PetStoryLogic> create(std::function<bool()> canAct, PetStoryEntity story,
                                                 Services services);
    PetStoryLogic(const PetStoryLogic &) = delete;
    PetStoryLogic &operator=(const PetStoryLogic &) = delete;

    bool valid() const;
    bool canChoose() const;
    const PetStoryEntity &story() const { return m_story; }
    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    const std::optional<PetMemoryEntity> &memory() const { return m_memory; }
    bool disposed() const { return m_disposed; }
    bool canAct() const { return m_canAct && m_canAct(); }

    // Sends the answer `choiceCode` (one of the story's); nothing unless canChoose. Never
    // throws: a refusal lands in `error`.
    QCoro::Task<> choose(QString choiceCode);
    void dispose();

private:
    PetStoryLogic(std::function<bool()> canAct, PetStoryEntity story, Services services);

    std::function<bool()> m_canAct;
    PetStoryEntity m_story;
    Services m_services;
    PetCoordinatorApi *m_coordinator;
    qint64 m_generation = 0;
    bool m_disposed = false;
    bool m_busy = false;
    QString m_error;
    std::optional<PetMemoryEntity> m_memory;
};
