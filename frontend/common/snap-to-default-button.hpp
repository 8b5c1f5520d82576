// Whether the desktop moves the pointer onto a dialog's default button when the dialog opens.
#pragma once

#include <optional>

// This desktop has no such setting: false, unless a test has set the answer.
bool SnapPointerToDefaultButton();
void SetSnapPointerToDefaultButtonForTests(std::optional<bool> answer);
