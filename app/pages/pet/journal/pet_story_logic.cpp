/*
 * Carries one story from question to answer and holds the outcome for its listeners. choose()
 * moves it from idle to busy, then either to a memory, which closes it for further answers, or to
 * an error, after which another try is possible. The session generation read at construction is
 * compared again before sending and after the reply, so a reply for an ended session changes
 * nothing.
 */
#include "pages/pet/journal/pet_story_logic.h"

#include "data/account/account.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/coordinator/pet_action_queue.h"
#include "utils/state_error.h"

#include <algorithm>

std::shared_ptr<PetStoryLogic> PetStoryLogic::create(std::function<bool()> canAct, PetStoryEntity story)
{
    return create(std::move(canAct), std::move(story), Services());
}

std::shared_ptr<PetStoryLogic> PetStoryLogic::create(std::function<bool()> canAct, PetStoryEntity story,
                                                     Services services)
{
    // The private constructor rules out make_shared; shared ownership is required because choose()
    // calls shared_from_this().
    return std::shared_ptr<PetStoryLogic>(new PetStoryLogic(std::move(canAct), std::move(story), std::move(services)));
}

PetStoryLogic::PetStoryLogic(std::function<bool()> canAct, PetStoryEntity story, Services services)
    : m_canAct(std::move(canAct)), m_story(std::move(story)), m_services(std::move(services)),
      m_coordinator(m_services.coordinator ? m_services.coordinator : &PetCoordinatorApi::real())
{
    // The default has to be in place before the generation is read on the next line.
    if (!m_services.session) m_services.session = [] { return Account::instance().sessionGeneration(); };
    m_generation = m_services.session();
}

bool PetStoryLogic::valid() const
{
    return !m_disposed && m_coordinator->ready() && m_services.session() == m_generation;
}

bool PetStoryLogic::canChoose() const
{
    return valid() && !m_busy && !m_memory && canAct();
}

QCoro::Task<> PetStoryLogic::choose(QString choiceCode)
{
    if (!canChoose()) co_return;
    const bool known = std::any_of(m_story.choices.begin(), m_story.choices.end(),
                                   [&](const PetStoryChoiceEntity &c) { return c.code == choiceCode; });
    if (!known) co_return;
    // Keeps the object alive across the await, even if the dialog lets go of it meanwhile.
    const std::shared_ptr<PetStoryLogic> self = shared_from_this();
    m_busy = true;
    m_error.clear();
    // Listeners see busy set and the old error gone before the request is made.
    m_changes.notify();
    core::Json args = core::Json::object();
    args["storyCode"] = m_story.code.toStdString();
    args["choiceCode"] = choiceCode.toStdString();
    try {
        QCoro::Task<std::optional<PetActionFeedbackEntity>> acting =
            m_coordinator->act(QStringLiteral("story_choose"), std::move(args));
        const std::optional<PetActionFeedbackEntity> feedback = co_await std::move(acting);
        if (!valid()) co_return;
        const QString expected = QStringLiteral("story:") + m_story.code;
        // For story code "rain" only a memory keyed "story:rain" counts; another key, or no
        // memory, ends in the error text.
        if (feedback && feedback->storyMemory && feedback->storyMemory->key == expected)
            m_memory = feedback->storyMemory;
        else
            m_error = QString::fromUtf8(kMissingMemory);
    } catch (const StateError &error) {
        if (!valid()) co_return;
        m_error = error.message();
    } catch (...) {
        if (!valid()) co_return;
        m_error = QString::fromUtf8(PetActionQueue::kRefusedDefault);
    }
    m_busy = false;
    m_changes.notify();
}

// Does not stop a running choose(): that one resumes, finds valid() false and leaves without
// notifying.
void PetStoryLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_changes = PetChangeNotifier();
}
