// Combo boxes filled from a source's list property, selecting the source's current value.
#pragma once

#include "libvuk/vuk-properties.h"
#include "libvuk/vuk-source.h"

class QComboBox;

// The index of the last item whose value is current, or -1; an empty list leaves the box alone.
int AddPropertyListItems(QComboBox *combo, vuk_property *property, const char *current);
// Fills the box for the list property `key` and selects the setting's value without a change
// signal; a value not in the list shows as a disabled placeholder at the top.
void LoadPropertyCombo(QComboBox *combo, vuk_source *source, vuk_properties *properties, const char *key);
// Makes the entry neither selectable nor enabled.
void DisableComboEntry(QComboBox *combo, int index);
