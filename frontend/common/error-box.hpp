// A modal critical box titled "Error" with a formatted message. Outside text goes in only as an
// argument of "%s", never as the format.
#pragma once

#include "libvuk/util/c99defs.h"

#include <cstdarg>

class QWidget;

void ErrorBox(QWidget *parent, const char *format, ...) PRINTFATTR(2, 3);
void ErrorBoxV(QWidget *parent, const char *format, va_list args) PRINTFATTR(2, 0);
