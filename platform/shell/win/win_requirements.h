// The check for the WebView2 runtime at start, and the offer to download and
// install it when it is missing or too old.
#pragma once

#include "platform/result.h"
#include "win_loader.h"

namespace shell::win {

// Done when a runtime of at least the oldest supported version is there,
// possibly after the user let the vendor's installer run; otherwise fails
// with "WebView2 runtime not installed".
platform::Result<> ensureRuntime(const Loader& loader);

}  // namespace shell::win
