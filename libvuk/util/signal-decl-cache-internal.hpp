// Signal names by declaration text: each text is parsed once for the whole process.
#pragma once

// The name the declaration declares, or null when it does not parse (its messages logged then).
// The name stays valid for the life of the process, and equal names come back as one pointer.
const char *signal_decl_name(const char *signal_decl);
