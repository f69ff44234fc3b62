// Speed of the kernel-object stand-ins: an uncontended mutex, a hand-over
// between two threads through auto-reset events, and a wait on many objects.

#include "platform/sync/Event.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Wait.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

using namespace platform::sync;

// Only this thread touches the mutex, so the wait with kInfinite acquires at once and release
// frees it: one round is an uncontended acquire and release.
void BM_UncontendedMutex(benchmark::State& state)
{
    std::shared_ptr<Mutex> mutex = Mutex::create(u"").object;
    for (auto _ : state) {
        waitForSingleObject(*mutex, kInfinite);
        mutex->release();
    }
}
BENCHMARK(BM_UncontendedMutex);

void BM_EventHandOver(benchmark::State& state)
{
    // ping and pong reset on their own once a wait takes them, so each set wakes exactly one
    // round; stop is manual-reset and stays signalled.
    std::shared_ptr<Event> ping = Event::create(u"", false, false).object;
    std::shared_ptr<Event> pong = Event::create(u"", false, false).object;
    std::shared_ptr<Event> stop = Event::create(u"", true, false).object;
    std::thread partner([&] {
        // stop comes first at index 0; the partner answers only while the wait returns index 1
        // (ping), and any other result ends its loop.
        KernelObject* objects[] = {stop.get(), ping.get()};
        while (waitForMultipleObjects(objects, false, kInfinite).code == kWaitObject0 + 1) pong->set();
    });
    for (auto _ : state) {
        ping->set();
        waitForSingleObject(*pong, kInfinite);
    }
    // Set after the last round so the partner's wait returns index 0 and the thread can be joined.
    stop->set();
    partner.join();
}
// Wall time is measured because most of each round is spent blocked on the other thread, which CPU
// time would not count.
BENCHMARK(BM_EventHandOver)->UseRealTime();

void BM_WaitForAnyOfMany(benchmark::State& state)
{
    std::vector<std::shared_ptr<Event>> events;
    std::vector<KernelObject*> objects;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Only the last event starts signalled and is manual-reset, so it stays set: with Arg 16,
        // events 0 to 14 are clear and 15 is set.
        events.push_back(Event::create(u"", true, i + 1 == state.range(0)).object);
        objects.push_back(events.back().get());
    }
    for (auto _ : state) {
        // Timeout 0 never blocks; each call finds the one signalled object at the end of the list.
        benchmark::DoNotOptimize(waitForMultipleObjects(objects, false, 0));
    }
}
BENCHMARK(BM_WaitForAnyOfMany)->Arg(2)->Arg(16)->Arg(64);

} // namespace
