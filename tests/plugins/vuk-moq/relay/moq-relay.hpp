// The test relay's MoQ server role over any transport session: it reads the client setup, answers
// with the version a test chose, and runs the lite or IETF session as server over one origin that
// all its sessions share, so a broadcast published by one session is announced to every other.
#pragma once

#include "moq-lite/model/origin.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/transport/session.hpp"
#include "moq-lite/setup.hpp"

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moq_test_relay {

enum class SetupFault {
	None,
	CloseBeforeSetup, // the set-up stream ends right after the client setup, with no answer
	CloseAfterSetup,  // the session is closed a while after the server setup went out
};

struct RelayOptions {
	// Answered whatever the client offered; a value the relay does not speak starts no session.
	uint64_t version = moq_lite::lite_version_2;
	// Parameter 2 of the server setup; none leaves it out.
	std::optional<uint64_t> max_request_id = moq_lite::client_max_request_id;
	SetupFault fault = SetupFault::None;
	std::chrono::milliseconds close_delay{200};
	uint32_t close_code = 0;
	std::string close_reason = "relay closing";
};

// Hands a transport session to a relay; keeps the relay's state alive, not the relay.
using Acceptor = std::function<void(std::shared_ptr<moq_lite::Session>)>;

class MoqRelay {
      public:
	explicit MoqRelay(RelayOptions options = {});
	// Closes every session it still serves.
	~MoqRelay();
	MoqRelay(const MoqRelay &) = delete;
	MoqRelay &operator=(const MoqRelay &) = delete;

	// For sessions accepted from now on.
	void set_options(RelayOptions options);
	RelayOptions options() const;

	// Serves the server side of the session on the current runtime until the session ends.
	void accept(std::shared_ptr<moq_lite::Session> session);
	Acceptor acceptor() const;

	// The client setup of every session, as it came, in order of arrival.
	std::vector<std::vector<uint8_t>> client_setups() const;
	// Sessions whose server setup went out.
	size_t sessions_set_up() const;
	// Sessions that have not ended.
	size_t sessions_open() const;
	// Closes every session open now.
	void close_sessions(uint32_t code, std::string_view reason);

	// The origin every session publishes into and is served from.
	moq_lite::OriginProducer origin() const;

	struct State;

      private:
	std::shared_ptr<State> state_;
};

} // namespace moq_test_relay
