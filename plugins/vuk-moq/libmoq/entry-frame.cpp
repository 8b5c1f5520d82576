// The entry frame and the argument checks shared by the twenty entries.
#include "libmoq/entry-frame.hpp"

#include "libmoq/fault.hpp"
#include "libmoq/runtime-start.hpp"
#include "moq-lite/coding/utf8.hpp"

#include <atomic>
#include <mutex>
#include <span>

namespace moq {
namespace {

// Held for the whole of every entry: one entry at a time in the process.
std::mutex interface_lock;
std::atomic<bool> fault_injected{false};

} // namespace

int32_t detail::run_entry(Outcome (*work)(void *context), void *context)
{
	library_runtime();
	std::lock_guard entry(interface_lock);
	std::optional<Outcome> outcome;
	try {
		if (fault_injected.exchange(false))
			throw Fault("injected fault");
		outcome.emplace(work(context));
	} catch (...) {
		// The state lock was released by the unwinding.
		outcome.emplace(Error{ErrorKind::Panic, {}});
	}
	if (outcome->ok())
		return outcome->value();
	return report(outcome->error());
}

std::optional<Error> check_id(int32_t id)
{
	if (id == 0)
		return Error{ErrorKind::InvalidId, {}};
	return std::nullopt;
}

std::optional<Error> check_pointer(const void *pointer, size_t length)
{
	if (!pointer && length != 0)
		return Error{ErrorKind::InvalidPointer, {}};
	return std::nullopt;
}

std::optional<Error> check_text(const char *pointer, size_t length, std::string_view &text)
{
	if (auto error = check_pointer(pointer, length))
		return error;
	if (length == 0) {
		text = {};
		return std::nullopt;
	}
	auto bytes = std::span(reinterpret_cast<const uint8_t *>(pointer), length);
	if (auto valid_up_to = moq_lite::utf8_invalid_at(bytes))
		return Error{ErrorKind::Utf8, "invalid utf-8 sequence at byte " + std::to_string(*valid_up_to)};
	text = std::string_view(pointer, length);
	return std::nullopt;
}

void inject_fault()
{
	fault_injected.store(true);
}

} // namespace moq
