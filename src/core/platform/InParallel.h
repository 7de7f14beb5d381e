#pragma once
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

// Runs first() here and second() on another thread, or alone() here instead of both when no
// thread can be had (for work whose halves wait for each other); returns when both are done.
// What second() throws is thrown here, after first() is done.
template <typename First, typename Second, typename Alone>
void inParallel(First&& first, Second&& second, Alone&& alone)
{
    // Shared with the other thread, which may still hold it after this returns: it says it is
    // done with this frame, then goes back to the pool on its own.
    struct Done {
        std::atomic<bool> flag{false};
        std::exception_ptr failed;
    };
    const auto done = std::make_shared<Done>();
    // A thread the pool keeps idle from earlier work: starting one anew costs as much as reading
    // a few thousand lines. None free (all busy with other work) is no thread to be had.
    const bool started = QThreadPool::globalInstance()->tryStart([&second, done] {
        try {
            second();
        } catch (...) {
            done->failed = std::current_exception();
        }
        done->flag.store(true, std::memory_order_release);
        done->flag.notify_one();
    });
    if (!started) {
        alone();
        return;
    }
    // A while's look first (most halves end within a fraction of a millisecond of each other),
    // then asleep: waking a thread that went to sleep takes tens of microseconds.
    const auto waitForSecond = [&done] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (!done->flag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        done->flag.wait(false, std::memory_order_acquire);
    };
    try {
        first();
    } catch (...) {
        waitForSecond();
        throw;
    }
    waitForSecond();
    if (done->failed)
        std::rethrow_exception(done->failed);
}

// The same, running first() and then second() here when no thread can be had.
template <typename First, typename Second>
void inParallel(First&& first, Second&& second)
{
    inParallel(first, second, [&] {
        first();
        second();
    });
}
