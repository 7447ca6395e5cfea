// The room invitation friend picker with 500 friends over 25 pages, beside its targets:
//   BM_AppendAFriendPage    one page of 20 taken into the list (the picker's state, the
//                           new rows, the layout and a repaint), < 3 ms each, pages 1 to
//                           25; "worst_ms" is the slowest page of the run
//   BM_AppendAFriendPageParts  the same without parts, to tell where a page's time
//                           goes: /0 the picker's state alone, /1 with the list's rows and
//                           layout (and the repaint the event loop does) but no forced one
//   BM_FirstFriendPage      the first page of a freshly opened picker alone (its rows in
//                           view built, the list in the spinner's place)
//   BM_ScrollTheFriendList  one 20 px scroll step over the 500 rows with its repaint,
//                           < 4 ms of UI work
// The pages are the service's reply form, handed to the picker as a reply would be.

#include "entity/http/response_entity.h"
#include "pages/spelling/invitations/spelling_friend_picker_dialog.h"
#include "pages/spelling/invitations/spelling_friend_picker_logic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPages = 25;
constexpr int kPageSize = 20;

ResponseEntity friendPage(int page)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < kPageSize; ++i) {
        const int n = (page - 1) * kPageSize + i;
        const char *availability = n % 7 == 3 ? "IN_ROOM" : n % 5 == 4 ? "OFFLINE" : "AVAILABLE";
        list.push_back({{"user", {{"id", 1000 + n}, {"nick", QStringLiteral("好友%1").arg(n).toStdString()},
                                  {"vip", {{"level", n % 4}}}}},
                        {"availability", availability}});
    }
    nlohmann::ordered_json data{{"list", list},       {"currentPage", page},          {"pageSize", kPageSize},
                                {"totalPage", kPages}, {"totalCount", kPages * kPageSize}};
    return ResponseEntity(200, QStringLiteral("ok"), data);
}

struct Picker {
    std::shared_ptr<SpellingFriendPickerLogic> logic = std::make_shared<SpellingFriendPickerLogic>(QList<CircleAuthorEntity>{}, 10);
    std::unique_ptr<SpellingFriendPickerView> view;

    Picker()
    {
        view = std::make_unique<SpellingFriendPickerView>(logic, [] {});
        view->resize(SpellingFriendPickerDialog::kWidth, 480);
        view->show();
        QCoreApplication::processEvents();
    }
    void take(int page)
    {
        logic->_applyReply(friendPage(page), false);
        QCoreApplication::processEvents();
        view->list()->viewport()->repaint();
    }
};

void BM_AppendAFriendPage(benchmark::State &state)
{
    std::vector<ResponseEntity> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(friendPage(p));
    auto picker = std::make_unique<Picker>();
    int next = 1;
    double worstMs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        if (next > kPages) {
            state.PauseTiming();
            picker = std::make_unique<Picker>();
            next = 1;
            state.ResumeTiming();
        }
        timer.start();
        picker->logic->_applyReply(pages[size_t(next - 1)], false);
        QCoreApplication::processEvents();
        picker->view->list()->viewport()->repaint();
        worstMs = std::max(worstMs, double(timer.nsecsElapsed()) / 1e6);
        ++next;
    }
    state.counters["rows"] = double(picker->logic->rows().size());
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_AppendAFriendPage)->Iterations(kPages * 4)->Unit(benchmark::kMillisecond);

// The same pages with parts left out, to tell where a page's time goes: arg 0 the
// picker's state alone, arg 1 with the list's rows and layout but no repaint.
void BM_AppendAFriendPageParts(benchmark::State &state)
{
    std::vector<ResponseEntity> pages;
    for (int p = 1; p <= kPages; ++p) pages.push_back(friendPage(p));
    const bool withView = state.range(0) == 1;
    auto logic = std::make_shared<SpellingFriendPickerLogic>(QList<CircleAuthorEntity>{}, 10);
    std::unique_ptr<Picker> picker = withView ? std::make_unique<Picker>() : nullptr;
    int next = 1;
    for (auto _ : state) {
        if (next > kPages) {
            state.PauseTiming();
            if (withView) picker = std::make_unique<Picker>();
            else logic = std::make_shared<SpellingFriendPickerLogic>(QList<CircleAuthorEntity>{}, 10);
            next = 1;
            state.ResumeTiming();
        }
        if (withView) {
            picker->logic->_applyReply(pages[size_t(next - 1)], false);
            QCoreApplication::processEvents();
        } else {
            logic->_applyReply(pages[size_t(next - 1)], false);
        }
        ++next;
    }
}
BENCHMARK(BM_AppendAFriendPageParts)->Arg(0)->Arg(1)->Iterations(kPages * 4)->Unit(benchmark::kMillisecond);

// The first page of a freshly opened picker alone: the rows in view are built and the
// list takes the spinner's place (the slowest page of BM_AppendAFriendPage).
void BM_FirstFriendPage(benchmark::State &state)
{
    const ResponseEntity page = friendPage(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = std::make_unique<Picker>();
        state.ResumeTiming();
        picker->logic->_applyReply(page, false);
        QCoreApplication::processEvents();
        picker->view->list()->viewport()->repaint();
        state.PauseTiming();
        picker.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFriendPage)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_ScrollTheFriendList(benchmark::State &state)
{
    Picker picker;
    for (int p = 1; p <= kPages; ++p) picker.take(p);
    QScrollBar *bar = picker.view->list()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + (steps % 40 < 20 ? 20 : -20));
        picker.view->list()->viewport()->repaint();
        QCoreApplication::processEvents();
        ++steps;
    }
    state.counters["rows"] = double(picker.logic->rows().size());
}
BENCHMARK(BM_ScrollTheFriendList)->Iterations(500)->Unit(benchmark::kMillisecond);

} // namespace
