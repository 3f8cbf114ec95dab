// Long work run off the interface thread, asking its caller whether to go on.
#include "log/OffThread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tw {

void runOffThread(const std::function<void()> &work, const LogKeepGoing &keepGoing,
                  const std::function<void()> &stop)
{
    if (!keepGoing) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    bool stopped = false;
    while (!done) {
        if (!stopped && !keepGoing()) {
            stopped = true;
            stop();
        }
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
}

} // namespace tw
