/* Definitions every public header of the core relies on: export markers and fixed-size types. */
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define EXPORT __attribute__((visibility("default")))

#define UNUSED_PARAMETER(param) (void)param

#define PRINTFATTR(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))

#ifdef __cplusplus
#define VUK_C_BEGIN extern "C" {
#define VUK_C_END }
#else
#define VUK_C_BEGIN
#define VUK_C_END
#endif
