/*
 * Keeps synthesised clips by sentence index for one bound key and lets simultaneous readers of an
 * index share a single synthesis. read() answers from the stored clips, joins a render under way
 * or starts one; render() checks the audio, feeds the policy, stores the clip within the limits
 * and wakes the readers. Renders hold the shared State, so they may outlive the cache object. Each
 * clear() raises the generation, by which an older render knows to leave the new contents alone.
 */
#include "data/speech/speech_synthesis_cache.h"

#include "core/clock.h"
#include "vrek_onnxruntime/speech_audio.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QHash>

#include <map>

bool SpeechSynthesisKey::operator==(const SpeechSynthesisKey &other) const
{
    if (voiceId != other.voiceId || speed != other.speed) return false;
    // When both keys have a revision it decides alone: revisions 4 and 5 differ even if the texts
    // are equal. Otherwise the texts are compared.
    if (textRevision && other.textRevision) return *textRevision == *other.textRevision;
    // Chapters are long: most differing texts already differ in length.
    return text.size() == other.text.size() && text == other.text;
}

struct SpeechSynthesisCache::State {
    // Sorted by index, which retainFrom() uses to drop from the front and render() to evict from
    // the back.
    std::map<int, QByteArray> clips;
    QHash<int, core::Completer<QByteArray>> pending;
    std::optional<SpeechSynthesisKey> key;
    quint64 generation = 0;
    int retainIndex = 0;
    // The sum of the sizes in clips; every insertion or removal has to adjust it.
    qint64 bytes = 0;
    std::shared_ptr<SpeechBufferPolicy> policy = std::make_shared<SpeechBufferPolicy>();
};

SpeechSynthesisCache::SpeechSynthesisCache() : m_state(std::make_shared<State>()) {}

QString SpeechSynthesisCache::formatErrorMessage()
{
    return QStringLiteral("离线音频格式异常，请重新尝试");
}

void SpeechSynthesisCache::bind(SpeechSynthesisKey key)
{
    // Binding an equal key keeps the clips and the renders under way.
    if (m_state->key && *m_state->key == key) return;
    clear();
    m_state->key = std::move(key);
}

void SpeechSynthesisCache::clear()
{
    auto &s = *m_state;
    ++s.generation;
    s.key.reset();
    s.retainIndex = 0;
    s.bytes = 0;
    s.clips.clear();
    // Readers already waiting are not abandoned: each render holds its own copy of the completer
    // and still finishes it.
    s.pending.clear();
    s.policy = std::make_shared<SpeechBufferPolicy>();
}

void SpeechSynthesisCache::retainFrom(int index)
{
    auto &s = *m_state;
    s.retainIndex = index;
    // With clips 3, 4, 5 and 7, an index of 5 drops 3 and 4.
    for (auto it = s.clips.begin(); it != s.clips.end() && it->first < index;) {
        s.bytes -= it->second.size();
        it = s.clips.erase(it);
    }
}

QCoro::Task<QByteArray> SpeechSynthesisCache::read(int index, Synthesize synthesize)
{
    auto state = m_state;
    if (auto found = state->clips.find(index); found != state->clips.end()) {
        QByteArray bytes = found->second;
        co_return bytes;
    }
    core::Completer<QByteArray> result;
    if (auto running = state->pending.constFind(index); running != state->pending.constEnd()) {
        result = running.value();
    } else {
        // Entered before the render starts, so that a render finishing at once finds its entry to
        // remove. A reader who joins later has its own synthesize function ignored.
        state->pending.insert(index, result);
        core::spawnDetached(render(state, index, std::move(synthesize), state->generation, result),
                            QStringLiteral("SpeechSynthesisCache.render"));
    }
    QByteArray bytes = co_await result;
    co_return bytes;
}

QCoro::Task<> SpeechSynthesisCache::render(std::shared_ptr<State> state, int index, Synthesize synthesize,
                                           quint64 generation, core::Completer<QByteArray> result)
{
    const qint64 startedMs = core::Clock::instance().monotonicMs();
    auto current = [state, generation] { return state->generation == generation; };
    auto forget = [&] {
        // Only this render's entry: a clear may have let a newer one take the index.
        if (!current()) return;
        auto running = state->pending.find(index);
        if (running != state->pending.end()) state->pending.erase(running);
    };
    QByteArray bytes;
    try {
        auto synthesis = synthesize(current);
        bytes = co_await std::move(synthesis);
    } catch (...) {
        // The entry goes before the readers wake, so one that tries again starts a new render
        // instead of joining the failed one.
        forget();
        result.fail(std::current_exception());
        co_return;
    }
    // A render from before a clear() still answers its readers, but touches neither clips nor
    // policy.
    if (!current()) {
        result.complete(bytes);
        co_return;
    }
    const auto duration = vrek::SpeechAudio::duration(bytes);
    if (!duration) {
        forget();
        result.fail(std::make_exception_ptr(vrek::SpeechError::format(SpeechSynthesisCache::formatErrorMessage())));
        co_return;
    }
    state->policy->observe((core::Clock::instance().monotonicMs() - startedMs) * 1000, *duration);
    // A clip whose index was passed during synthesis, or which alone exceeds the byte limit, is
    // delivered but not stored.
    if (index >= state->retainIndex && bytes.size() <= SpeechSynthesisCache::kMaxBytes) {
        auto &slot = state->clips[index];
        state->bytes -= slot.size();
        slot = bytes;
        state->bytes += bytes.size();
        while (state->bytes > SpeechSynthesisCache::kMaxBytes
               || int(state->clips.size()) > SpeechSynthesisCache::kMaxEntries) {
            // The highest index goes first, as it is needed last; that can be the clip just
            // stored, which its readers still receive.
            auto furthest = std::prev(state->clips.end());
            state->bytes -= furthest->second.size();
            state->clips.erase(furthest);
        }
    }
    forget();
    result.complete(bytes);
}

std::shared_ptr<SpeechBufferPolicy> SpeechSynthesisCache::policy() const { return m_state->policy; }
std::optional<SpeechSynthesisKey> SpeechSynthesisCache::key() const { return m_state->key; }
quint64 SpeechSynthesisCache::generation() const { return m_state->generation; }
int SpeechSynthesisCache::retainIndex() const { return m_state->retainIndex; }
qint64 SpeechSynthesisCache::bytes() const { return m_state->bytes; }
bool SpeechSynthesisCache::contains(int index) const { return m_state->clips.count(index) > 0; }
bool SpeechSynthesisCache::isPending(int index) const { return m_state->pending.contains(index); }
int SpeechSynthesisCache::size() const { return int(m_state->clips.size()); }
