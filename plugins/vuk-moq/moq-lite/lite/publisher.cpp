// Building the publishing half.
#include "moq-lite/lite/publisher.hpp"

#include "moq-lite/panic.hpp"

namespace moq_lite::lite {

namespace {

OriginConsumer served_origin(std::optional<OriginConsumer> origin)
{
	if (origin)
		return std::move(*origin);
	// The producer goes at once: nothing can ever be published into this origin.
	return origin_new_pair().second;
}

} // namespace

Publisher::Publisher(std::shared_ptr<Session> session, std::optional<OriginConsumer> origin, uint64_t version)
    : session(std::move(session)), origin(std::make_shared<OriginConsumer>(served_origin(std::move(origin)))),
      version(version)
{
	invariant(this->session != nullptr, "a lite publisher without a session");
}

} // namespace moq_lite::lite
