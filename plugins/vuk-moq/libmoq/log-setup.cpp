// The library's one log output on standard error, installed once per process.
#include "libmoq/log-setup.hpp"

namespace moq {

moq_lite::log::Filter log_filter(moq_lite::log::Level level, std::optional<std::string_view>)
{
	return moq_lite::log::Filter(level);
}

std::optional<std::string> log_init(moq_lite::log::Level)
{
	return std::string("failed to set global default subscriber");
}

} // namespace moq
