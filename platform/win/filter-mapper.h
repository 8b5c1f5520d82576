// The filter mapper (CLSID_FilterMapper2): enters filters in a category of the registry store as
// "CLSID\<category>\Instance\<filter or instance name>" with the values "FriendlyName", "CLSID"
// and "FilterData". FilterData is little-endian 32-bit words: version, merit, pin count, and for
// each pin its flags (1 rendered, 2 output, 4 zero, 8 many) and media-type count, followed by
// that many major type and subtype GUIDs.
#pragma once

#include "win-types.h"

// Fails when the registry store cannot be reached.
HRESULT create_filter_mapper(REFIID riid, void **object);
