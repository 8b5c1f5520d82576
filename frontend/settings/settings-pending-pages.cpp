// The Stream and Output pages, whose loading and saving come with their own forms: the dialog
// already calls them in page order.
#include "settings/vuk-basic-settings.hpp"

void VUKBasicSettings::LoadStream1Settings() {}

void VUKBasicSettings::SaveStream1Settings() {}

void VUKBasicSettings::LoadOutputSettings() {}

void VUKBasicSettings::SaveOutputSettings() {}

// Nothing on the Output page can be chosen yet, so nothing can be left unsaveable.
bool VUKBasicSettings::ValidateOutputSettings()
{
	return true;
}

// The Output page has no bitrate to tell yet, so the stream delay shows no estimate.
std::optional<int> VUKBasicSettings::CurrentStreamBitrate()
{
	return std::nullopt;
}
