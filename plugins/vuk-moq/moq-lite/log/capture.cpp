// The capturing sink of the tests.
#include "moq-lite/log/capture.hpp"

namespace moq_lite::log {

// Copies events into a list under a mutex, so that a test can look at what was logged. A Capture
// remembers the current installation, installs its own store process-wide, and puts the old one
// back when it goes; overlapping captures must therefore end in reverse order of creation. Readers
// get copies made under the same mutex, which stay valid after later writes or a clear.
class Capture::Store final : public Sink {
      public:
	void write(const Event &event) override
	{
		// An Event only borrows its texts and fields from the caller, so they are copied here,
		// before the lock to keep it short.
		CapturedEvent captured{std::string(event.target), event.level, std::string(event.message),
				       std::vector<Field>(event.fields.begin(), event.fields.end()), event.span};
		std::lock_guard guard(lock);
		events.push_back(std::move(captured));
	}

	mutable std::mutex lock;
	std::vector<CapturedEvent> events;
};

std::optional<std::string> CapturedEvent::field(std::string_view name) const
{
	for (const Field &f : fields)
		if (f.name == name)
			return f.value;
	return std::nullopt;
}

Capture::Capture(Filter filter) : store_(std::make_shared<Store>()), previous_(detail::installation())
{
	set_sink(store_, std::move(filter));
}

Capture::~Capture()
{
	detail::restore(std::move(previous_));
}

std::vector<CapturedEvent> Capture::events() const
{
	std::lock_guard guard(store_->lock);
	return store_->events;
}

std::vector<CapturedEvent> Capture::find(std::string_view message) const
{
	std::vector<CapturedEvent> found;
	std::lock_guard guard(store_->lock);
	for (const CapturedEvent &event : store_->events)
		if (event.message == message)
			found.push_back(event);
	return found;
}

void Capture::clear()
{
	std::lock_guard guard(store_->lock);
	store_->events.clear();
}

} // namespace moq_lite::log
