// Slots and helpers of the main window whose behaviour the scene, output, preview and start-up
// code and the front-end callback table give them; until that code lands each keeps its place and
// does nothing.
#include "main-window/vuk-basic.hpp"

void VUKBasic::SetDocksLocked(bool) {}
