// The in-memory connector.
#include "relay/memory-connector.hpp"

#include <utility>

namespace moq_test_relay {

std::vector<moq_lite::MemoryPair> MemoryLinks::pairs() const
{
	// The copy is made under the lock, so the caller's list stays unchanged when later links are
	// added.
	std::lock_guard guard(lock_);
	return pairs_;
}

std::vector<moq_native::Url> MemoryLinks::urls() const
{
	std::lock_guard guard(lock_);
	return urls_;
}

// Both lists grow under one lock, so equal indexes belong to the same connection.
void MemoryLinks::add(moq_lite::MemoryPair pair, moq_native::Url url)
{
	std::lock_guard guard(lock_);
	pairs_.push_back(std::move(pair));
	urls_.push_back(std::move(url));
}

namespace {

// Parameters are taken by value so that the coroutine frame owns them.
moq_lite::Task<ConnectResult> connect_in_memory(Acceptor relay, std::shared_ptr<MemoryLinks> links, moq_native::Url url)
{
	auto pair = moq_lite::memory_session_pair();
	if (links)
		links->add(pair, std::move(url));
	// The link is recorded first, so it is already listed when the acceptor runs.
	relay(pair.server);
	co_return std::shared_ptr<moq_lite::Session>(pair.client);
}

} // namespace

MemoryConnector memory_connector(Acceptor relay, std::shared_ptr<MemoryLinks> links)
{
	// Captures are copied per call, not moved out, so one connector can serve many connections.
	return [relay = std::move(relay), links = std::move(links)](moq_native::Url url) {
		return connect_in_memory(relay, links, std::move(url));
	};
}

} // namespace moq_test_relay
