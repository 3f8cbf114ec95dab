// Work that may take long, run off the interface thread while the caller
// keeps asking whether to go on (a progress dialog's Cancel), and stopped
// when it says no.
#pragma once

#include <functional>

namespace tw {

// Asked every few milliseconds while a copy runs off this thread (it may
// run the event loop for a progress dialog); false stops the copy.
using LogKeepGoing = std::function<bool()>;

// Runs `work` on another thread while `keepGoing` is asked, or here when
// there is no `keepGoing`; `stop` is called once when it says no (and
// should make `work` end soon).
void runOffThread(const std::function<void()> &work, const LogKeepGoing &keepGoing,
                  const std::function<void()> &stop);

} // namespace tw
