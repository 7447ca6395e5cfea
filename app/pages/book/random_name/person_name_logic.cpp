/*
 * Runs the person-name generator when a setting or typed text changes and publishes names, status
 * and a loading flag to its listeners. The select methods start generate() at once, while typed
 * text passes through inputChanged() and a timer set in onTextChanged() before it gets there.
 * m_requestSerial ties these paths together: a run notes its own value and compares it after the
 * load, so a run overtaken meanwhile ends without writing. generate() and onTextChanged() call
 * shared_from_this(), so the object must be owned by a shared_ptr.
 */
#include "pages/book/random_name/person_name_logic.h"

#include "core/async.h"
#include "utils/log_util.h"

PersonNameLogic::PersonNameLogic() = default;

PersonNameLogic::~PersonNameLogic() = default;

void PersonNameLogic::notify()
{
    // Iterates over a copy, because a listener may add another or call dispose(), which clears the
    // vector and would invalidate the loop.
    const auto listeners = m_listeners;
    for (const auto &fn : listeners)
        if (fn) fn();
}

QCoro::Task<> PersonNameLogic::generate()
{
    // Keeps the object alive across the co_await, even if its owner lets go during the load.
    auto self = shared_from_this();
    if (m_disposed) co_return;
    m_debounce.cancel();
    const qint64 serial = ++m_requestSerial;
    const int country = m_countryIndex;
    const int gender = m_genderIndex;
    // The surname length narrows the result for country 0 only; the other countries pass no
    // filter.
    const std::optional<int> filter = country == 0 ? std::optional<int>(m_surnameLength) : std::nullopt;
    const QString surname = m_surname.trimmed();
    const QString given = m_givenName.trimmed();
    m_generatedNames.clear();
    m_statusText.reset();
    m_lengthNotice.reset();
    if (!surname.isEmpty() && !given.isEmpty()) {
        m_loading = false;
        m_lengthOptions.clear();
        m_statusText = QStringLiteral("不能同时指定姓氏和名字");
        notify();
        co_return;
    }
    m_loading = true;
    notify();
    try {
        QCoro::Task<PersonNameRepository::Generator> loading = m_repository.load(country, gender);
        const PersonNameRepository::Generator generator = co_await std::move(loading);
        // A newer run or edit owns the state by now, so this one must not even reset m_loading.
        if (self->m_disposed || self->m_requestSerial != serial) co_return;
        self->m_lengthOptions = generator->availableLengths(given, surname, filter);
        // The options depend on the texts and the filter, so an earlier choice may no longer fit.
        // With 4 chosen and only 2 and 3 on offer, the choice falls back to random before
        // generating.
        if (self->m_fullLength && !self->m_lengthOptions.contains(*self->m_fullLength)) {
            self->m_fullLength.reset();
            self->m_lengthNotice = QStringLiteral("当前条件不支持原字数，已切换为随机");
        }
        self->m_generatedNames = generator->generate(self->m_fullLength, given, surname, filter);
        if (self->m_generatedNames.isEmpty())
            self->m_statusText = QStringLiteral("没有符合条件的名字，请调整设置");
        else if (self->m_generatedNames.size() < PersonNameGenerator::kMaxNames)
            self->m_statusText = QStringLiteral("当前条件下共有 %1 个名字").arg(self->m_generatedNames.size());
    } catch (...) {
        if (self->m_disposed || self->m_requestSerial != serial) co_return;
        self->m_lengthOptions.clear();
        self->m_statusText = QStringLiteral("名字加载失败，请点击生成重试");
        LogUtil::e(QStringLiteral("随机人名加载失败：") + core::describeException(std::current_exception()), QString(), false);
    }
    self->m_loading = false;
    self->notify();
}

void PersonNameLogic::onTextChanged()
{
    if (m_disposed) return;
    m_debounce.cancel();
    // Invalidates a run still loading for the previous text.
    ++m_requestSerial;
    m_generatedNames.clear();
    m_statusText.reset();
    m_loading = true;
    notify();
    // A weak pointer, so that a pending timer does not prolong the life of the object.
    std::weak_ptr<PersonNameLogic> weak = shared_from_this();
    m_debounce = core::Scheduler::instance().after(kTypingDebounceMs, [weak] {
        auto self = weak.lock();
        if (!self || self->m_disposed) return;
        // Still composing: the commit (a change of its own) starts the wait again.
        if (self->m_surnameComposing || self->m_givenComposing) return;
        core::spawnDetached(self->generate(), QStringLiteral("PersonNameLogic.typing"));
    });
}

void PersonNameLogic::inputChanged()
{
    const bool composing = m_surnameComposing || m_givenComposing;
    // One edit can be reported twice, from the text signal and from the input-method event; the
    // second report changes nothing and must not restart the wait.
    if (m_surname == m_lastSurname && m_givenName == m_lastGiven && composing == m_lastComposing) return;
    m_lastSurname = m_surname;
    m_lastGiven = m_givenName;
    m_lastComposing = composing;
    onTextChanged();
}

void PersonNameLogic::setSurnameInput(const QString &text, bool composing)
{
    m_surname = text;
    m_surnameComposing = composing;
    inputChanged();
}

void PersonNameLogic::setGivenNameInput(const QString &text, bool composing)
{
    m_givenName = text;
    m_givenComposing = composing;
    inputChanged();
}

void PersonNameLogic::selectGender(int index)
{
    m_genderIndex = index;
    core::spawnDetached(generate(), QStringLiteral("PersonNameLogic.gender"));
}

void PersonNameLogic::selectCountry(int index)
{
    m_countryIndex = index;
    core::spawnDetached(generate(), QStringLiteral("PersonNameLogic.country"));
}

void PersonNameLogic::selectSurnameLength(int n)
{
    m_surnameLength = n;
    core::spawnDetached(generate(), QStringLiteral("PersonNameLogic.surnameLength"));
}

bool PersonNameLogic::selectFullLength(std::optional<int> length)
{
    if (m_disposed) return false;
    // An empty length means random and skips this check; a number must be among the options of the
    // latest run.
    if (length && !m_lengthOptions.contains(*length)) return false;
    m_fullLength = length;
    core::spawnDetached(generate(), QStringLiteral("PersonNameLogic.fullLength"));
    return true;
}

void PersonNameLogic::dispose()
{
    m_disposed = true;
    ++m_requestSerial;
    m_debounce.cancel();
    m_listeners.clear();
}
