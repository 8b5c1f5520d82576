// The Stream and Advanced pages, whose loading and saving come with their own
// forms: the dialog already calls them in page order.
#include "settings/vuk-basic-settings.hpp"

void VUKBasicSettings::LoadStream1Settings() {}

void VUKBasicSettings::SaveStream1Settings() {}

void VUKBasicSettings::LoadAdvancedSettings() {}

void VUKBasicSettings::SaveAdvancedSettings() {}
