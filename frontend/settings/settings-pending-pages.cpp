// The Advanced page, whose loading and saving come with its own form: the dialog already calls
// them in page order.
#include "settings/vuk-basic-settings.hpp"

void VUKBasicSettings::LoadAdvancedSettings() {}

void VUKBasicSettings::SaveAdvancedSettings() {}
