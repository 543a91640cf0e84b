#pragma once
// Runs work on a thread with a stack as small as a run's may be, for code that must never recurse
// with its input (tests and benchmarks).

#include <pthread.h>

#include <functional>
#include <memory>

// Runs `work` on a new thread with a stack of `bytes` and waits for it. False when the thread could
// not be made.
inline bool runOnSmallStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    auto job = std::make_unique<std::function<void()>>(work);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void* {
            (*static_cast<std::function<void()>*>(arg))();
            return nullptr;
        },
        job.get());
    pthread_attr_destroy(&attributes);
    if (made != 0) {
        return false;
    }
    pthread_join(thread, nullptr);
    return true;
}
