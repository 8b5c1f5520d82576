// The Output and Advanced pages, whose loading and saving come with their own forms: the dialog
// already calls them in page order.
#include "settings/vuk-basic-settings.hpp"

void VUKBasicSettings::LoadOutputSettings() {}

void VUKBasicSettings::SaveOutputSettings() {}

void VUKBasicSettings::LoadAdvancedSettings() {}

void VUKBasicSettings::SaveAdvancedSettings() {}

// Nothing on the Output page can be chosen yet, so nothing can be left unsaveable.
bool VUKBasicSettings::ValidateOutputSettings()
{
	return true;
}
