#pragma once

namespace tessary::platform {

// Ends the process at once with the exit code, after the standard streams are
// flushed (and the function of set_exit_flush has run); no destructor or exit
// handler runs. Log lines need no flush: each is
// written whole when it is logged.
[[noreturn]] void exit_process(int code) noexcept;

// A program that holds output of its own before the standard streams (the
// headless driver's lines) sets here what exit_process runs first to write
// it out; null for nothing.
using ExitFlush = void (*)() noexcept;
void set_exit_flush(ExitFlush flush) noexcept;
// What exit_process runs first: the function set, if any.
void run_exit_flush() noexcept;

}  // namespace tessary::platform
