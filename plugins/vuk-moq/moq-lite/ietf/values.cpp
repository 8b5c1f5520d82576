// Debug forms of the shared IETF values.
#include "moq-lite/ietf/values.hpp"

namespace moq_lite {

// Turns the shared values into readable text, with the enumerator's name for an enum and the type
// name and numbers for the others; an enum value that matches no enumerator gives "?".
std::string debug_string(GroupOrder order)
{
	switch (order) {
	case GroupOrder::Any:
		return "Any";
	case GroupOrder::Ascending:
		return "Ascending";
	case GroupOrder::Descending:
		return "Descending";
	}
	return "?";
}

std::string debug_string(const Location &location)
{
	// Group 3 and object 7 give "Location { group: 3, object: 7 }".
	return "Location { group: " + std::to_string(location.group) + ", object: " + std::to_string(location.object) +
	       " }";
}

std::string debug_string(RequestId id)
{
	return "RequestId(" + std::to_string(id.value) + ")";
}

std::string debug_string(FilterType type)
{
	switch (type) {
	case FilterType::NextGroup:
		return "NextGroup";
	case FilterType::LargestObject:
		return "LargestObject";
	case FilterType::AbsoluteStart:
		return "AbsoluteStart";
	case FilterType::AbsoluteRange:
		return "AbsoluteRange";
	}
	return "?";
}

} // namespace moq_lite
