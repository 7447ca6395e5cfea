// What a key costs the read-aloud session in a long chapter, beside its target:
//   the session's share of a key in a chapter of 1,000,000 UTF-16 units        < 2 ms
//   (the text is split again on the next frame, once for a burst of keys)
//   the session's share of a key at the longest text split during the key       < 2 ms
// The editor's own work for the key is not counted.

#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/speech/speech_session.h"

#include <benchmark/benchmark.h>

class SpeechSessionTestAccess {
public:
    static std::shared_ptr<SpeechSession> make(RichTextEditingController *controller)
    {
        auto session = std::make_shared<SpeechSession>(SpeechSession::Private{}, controller, [] { return true; });
        session->systemSpeech = std::make_shared<Quiet>();
        return session;
    }
    static void typed(SpeechSession &session) { session.textChanged(); }
    static void splitNow(SpeechSession &session) { session.splitPendingText(); }

private:
    class Quiet final : public ReadAloudSystemSpeech {
    public:
        QCoro::Task<QList<SystemSpeechVoice>> voices() override { co_return QList<SystemSpeechVoice>(); }
        QCoro::Task<> select(SystemSpeechVoice, double) override { co_return; }
        QCoro::Task<> speak(QString, std::function<bool()>) override { co_return; }
        QCoro::Task<> stop() override { co_return; }
        void reject(SystemSpeechVoice) override {}
    };
};

namespace {

QString speechSessionBenchChapter(qsizetype units)
{
    const QString paragraph = QStringLiteral(
        "\u3000\u3000他看了看表，已经是晚上十一点三十分了，街上的行人越来越少，只有几家店还亮着灯。"
        "“你确定要去吗？”她问道，声音里带着一丝不安。\n");
    QString out;
    while (out.size() < units) out += paragraph;
    out.truncate(units);
    return out;
}

void BM_SpeechSessionKey(benchmark::State &state)
{
    const QString chapter = speechSessionBenchChapter(state.range(0));
    RichTextEditingController controller(chapter);
    auto session = SpeechSessionTestAccess::make(&controller);
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        SpeechSessionTestAccess::splitNow(*session); // the frame after the previous key
        longer = !longer;
        controller.setText(longer ? chapter + QStringLiteral("字") : chapter);
        state.ResumeTiming();
        SpeechSessionTestAccess::typed(*session);
    }
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_SpeechSessionKey)
    ->ArgName("units")
    ->Arg(1'000'000)
    ->Arg(SpeechSession::kInlineSplitUnits)
    ->Unit(benchmark::kMillisecond);

} // namespace
