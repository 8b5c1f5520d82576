// The playing end of a broadcast's catalog: follows the track "catalog.json" and yields each newly
// published catalog, always preferring the newest.
#pragma once

#include <optional>
#include <vector>

#include "moq-lite/model/broadcast.hpp"
#include "moq-lite/model/group.hpp"
#include "moq-lite/model/track.hpp"
#include "moq-lite/runtime/task.hpp"
#include "velk/catalog/catalog.hpp"
#include "velk/model/whole-frame.hpp"

namespace velk {

class CatalogConsumer {
      public:
	explicit CatalogConsumer(moq_lite::BroadcastConsumer broadcast);

	// The next catalog; nothing once the catalog track has ended.
	moq_lite::Task<Result<std::optional<Catalog>>> next();

	// Kept so that the renditions a catalog names can be subscribed later.
	const moq_lite::BroadcastConsumer &broadcast() const { return broadcast_; }

      private:
	class HeldFrame;

	moq_lite::TrackConsumer track_;
	std::optional<moq_lite::GroupConsumer> group_;
	// The held group's first frame while its chunks arrive.
	PartialFrame frame_;
	moq_lite::BroadcastConsumer broadcast_;
};

inline CatalogConsumer catalog_consumer_new(moq_lite::BroadcastConsumer broadcast)
{
	return CatalogConsumer(std::move(broadcast));
}

} // namespace velk
