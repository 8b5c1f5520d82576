// The null-parameter check every exported call makes before it touches its arguments.
#pragma once

// Logs the null parameter of an exported call at debug level; true when the pointer is set.
bool vuk_ptr_valid(const void *pointer, const char *function, const char *name);
#define vuk_source_valid(source, function) vuk_ptr_valid(source, function, "source")
#define vuk_output_valid(output, function) vuk_ptr_valid(output, function, "output")
