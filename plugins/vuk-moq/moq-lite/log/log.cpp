// The process-wide sink and filter, spans, and the text form of an event.
#include "moq-lite/log/log.hpp"

#include <mutex>

namespace moq_lite::log {

// Keeps one sink and its filter as an immutable pair that is replaced as a whole, and routes
// events to it. A writer takes a shared reference under the lock and works on that snapshot, so
// the sink stays alive through the write even when another thread replaces it. A separate atomic
// threshold lets callers turn down most verbose events without the lock. Spans are immutable
// linked nodes, and the current one is found through a per-thread pointer that guards and scopes
// change and put back.
std::string_view level_name(Level level)
{
	// Indexed by the enum's value, so the order must match Level: Warn is 3 and gives "WARN".
	static constexpr std::string_view names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
	return names[static_cast<size_t>(level)];
}

struct Span::Data {
	std::string name;
	std::vector<Field> fields;
	Span parent;
};

Span::Span(std::string name, std::vector<Field> fields, Span parent)
    : data_(std::make_shared<const Data>(Data{std::move(name), std::move(fields), std::move(parent)}))
{
}

std::string_view Span::name() const
{
	return data_ ? std::string_view(data_->name) : std::string_view();
}

std::span<const Field> Span::fields() const
{
	return data_ ? std::span<const Field>(data_->fields) : std::span<const Field>();
}

Span Span::parent() const
{
	return data_ ? data_->parent : Span();
}

std::string Span::describe() const
{
	if (!data_)
		return {};
	// The recursion runs to the outermost span first and ends at an empty one, whose empty text
	// also suppresses the leading colon.
	std::string text = data_->parent.describe();
	if (!text.empty())
		text += ':';
	text += data_->name;
	if (!data_->fields.empty()) {
		text += '{';
		for (size_t i = 0; i < data_->fields.size(); ++i) {
			if (i)
				text += ' ';
			text += data_->fields[i].name + "=" + data_->fields[i].value;
		}
		text += '}';
	}
	return text;
}

namespace detail {

namespace {
thread_local Span thread_span;
thread_local Span *span_slot = nullptr;
} // namespace

Span *current_span_slot()
{
	return span_slot ? span_slot : &thread_span;
}

// Redirects this thread's current span to another slot; null selects the thread's own. The earlier
// pointer is put back at the end, so scopes nest, and the slot must outlive the scope.
SpanSlotScope::SpanSlotScope(Span *slot) : saved_(span_slot)
{
	span_slot = slot;
}

SpanSlotScope::~SpanSlotScope()
{
	span_slot = saved_;
}

} // namespace detail

Span Span::current()
{
	return *detail::current_span_slot();
}

SpanGuard::SpanGuard(Span *slot, Span entered) : slot_(slot), saved_(std::move(*slot))
{
	*slot_ = std::move(entered);
}

// Writes back to the slot remembered at entry, whichever slot is current by now, so that slot must
// still exist.
SpanGuard::~SpanGuard()
{
	*slot_ = std::move(saved_);
}

SpanGuard Span::enter() const
{
	return SpanGuard(detail::current_span_slot(), *this);
}

void Filter::set(std::string target_prefix, std::optional<Level> level)
{
	for (Directive &directive : directives_) {
		if (directive.target == target_prefix) {
			directive.level = level;
			return;
		}
	}
	directives_.push_back({std::move(target_prefix), level});
}

bool Filter::allows(std::string_view target, Level level) const
{
	const Directive *best = nullptr;
	// Prefixes are compared as plain text. With "moq_lite" at Warn and "moq_lite::lite" at Debug,
	// the target "moq_lite::lite::session" matches both and the longer one lets Debug through. An
	// empty prefix matches any target and so overrides the default.
	for (const Directive &directive : directives_)
		if (target.starts_with(directive.target) && (!best || directive.target.size() > best->target.size()))
			best = &directive;
	// A matching directive without a level means off; it does not fall back to the default.
	const std::optional<Level> threshold = best ? best->level : default_level_;
	return threshold && level >= *threshold;
}

// A lower enum value is more verbose, so this is the minimum over the default and the directives
// that have a level. A default of Info with one directive at Debug gives Debug.
std::optional<Level> Filter::most_verbose() const
{
	std::optional<Level> result = default_level_;
	for (const Directive &directive : directives_)
		if (directive.level && (!result || *directive.level < *result))
			result = directive.level;
	return result;
}

namespace detail {

struct Installation {
	std::shared_ptr<Sink> sink;
	Filter filter;
};

std::atomic<int> most_verbose{all_off};

namespace {

std::mutex installation_lock;
std::shared_ptr<const Installation> installed;

std::shared_ptr<const Installation> load()
{
	std::lock_guard guard(installation_lock);
	return installed;
}

} // namespace

bool passes(std::string_view target, Level level)
{
	auto current = load();
	return current && current->filter.allows(target, level);
}

void write(std::string_view target, Level level, std::string_view message, std::span<const Field> fields)
{
	auto current = load();
	// Checked again although event() already asked, because the installation may have been
	// replaced or cleared in between.
	if (!current || !current->filter.allows(target, level))
		return;
	// The event refers to this local copy, which keeps the span alive until the sink returns.
	const Span span = Span::current();
	current->sink->write(Event{target, level, message, fields, span});
}

std::shared_ptr<const Installation> installation()
{
	return load();
}

void restore(std::shared_ptr<const Installation> installation)
{
	std::lock_guard guard(installation_lock);
	// all_off is 5, one above Error, so without a sink or with all levels off each level compares
	// below the threshold and enabled() stops early.
	int verbose = all_off;
	if (installation)
		if (auto level = installation->filter.most_verbose())
			verbose = static_cast<int>(*level);
	installed = std::move(installation);
	// Stored while the lock is held, so that two concurrent installs cannot leave one's threshold
	// beside the other's filter. Relaxed order is enough because the installation itself is read
	// under the lock.
	most_verbose.store(verbose, std::memory_order_relaxed);
}

} // namespace detail

void set_sink(std::shared_ptr<Sink> sink, Filter filter)
{
	detail::restore(
		std::make_shared<const detail::Installation>(detail::Installation{std::move(sink), std::move(filter)}));
}

void clear_sink()
{
	detail::restore(nullptr);
}

std::string format_event(const Event &event)
{
	std::string text = event.span.describe();
	if (!text.empty())
		text += ": ";
	text += event.target;
	text += ": ";
	text += event.message;
	for (const Field &field : event.fields) {
		text += ' ';
		text += field.name;
		text += '=';
		text += field.value;
	}
	return text;
}

} // namespace moq_lite::log
