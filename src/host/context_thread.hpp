#pragma once

#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"

namespace tessary::host {

// Builds the application context around the asset table on a thread of its
// own with a stack of CONTEXT_THREAD_STACK_BYTES, and waits for it. A thread
// that cannot be started, or a context that fails on it, ends the process.
AppContext build_app_context_on_thread(EmbeddedAssetTable assets);

}  // namespace tessary::host
