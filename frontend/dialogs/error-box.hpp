// A modal critical box titled "Error" with a formatted message.
#pragma once

#include "libvuk/util/c99defs.h"

class QWidget;

void ErrorBox(QWidget *parent, const char *format, ...) PRINTFATTR(2, 3);
