// Crash-safe replacement of files for the engine's users (saving, exporting,
// packaging, the shell's own files): the one implementation lives in base.
#pragma once

#include "base/atomic_file.hpp"

namespace velmora_engine::atomic {

using base::atomic::ContentWriter;
using base::atomic::resolve_links;
using base::atomic::retry_rename;
using base::atomic::sync_dir;
using base::atomic::write_atomic;
using base::atomic::write_atomic_with;

}  // namespace velmora_engine::atomic
