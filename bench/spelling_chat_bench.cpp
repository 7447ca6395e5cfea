// The chat of a writing room, beside its target:
//   BM_AddRoomMessageToALongChat   addRoomMessage into a chat of 10,000 messages
//                                  < 20 µs each (the duplicate check is a set lookup,
//                                  not a scan); a duplicate is checked as fast
// The bus deliveries the additions queue are drained outside the timed part.

#include "pages/spelling/logics/spelling_logic.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

RoomMessageEntity chatLine(int i)
{
    RoomMessageEntity message;
    message.content = QStringLiteral("第%1条：今天的字数终于过万了，大家加油！").arg(i);
    message.type = QStringLiteral("1");
    message.time = QStringLiteral("2026-01-05 09:%1:%2").arg((i / 60) % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    UserEntity sender;
    sender.userId = 8 + i % 30;
    sender.nick = QStringLiteral("写手%1").arg(i % 30);
    message.fromUser = sender;
    return message;
}

constexpr int kAdditions = 20'000;

void BM_AddRoomMessageToALongChat(benchmark::State &state)
{
    const bool duplicate = state.range(0) == 1;
    auto logic = std::make_shared<SpellingLogic>();
    QList<RoomMessageEntity> history;
    for (int i = 0; i < 10'000; ++i) history << chatLine(i);
    logic->replaceRoomMessages(history);
    // The lines to add, made before the clock runs.
    std::vector<RoomMessageEntity> lines;
    lines.reserve(kAdditions);
    for (int i = 0; i < kAdditions; ++i) lines.push_back(duplicate ? history[i % 10'000] : chatLine(10'000 + i));
    size_t next = 0;
    int sinceDrain = 0;
    for (auto _ : state) {
        logic->addRoomMessage(lines[next++ % lines.size()]);
        if (++sinceDrain == 1000) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
    state.counters["messages"] = double(logic->roomMessageList().size());
}
BENCHMARK(BM_AddRoomMessageToALongChat)->Arg(0)->Arg(1)->ArgNames({"duplicate"})->Iterations(kAdditions)->Unit(benchmark::kMicrosecond);

} // namespace
