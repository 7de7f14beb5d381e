#pragma once
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

// Runs first() here and second() on another thread, or alone() here instead of both when no
// thread can be had (for work whose halves wait for each other); returns when both are done.
// What second() throws is thrown here, after first() is done.
template <typename First, typename Second, typename Alone>
void inParallel(First&& first, Second&& second, Alone&& alone)
{
    // Shared with the other thread, which may still hold it after this returns: it says it is
    // done with this frame and then ends on its own. Waiting for it to end (a join) costs as
    // much again as a short second() here.
    struct Done {
        std::atomic<bool> flag{false};
        std::exception_ptr failed;
    };
    const auto done = std::make_shared<Done>();
    try {
        std::thread([&second, done] {
            try {
                second();
            } catch (...) {
                done->failed = std::current_exception();
            }
            done->flag.store(true, std::memory_order_release);
            done->flag.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        alone();
        return;
    }
    // A moment's look first (most halves end together), then asleep.
    const auto waitForSecond = [&done] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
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
