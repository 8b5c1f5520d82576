// Building the subscribing half.
#include "moq-lite/lite/subscriber.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite::lite {

// Creates the subscription table and the id counter once, behind shared pointers, so that later
// copies of the subscriber keep using the same ones.
Subscriber::Subscriber(std::shared_ptr<moq_lite::Session> session, std::optional<OriginProducer> origin,
		       uint64_t version)
    : session(std::move(session)), origin(std::move(origin)), subscriptions(std::make_shared<Subscriptions>()),
      next_id(std::make_shared<std::atomic<uint64_t>>(0)), version(version)
{
	invariant(this->session != nullptr, "a lite subscriber without a session");
}

Path Subscriber::full_path(const Path &path) const
{
	// Without an origin there is no root to join, so callers check for one first.
	invariant(origin.has_value(), "bad optional access");
	return path_join(origin->root(), path);
}

} // namespace moq_lite::lite
