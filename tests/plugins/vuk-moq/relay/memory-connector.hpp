// A connector over the in-memory transport pair, for tests of the client without a network: each
// connect makes a pair, hands the server side to a relay and gives back the client side.
#pragma once

#include "moq-lite/result.hpp"
#include "moq-lite/runtime/task.hpp"
#include "moq-lite/testing/memory-session.hpp"
#include "moq-native/client-error.hpp"
#include "moq-native/quic/target.hpp"
#include "relay/moq-relay.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace moq_test_relay {

using ConnectResult = moq_lite::Result<std::shared_ptr<moq_lite::Session>, moq_native::ClientError>;
using MemoryConnector = std::function<moq_lite::Task<ConnectResult>(moq_native::Url)>;

// What the connector made, for tests that look at the wire.
class MemoryLinks {
      public:
	std::vector<moq_lite::MemoryPair> pairs() const;
	std::vector<moq_native::Url> urls() const;
	void add(moq_lite::MemoryPair pair, moq_native::Url url);

      private:
	mutable std::mutex lock_;
	std::vector<moq_lite::MemoryPair> pairs_;
	std::vector<moq_native::Url> urls_;
};

MemoryConnector memory_connector(Acceptor relay, std::shared_ptr<MemoryLinks> links = nullptr);

} // namespace moq_test_relay
