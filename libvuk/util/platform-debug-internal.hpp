// Debugging facts the crash handler reads from inside a signal handler.
#pragma once

namespace libvuk::os {

// Whether a tracer is attached; reads /proc with plain system calls only.
bool debugger_attached();
// Whether os_oom marked an allocation failure.
bool out_of_memory_marked();
// Set by the crash handler once installed, so that os_oom hands the failure to it.
void set_out_of_memory_reporter(void (*reporter)());

} // namespace libvuk::os
