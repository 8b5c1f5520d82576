// The product's one name, shown where the system names itself rather than a translated text: the
// title bar, the tray's tool tip and its balloon titles.
#pragma once

inline constexpr const char *ProductName = "VUK Studio";
