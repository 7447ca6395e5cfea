// The chat of a writing room, beside its target:
//   BM_AddRoomMessageToALongChat   addRoomMessage into a chat of 10,000 messages
//                                  < 20 µs each (the duplicate check is a set lookup,
//                                  not a scan); a duplicate is checked as fast
//   BM_OpenALongChat               the room dialog's chat list over 10,000 messages,
//                                  shown and laid out, < 50 ms
//   BM_ScrollALongChat             one 20 px scroll step with its repaint, < 4 ms of UI
//                                  work; "corrections" per step stays at most 1
// The bus deliveries the additions queue are drained outside the timed part.

#include "core/clock.h"
#include "pages/spelling/chat/room_chat_scroll.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/chat/spelling_chat_message_list.h"

#include <QListView>
#include <QScrollBar>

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

void BM_OpenALongChat(benchmark::State &state)
{
    QList<RoomMessageEntity> history;
    for (int i = 0; i < 10'000; ++i) history << chatLine(i);
    for (auto _ : state) {
        auto *list = new SpellingChatMessageList(history, 8);
        list->resize(400, 420);
        list->show();
        list->view()->doItemsLayout();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list->view()->verticalScrollBar()->maximum());
        state.PauseTiming();
        delete list;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenALongChat)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ScrollALongChat(benchmark::State &state)
{
    QList<RoomMessageEntity> history;
    for (int i = 0; i < 10'000; ++i) history << chatLine(i);
    SpellingChatMessageList list(history, 8);
    list.resize(400, 420);
    list.show();
    list.view()->doItemsLayout();
    QCoreApplication::processEvents();
    QScrollBar *bar = list.view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const int before = list.scrollController().correctionCount();
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + (steps % 2 == 0 ? 20 : -20));
        list.view()->viewport()->repaint();
        QCoreApplication::processEvents();
        ++steps;
    }
    state.counters["corrections"] = double(list.scrollController().correctionCount() - before) / std::max(1, steps);
}
BENCHMARK(BM_ScrollALongChat)->Iterations(500)->Unit(benchmark::kMillisecond);

} // namespace
