// What a write transaction on a connection of its own (TestLog's
// sideTransaction, in SideTransaction.cpp) shares with the body it runs,
// which may be off the interface thread.
#pragma once

#include "log/SqliteConnection.h"

#include <atomic>
#include <functional>

namespace tw {

// What a transaction on a side connection shares with its body.
struct SideWork {
    explicit SideWork(SqliteConnection &connection) : side(connection) {}
    SqliteConnection &side;
    std::atomic<bool> stopAsked{false};
    bool failed = false;      // a statement failed: the side holds why
    bool committed = false;
    std::function<void()> after;   // once committed, on the side still
};

} // namespace tw
