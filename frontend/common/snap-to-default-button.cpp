// The pointer-snapping desktop setting, answered for Linux desktops.
#include "common/snap-to-default-button.hpp"

namespace {

std::optional<bool> test_answer;

} // namespace

bool SnapPointerToDefaultButton()
{
	return test_answer.value_or(false);
}

void SetSnapPointerToDefaultButtonForTests(std::optional<bool> answer)
{
	test_answer = answer;
}
