// The application's counted sleep inhibition: the first holder switches it on, the last one off.
#include "app/vuk-app.hpp"

void VUKApp::IncrementSleepInhibition()
{
	if (!sleepInhibitor)
		return;
	if (sleepInhibitRefs++ == 0)
		os_inhibit_sleep_set_active(sleepInhibitor, true);
}

void VUKApp::DecrementSleepInhibition()
{
	if (!sleepInhibitor || sleepInhibitRefs == 0)
		return;
	if (--sleepInhibitRefs == 0)
		os_inhibit_sleep_set_active(sleepInhibitor, false);
}
