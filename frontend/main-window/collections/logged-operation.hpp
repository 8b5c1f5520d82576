// Collection and profile operations raise invalid-argument and logic errors whose text is the log
// line; the commands and slots that start them log it at error level instead of showing it.
#pragma once

#include "libvuk/util/base.h"

#include <stdexcept>

// False when the operation raised one of them.
template <typename Operation> bool RunLoggedOperation(Operation &&operation)
{
	try {
		operation();
		return true;
	} catch (const std::invalid_argument &error) {
		blog(LOG_ERROR, "%s", error.what());
	} catch (const std::logic_error &error) {
		blog(LOG_ERROR, "%s", error.what());
	}
	return false;
}
