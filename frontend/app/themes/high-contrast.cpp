// The high-contrast switch of the environment.
#include "app/themes/high-contrast.hpp"

#include <cstdlib>
#include <cstring>

bool HighContrastEnabled()
{
	const char *value = getenv("VUK_HIGH_CONTRAST");
	return value && strcmp(value, "1") == 0;
}
