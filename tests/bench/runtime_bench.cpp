// Posting throughput (several senders, one receiving loop) and the latency
// from post() to the handler on an idle worker loop.

#include "platform/runtime/AutoResetEvent.h"
#include "platform/runtime/WorkerThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tsr::AutoResetEvent;
using tsr::Message;
using tsr::MessageLoop;
using tsr::MessageTarget;
using tsr::TargetHandle;
using tsr::WorkerThread;

// Both benchmarks build a Receiver, whose worker thread runs a message loop, and post this one id
// to its target from other threads. The handlers do not test the id: the throughput run counts
// whatever arrives, and the latency run reads the send time from lParam.
constexpr tsr::MessageId WM_BENCH = tsr::WM_USER + 1;

// A worker loop with one target that runs `onMessage`; the target's handle is
// handed back once it exists.
class Receiver {
public:
    template <class F> explicit Receiver(F onMessage) {
        AutoResetEvent ready;
        // onMessage is copied into the thread's function because the constructor's parameter is
        // gone while the loop still runs. The target lives on the worker's stack for as long as
        // loop.run() does.
        worker_.start([&, onMessage](MessageLoop& loop) {
            MessageTarget target(loop, onMessage);
            handle_ = target.handle();
            ready.set();
            loop.run();
        });
        ready.wait(10s);
    }
    TargetHandle handle() const { return handle_; }

private:
    TargetHandle handle_;
    WorkerThread worker_;
};

void BM_PostThroughput(benchmark::State& state) {
    const int senders = static_cast<int>(state.range(0));
    constexpr int kPerSender = 20000;
    std::atomic<std::int64_t> received{0};
    Receiver receiver([&](const Message&) { received.fetch_add(1, std::memory_order_relaxed); });
    std::int64_t expected = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int s = 0; s < senders; ++s) {
            threads.emplace_back([to = receiver.handle()] {
                for (int i = 0; i < kPerSender; ++i)
                    to.post(WM_BENCH, static_cast<tsr::WParam>(i));
            });
        }
        for (auto& t : threads)
            t.join();
        expected += std::int64_t{senders} * kPerSender;
        // The count is not reset between iterations, so the target is cumulative: with 4 senders
        // it is 80000 after the first iteration and 160000 after the second. Waiting here makes an
        // iteration include handling its messages, not just posting them.
        while (received.load(std::memory_order_relaxed) < expected)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(expected);
}
BENCHMARK(BM_PostThroughput)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_PostToDispatchLatency(benchmark::State& state) {
    AutoResetEvent handled;
    std::atomic<std::int64_t> totalNanos{0};
    Receiver receiver([&](const Message& m) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // lParam holds the sender's steady_clock reading in nanoseconds, so the difference is one
        // message's delay. It is added before the event is set, so a sender woken by it finds the
        // sample counted.
        totalNanos.fetch_add(std::chrono::nanoseconds(now).count() - m.lParam,
                             std::memory_order_relaxed);
        handled.set();
    });
    for (auto _ : state) {
        const auto sent = std::chrono::steady_clock::now().time_since_epoch();
        receiver.handle().post(WM_BENCH, 0, std::chrono::nanoseconds(sent).count());
        handled.wait(10s);
    }
    state.counters["post_to_handler_ns"] = benchmark::Counter(
        static_cast<double>(totalNanos.load()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PostToDispatchLatency)->UseRealTime();

} // namespace
