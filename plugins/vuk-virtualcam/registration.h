// Entering the filter in the registry: its class key under HKEY_CLASSES_ROOT and its place in the
// video-input device category.
#pragma once

bool register_clsid_key(bool do_register);
bool register_filter_category(bool do_register);
