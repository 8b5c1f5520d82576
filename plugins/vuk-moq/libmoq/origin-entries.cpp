// The origin entries: origins collect broadcasts under paths, for sessions to publish or fill.
#include "libmoq/entry-frame.hpp"
#include "libmoq/moq.h"

using namespace moq;

extern "C" int32_t moq_origin_create(void)
{
	return run_entry([&]() -> Outcome {
		moq_lite::OriginProducer origin;
		State &shared = state();
		std::lock_guard guard(shared.lock);
		return checked_id(shared.origins, shared.origins.insert(std::move(origin)));
	});
}

extern "C" int32_t moq_origin_close(int32_t origin)
{
	return close_entry(origin, &State::origins);
}

// Both ids and the path are checked before the lock. The broadcast is looked up before the origin,
// and either one missing answers the same not found code.
extern "C" int32_t moq_origin_publish(int32_t origin, const char *path, size_t path_len, int32_t broadcast)
{
	return run_entry([&]() -> Outcome {
		std::string_view path_text;
		if (auto error = check_id(origin))
			return *error;
		if (auto error = check_text(path, path_len, path_text))
			return *error;
		if (auto error = check_id(broadcast))
			return *error;
		State &shared = state();
		// One lock covers both lookups and the publish, because both pointers lead into tables
		// that other entries may change.
		std::lock_guard guard(shared.lock);
		velk::MediaBroadcast *published = shared.broadcasts.get(table_id(broadcast));
		if (!published)
			return Error{ErrorKind::NotFound, {}};
		moq_lite::OriginProducer *target = shared.origins.get(table_id(origin));
		if (!target)
			return Error{ErrorKind::NotFound, {}};
		// The origin is given a consumer made from the broadcast's producer; the broadcast itself
		// stays in its table under its own id.
		target->publish_broadcast(path_text, published->producer.consume());
		return 0;
	});
}

// On success the new id belongs to the consumers table and is closed with moq_consume_close. An
// unknown origin and a path without a broadcast both answer not found, so a caller that retries
// cannot tell them apart by the code.
extern "C" int32_t moq_origin_consume(int32_t origin, const char *path, size_t path_len)
{
	return run_entry([&]() -> Outcome {
		std::string_view path_text;
		if (auto error = check_id(origin))
			return *error;
		if (auto error = check_text(path, path_len, path_text))
			return *error;
		State &shared = state();
		std::lock_guard guard(shared.lock);
		moq_lite::OriginProducer *source = shared.origins.get(table_id(origin));
		if (!source)
			return Error{ErrorKind::NotFound, {}};
		// Only what is announced now; the caller retries for a broadcast still to come.
		auto broadcast = source->consume_broadcast(path_text);
		if (!broadcast)
			return Error{ErrorKind::NotFound, {}};
		// The consumer is moved into the table, so it lives on until its own id is closed,
		// independently of the origin's id.
		const uint32_t id = shared.consumers.insert(velk::catalog_consumer_new(std::move(*broadcast)));
		return checked_id(shared.consumers, id);
	});
}

extern "C" int32_t moq_consume_close(int32_t consume)
{
	return close_entry(consume, &State::consumers);
}
