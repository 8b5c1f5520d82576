// Serving one session: the set-up exchange with its faults, then the session flavour the answered
// version selects, raced against the scheduled close when a test asked for one.
#include "relay/moq-relay.hpp"

#include "moq-lite/stream/stream.hpp"
#include "moq-lite/ietf/session.hpp"
#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/runtime/asio-await.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/race.hpp"
#include "relay/setup-exchange.hpp"

#include <mutex>
#include <utility>

namespace moq_test_relay {

namespace {
constexpr std::string_view relay_log_target = "moq_test_relay";
}

// Held through a shared_ptr by the relay, by each acceptor it handed out and by each serve task,
// so it can outlive the relay. The lock guards all the other fields.
struct MoqRelay::State {
	mutable std::mutex lock;
	RelayOptions options;
	moq_lite::OriginProducer origin;
	std::vector<std::vector<uint8_t>> client_setups;
	// Counted only after the server setup was encoded without error, so it can stay below the size
	// of client_setups.
	size_t set_up = 0;
	// Weak, so the relay does not keep a session alive. Entries are never removed; readers skip
	// those that have expired.
	std::vector<std::weak_ptr<moq_lite::Session>> sessions;
	// Each running task holds this state and the state holds the task's handle. The destructor
	// breaks that cycle by moving the vector out.
	std::vector<moq_lite::ChildTask<void>> tasks;
};

namespace {

using moq_lite::Task;
using State = MoqRelay::State;

// Takes the session by value, so the session stays alive while this waits. The reason for the
// close is dropped.
Task<void> wait_closed(std::shared_ptr<moq_lite::Session> session)
{
	auto closing = session->closed();
	auto closed = co_await std::move(closing);
	(void)closed;
}

// The writing half of the set-up stream stays with the session: releasing it resets the stream.
Task<void> run_lite(moq_lite::Stream stream, uint64_t version, moq_lite::OriginProducer origin,
		    std::shared_ptr<moq_lite::Session> session)
{
	// Both halves work on the same origin: the publisher serves what a consumer of it sees, and
	// the subscriber adds what the client publishes. That is how one session's broadcast reaches
	// the others.
	moq_lite::lite::Publisher publisher(session, origin.consume(), version);
	moq_lite::lite::Subscriber subscriber(session, origin, version);
	// Nothing here waits for the init signal; the other half just stays in this frame until the
	// session task ends.
	auto [init, unused] = moq_lite::oneshot<>();
	auto running = moq_lite::lite_session_task(std::move(stream.reader), std::move(publisher),
						   std::move(subscriber), std::move(init), session);
	co_await std::move(running);
}

// max_request_id: the client's parameter 2, the limit of the relay's own requests.
Task<void> run_session(moq_lite::Stream stream, uint64_t version, uint64_t max_request_id,
		       moq_lite::OriginProducer origin, std::shared_ptr<moq_lite::Session> session)
{
	const auto flavour = moq_lite::flavour_of(version);
	if (!flavour) {
		// Nothing to speak: the client is expected to give up and close.
		auto waiting = wait_closed(session);
		co_await std::move(waiting);
		co_return;
	}
	if (*flavour == moq_lite::Flavour::Lite) {
		auto running = run_lite(std::move(stream), version, std::move(origin), session);
		co_await std::move(running);
		co_return;
	}
	// As in the lite flavour, the session reads from a consumer of the origin and publishes into
	// the origin itself.
	auto running = moq_lite::ietf::ietf_session_task(session, std::move(stream), origin.consume(), origin, false,
							 max_request_id);
	co_await std::move(running);
}

// Works on its own copy of the options, so a later set_options does not change a close that is
// already scheduled.
Task<void> close_later(std::shared_ptr<moq_lite::Session> session, RelayOptions options)
{
	auto sleeping = moq_lite::sleep_for(options.close_delay);
	co_await std::move(sleeping);
	session->close(options.close_code, options.close_reason);
}

// Runs one session from its first stream to its end. The options are a snapshot taken at accept,
// and state is touched only in short locked blocks.
Task<void> serve(std::shared_ptr<State> state, std::shared_ptr<moq_lite::Session> session, RelayOptions options)
{
	auto accepting = session->accept_bi();
	auto accepted = co_await std::move(accepting);
	// The session ended before it opened a set-up stream, so nothing is recorded for it.
	if (!accepted)
		co_return;
	// The version is the test's choice, known before the client's offer has been read; the offer
	// has no influence on it.
	moq_lite::Stream stream(std::move(accepted).value(), options.version);
	auto reading = stream.reader.decode<ClientSetup>();
	auto client = co_await std::move(reading);
	// A setup that does not decode closes the session with the decoding error's own code and text,
	// and leaves no entry in client_setups.
	if (!client) {
		moq_lite::log::warn(relay_log_target, "bad client setup",
				    moq_lite::log::field("err", to_string(client.error())));
		session->close(moq_lite::to_code(client.error()), moq_lite::to_string(client.error()));
		co_return;
	}
	{
		// The block releases the mutex before the next co_await, so it is not held while the task
		// is suspended. Recording comes before the fault check, so CloseBeforeSetup sessions are
		// listed too.
		std::lock_guard guard(state->lock);
		state->client_setups.push_back(client->bytes);
	}

	// Only the stream is finished. The session stays open until it is closed, which lets a test
	// see how the client reacts to a missing answer.
	if (options.fault == SetupFault::CloseBeforeSetup) {
		(void)stream.writer.finish();
		auto waiting = wait_closed(session);
		co_await std::move(waiting);
		co_return;
	}

	ServerSetup reply{options.version, {}};
	if (options.max_request_id)
		reply.parameters.set_int(moq_lite::parameter_max_request_id, *options.max_request_id);
	auto sending = stream.writer.encode(reply);
	auto sent = co_await std::move(sending);
	if (!sent)
		co_return;
	moq_lite::OriginProducer origin;
	{
		std::lock_guard guard(state->lock);
		++state->set_up;
		origin = state->origin;
	}

	// A client that left the parameter out is treated as having granted a limit of 0.
	const uint64_t max_request_id = client->parameters.get_int(moq_lite::parameter_max_request_id).value_or(0);
	auto running = run_session(std::move(stream), options.version, max_request_id, std::move(origin), session);
	if (options.fault != SetupFault::CloseAfterSetup) {
		co_await std::move(running);
		co_return;
	}
	auto closing = close_later(session, options);
	// Serving ends with whichever comes first: the session itself, or the close after close_delay,
	// 200 ms by default.
	auto racing = moq_lite::race(moq_lite::Order::Fixed, std::move(running), std::move(closing));
	auto raced = co_await std::move(racing);
	(void)raced;
}

} // namespace

MoqRelay::MoqRelay(RelayOptions options) : state_(std::make_shared<State>())
{
	state_->options = std::move(options);
}

MoqRelay::~MoqRelay()
{
	close_sessions(0, "relay gone");
	// Declared outside the locked block, so the handles are destroyed after the mutex is released
	// and cancelling the tasks does not happen under it.
	std::vector<moq_lite::ChildTask<void>> tasks;
	{
		std::lock_guard guard(state_->lock);
		tasks = std::move(state_->tasks);
	}
	// Dropping the handles cancels whatever still runs; each task keeps the state it needs.
}

void MoqRelay::set_options(RelayOptions options)
{
	std::lock_guard guard(state_->lock);
	state_->options = std::move(options);
}

RelayOptions MoqRelay::options() const
{
	std::lock_guard guard(state_->lock);
	return state_->options;
}

namespace {

// Works on the state alone, so that an acceptor can use it without a pointer to the relay. The
// options are copied under the lock, which ties the session to those in force now.
void accept_into(const std::shared_ptr<State> &state, std::shared_ptr<moq_lite::Session> session)
{
	std::lock_guard guard(state->lock);
	// Must come before the next line, which moves the session away.
	state->sessions.push_back(session);
	state->tasks.push_back(moq_lite::spawn_child(serve(state, std::move(session), state->options)));
}

} // namespace

void MoqRelay::accept(std::shared_ptr<moq_lite::Session> session)
{
	accept_into(state_, std::move(session));
}

Acceptor MoqRelay::acceptor() const
{
	return [state = state_](std::shared_ptr<moq_lite::Session> session) { accept_into(state, std::move(session)); };
}

std::vector<std::vector<uint8_t>> MoqRelay::client_setups() const
{
	std::lock_guard guard(state_->lock);
	return state_->client_setups;
}

size_t MoqRelay::sessions_set_up() const
{
	std::lock_guard guard(state_->lock);
	return state_->set_up;
}

// A session counts while something still owns it and poll_closed has no result yet.
size_t MoqRelay::sessions_open() const
{
	std::lock_guard guard(state_->lock);
	size_t open = 0;
	for (const auto &weak : state_->sessions) {
		auto session = weak.lock();
		if (session && !session->poll_closed())
			++open;
	}
	return open;
}

void MoqRelay::close_sessions(uint32_t code, std::string_view reason)
{
	// Strong references are gathered under the lock and closed after it is released, so whatever
	// close sets off may take the same mutex.
	std::vector<std::shared_ptr<moq_lite::Session>> open;
	{
		std::lock_guard guard(state_->lock);
		for (const auto &weak : state_->sessions)
			if (auto session = weak.lock())
				open.push_back(std::move(session));
	}
	for (auto &session : open)
		session->close(code, reason);
}

moq_lite::OriginProducer MoqRelay::origin() const
{
	std::lock_guard guard(state_->lock);
	return state_->origin;
}

} // namespace moq_test_relay
