// Structured logging: events with a target, a level, a fixed message and named fields, within the
// span current where they happen, sent to one installed sink through per-target level filters.
// Events below the filter cost no formatting.
#pragma once

#include "moq-lite/log/level.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace moq_lite::log {

struct Field {
	std::string name;
	std::string value;

	friend bool operator==(const Field &, const Field &) = default;
};

// A named value, formatted only when its event is written.
template <class T> struct FieldArg {
	std::string_view name;
	const T &value;
};
template <class T> FieldArg<T> field(std::string_view name, const T &value)
{
	return {name, value};
}

// The text of a field value: numbers in decimal, texts as they are, other types by their to_string.
template <class T> std::string field_text(const T &value)
{
	if constexpr (std::is_same_v<T, bool>)
		return value ? "true" : "false";
	else if constexpr (std::is_arithmetic_v<T>)
		return std::to_string(value);
	else if constexpr (std::is_convertible_v<const T &, std::string_view>)
		return std::string(std::string_view(value));
	else
		return to_string(value);
}

class SpanGuard;

// A named context with fields that every event within it carries; spans nest.
class Span {
      public:
	Span() = default;
	Span(std::string name, std::vector<Field> fields, Span parent);

	bool empty() const { return !data_; }
	std::string_view name() const;
	std::span<const Field> fields() const;
	Span parent() const;
	// Outermost first: "outer{a=1}:inner{b=2}"; empty for no span.
	std::string describe() const;

	// The span of the running task, or of this thread outside tasks.
	static Span current();

	// Makes this span current until the guard goes; guards end in the reverse order of entry.
	SpanGuard enter() const;

	friend bool operator==(const Span &a, const Span &b) { return a.data_ == b.data_; }

      private:
	struct Data;
	std::shared_ptr<const Data> data_;
};

class [[nodiscard]] SpanGuard {
      public:
	SpanGuard(const SpanGuard &) = delete;
	SpanGuard &operator=(const SpanGuard &) = delete;
	~SpanGuard();

      private:
	friend class Span;
	SpanGuard(Span *slot, Span entered);
	Span *slot_;
	Span saved_;
};

// A new span inside the current one.
template <class... T> Span span(std::string name, const FieldArg<T> &...fields)
{
	return Span(std::move(name), {Field{std::string(fields.name), field_text(fields.value)}...}, Span::current());
}

struct Event {
	std::string_view target;
	Level level;
	std::string_view message;
	std::span<const Field> fields;
	const Span &span;
};

// Receives every event that passes the filter, from any thread.
class Sink {
      public:
	virtual ~Sink() = default;
	virtual void write(const Event &event) = 0;
};

// Directives of target prefixes with a level or off, and a default level for the rest. The longest
// matching prefix decides.
class Filter {
      public:
	explicit Filter(std::optional<Level> default_level = Level::Info) : default_level_(default_level) {}

	// Replaces an earlier directive for the same target; nothing means off.
	void set(std::string target_prefix, std::optional<Level> level);
	bool allows(std::string_view target, Level level) const;
	// The most verbose level anything passes at, or nothing when all is off.
	std::optional<Level> most_verbose() const;

      private:
	struct Directive {
		std::string target;
		std::optional<Level> level;
	};
	std::optional<Level> default_level_;
	std::vector<Directive> directives_;
};

// Installs the sink with its filter for the whole process, replacing any earlier one.
void set_sink(std::shared_ptr<Sink> sink, Filter filter);
void clear_sink();

// "outer{a=1}: target: message a=1 b=2", the text of a line without time and level.
std::string format_event(const Event &event);

namespace detail {

inline constexpr int all_off = 5;
extern std::atomic<int> most_verbose;
bool passes(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message, std::span<const Field> fields);

struct Installation;
std::shared_ptr<const Installation> installation();
void restore(std::shared_ptr<const Installation> installation);

// Where the current span lives: a task's own span while it runs, else the thread's.
Span *current_span_slot();
class SpanSlotScope {
      public:
	explicit SpanSlotScope(Span *slot);
	~SpanSlotScope();
	SpanSlotScope(const SpanSlotScope &) = delete;
	SpanSlotScope &operator=(const SpanSlotScope &) = delete;

      private:
	Span *saved_;
};

} // namespace detail

inline bool enabled(std::string_view target, Level level)
{
	if (static_cast<int>(level) < detail::most_verbose.load(std::memory_order_relaxed))
		return false;
	return detail::passes(target, level);
}

template <class... T>
void event(std::string_view target, Level level, std::string_view message, const FieldArg<T> &...fields)
{
	if (!enabled(target, level))
		return;
	const Field formatted[] = {Field{std::string(fields.name), field_text(fields.value)}..., Field{}};
	detail::write(target, level, message, std::span(formatted, sizeof...(T)));
}

template <class... T> void trace(std::string_view target, std::string_view message, const FieldArg<T> &...fields)
{
	event(target, Level::Trace, message, fields...);
}
template <class... T> void debug(std::string_view target, std::string_view message, const FieldArg<T> &...fields)
{
	event(target, Level::Debug, message, fields...);
}
template <class... T> void info(std::string_view target, std::string_view message, const FieldArg<T> &...fields)
{
	event(target, Level::Info, message, fields...);
}
template <class... T> void warn(std::string_view target, std::string_view message, const FieldArg<T> &...fields)
{
	event(target, Level::Warn, message, fields...);
}
template <class... T> void error(std::string_view target, std::string_view message, const FieldArg<T> &...fields)
{
	event(target, Level::Error, message, fields...);
}

} // namespace moq_lite::log
