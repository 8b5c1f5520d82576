// The advanced output mode's page, whose widgets and settings come with their own form.
#include "settings/vuk-basic-settings.hpp"

void VUKBasicSettings::SetUpAdvOutputPage(QWidget *) {}

void VUKBasicSettings::LoadAdvOutputSettings() {}

void VUKBasicSettings::SaveAdvOutputSettings() {}

bool VUKBasicSettings::ValidateAdvOutputSettings()
{
	return true;
}
