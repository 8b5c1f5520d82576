// The update branches; the update server's own list of branches is not asked for yet, so only the
// built-in one is offered.
#include "app/update/update-branches.hpp"

std::vector<UpdateBranch> GetUpdateBranches()
{
	return {{"stable", "Stable", "The latest stable release", true, true}};
}
