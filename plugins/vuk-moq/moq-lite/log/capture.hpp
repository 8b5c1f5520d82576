// A sink that keeps every event, for tests: installed while it lives, the earlier sink restored after.
#pragma once

#include "moq-lite/log/log.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace moq_lite::log {

struct CapturedEvent {
	std::string target;
	Level level;
	std::string message;
	std::vector<Field> fields;
	Span span;

	// The value of the named field, if the event has one.
	std::optional<std::string> field(std::string_view name) const;
};

class Capture {
      public:
	explicit Capture(Filter filter = Filter(Level::Trace));
	~Capture();
	Capture(const Capture &) = delete;
	Capture &operator=(const Capture &) = delete;

	std::vector<CapturedEvent> events() const;
	// Events with this message, in order.
	std::vector<CapturedEvent> find(std::string_view message) const;
	size_t count(std::string_view message) const { return find(message).size(); }
	void clear();

      private:
	class Store;
	std::shared_ptr<Store> store_;
	std::shared_ptr<const detail::Installation> previous_;
};

} // namespace moq_lite::log
