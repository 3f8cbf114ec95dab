#pragma once

namespace tw {
} // namespace tw
