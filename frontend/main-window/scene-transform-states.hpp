// The undo and redo body of transform edits: a scene's saved transform states put back.
#pragma once

#include <string>

class VUKBasic;

// Shows the scene the states name in the main window, then applies them.
void RestoreSceneTransformStates(VUKBasic *main, const std::string &data);
