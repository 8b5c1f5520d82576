// The playing end of a broadcast's catalog: follows the track "catalog.json" and yields each newly
// published catalog, always preferring the newest.
#include "velk/catalog/consumer.hpp"

#include "moq-lite/runtime/select.hpp"
#include "velk/catalog/producer.hpp"

namespace velk {

// The first frame of the held group, read whole; the group ending without one is no outcome.
class CatalogConsumer::HeldFrame {
      public:
	using Output = moq_lite::Result<std::vector<moq_lite::Bytes>>;

	explicit HeldFrame(CatalogConsumer *consumer) : consumer_(consumer) {}
	HeldFrame(HeldFrame &&other) noexcept : consumer_(other.consumer_) {}

	bool takes_part() const { return consumer_->group_.has_value() && !group_ended_; }

	std::optional<Output> poll()
	{
		auto whole = poll_whole_frame(*consumer_->group_, consumer_->frame_);
		while (!whole && wait_.follow(*consumer_->group_, consumer_->frame_))
			whole = poll_whole_frame(*consumer_->group_, consumer_->frame_);
		if (!whole)
			return std::nullopt;
		if (!whole->ok())
			return Output(std::move(*whole).error());
		if (!whole->value()) {
			// Stays held until a newer group replaces it; only the track is waited on.
			group_ended_ = true;
			return std::nullopt;
		}
		return Output(std::move(*whole->value()));
	}

	void subscribe(moq_lite::detail::TaskRoot &root)
	{
		wait_.subscribe(*consumer_->group_, consumer_->frame_, root);
	}
	void unsubscribe() { wait_.unsubscribe(); }

      private:
	CatalogConsumer *consumer_;
	bool group_ended_ = false;
	WholeFrameWait wait_;
};

CatalogConsumer::CatalogConsumer(moq_lite::BroadcastConsumer broadcast)
    : track_(broadcast.subscribe_track(moq_lite::Track{std::string(catalog_track_name), catalog_track_priority})),
      broadcast_(std::move(broadcast))
{
}

moq_lite::Task<Result<std::optional<Catalog>>> CatalogConsumer::next()
{
	for (;;) {
		auto selected =
			co_await moq_lite::select(moq_lite::Order::Random, track_.next_group(), HeldFrame(this));
		if (selected.index() == 0) {
			auto &next = selected.template get<0>();
			if (!next.ok())
				co_return Error(std::move(next).error());
			if (!next.value())
				co_return std::optional<Catalog>();
			// A newer group replaces the held one, with whatever of its frame was read.
			group_.emplace(std::move(*next.value()));
			frame_ = PartialFrame{};
			continue;
		}
		auto &frame = selected.template get<1>();
		group_.reset();
		frame_ = PartialFrame{};
		if (!frame.ok())
			co_return Error(std::move(frame).error());
		std::string text;
		for (const auto &chunk : frame.value())
			text += chunk.text();
		auto catalog = Catalog::from_json(text);
		if (!catalog)
			co_return std::move(catalog).error();
		co_return std::optional<Catalog>(std::move(*catalog));
	}
}

} // namespace velk
