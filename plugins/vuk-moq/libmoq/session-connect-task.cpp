// The session connect task: the client's side of the MoQ set-up exchange on a new stream, the
// choice of flavour by the server's version, and the wait for the established session's end.
#include "libmoq/session-connect-task.hpp"

#include "libmoq/connector.hpp"
#include "moq-lite/stream/stream.hpp"
#include "moq-lite/ietf/session.hpp"
#include "moq-lite/lite/session-lite.hpp"
#include "moq-lite/log/log.hpp"
#include "moq-lite/log/targets.hpp"
#include "moq-lite/parameters.hpp"
#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/spawn.hpp"
#include "moq-lite/setup.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace moq {

namespace {

using moq_lite::Result;
constexpr std::string_view connect_target = moq_lite::log::targets::client;

// Closes the transport session when the task goes without a running session behind it (a failed
// set-up, or a cancel at any point), as the session handle's owner would on release.
class SessionCloser {
      public:
	explicit SessionCloser(std::shared_ptr<moq_lite::Session> session) : session_(std::move(session)) {}
	// A copy would share the session and close it a second time from its own destructor.
	SessionCloser(const SessionCloser &) = delete;
	SessionCloser &operator=(const SessionCloser &) = delete;
	// Runs on each way out of the connect task, including the destruction of a suspended
	// coroutine, and closes with the code and reason held at that moment.
	~SessionCloser()
	{
		if (session_)
			session_->close(code_, reason_);
	}

	// Only records why; the close itself waits for the destructor. Without this call the session
	// closes as cancelled.
	void fail(const moq_lite::Error &error)
	{
		code_ = moq_lite::to_code(error);
		reason_ = moq_lite::to_string(error);
	}

      private:
	std::shared_ptr<moq_lite::Session> session_;
	uint32_t code_ = moq_lite::to_code(moq_lite::Error::Cancel);
	std::string reason_ = moq_lite::to_string(moq_lite::Error::Cancel);
};

// The set-up message offers the versions of client_versions. set_up keeps the message after
// sending it, because a version error reports the offered list next to the server's choice.
moq_lite::Client client_setup()
{
	moq_lite::Parameters parameters;
	parameters.set_int(moq_lite::parameter_max_request_id, moq_lite::client_max_request_id);
	const std::string_view name = moq_lite::implementation_identifier;
	parameters.set_bytes(moq_lite::parameter_implementation, std::vector<uint8_t>(name.begin(), name.end()));
	return moq_lite::Client{
		moq_lite::Version::Ietf14,
		std::vector<uint64_t>(moq_lite::client_versions.begin(), moq_lite::client_versions.end()),
		moq_lite::encode_parameters(parameters)};
}

// The lite session owns the set-up stream's writing half too: releasing it would reset the stream.
moq_lite::Task<void> run_lite(moq_lite::Writer setup_writer, moq_lite::Reader setup_reader,
			      moq_lite::lite::Publisher publisher, moq_lite::lite::Subscriber subscriber,
			      moq_lite::OneshotSender<> init, std::shared_ptr<moq_lite::Session> session)
{
	auto running = moq_lite::lite_session_task(std::move(setup_reader), std::move(publisher), std::move(subscriber),
						   std::move(init), std::move(session));
	co_await std::move(running);
	(void)setup_writer;
}

// Spawns the session and waits until it signals through init that it has started. The session runs
// as a task of its own, so it goes on after this one returns.
moq_lite::Task<Result<void>> start_lite(std::shared_ptr<moq_lite::Session> session, moq_lite::Stream stream,
					uint64_t version, std::optional<moq_lite::OriginConsumer> publish,
					std::optional<moq_lite::OriginProducer> consume, size_t max_buffer)
{
	moq_lite::lite::Publisher publisher(session, std::move(publish), version);
	moq_lite::lite::Subscriber subscriber(session, std::move(consume), version);
	// Both limits have to be set before the halves are moved into the spawned task below.
	publisher.max_buffer = max_buffer;
	subscriber.max_buffer = max_buffer;
	auto [init, started] = moq_lite::oneshot<>();
	moq_lite::spawn(run_lite(std::move(stream.writer), std::move(stream.reader), std::move(publisher),
				 std::move(subscriber), std::move(init), session));
	auto receiving = started.recv();
	auto signal = co_await std::move(receiving);
	// No value means the sending side went away without a start signal, which is answered as a
	// cancel.
	if (!signal)
		co_return moq_lite::Error::Cancel;
	co_return Result<void>();
}

// Unlike start_lite this does not wait for a start signal: once the parameters decode, the session
// is spawned and success is returned. An error here therefore means that no session task was
// started.
Result<void> start_ietf(std::shared_ptr<moq_lite::Session> session, moq_lite::Stream stream,
			const moq_lite::Server &server, std::optional<moq_lite::OriginConsumer> publish,
			std::optional<moq_lite::OriginProducer> consume, size_t max_buffer)
{
	// The cursor reads the parameters out of server, which is only borrowed; decoding finishes
	// before this function returns, and the spawned task receives just the number taken from them.
	moq_lite::Cursor cursor(server.parameters.span());
	auto parameters = moq_lite::decode_parameters(cursor);
	if (!parameters)
		return moq_lite::Error::Decode(std::move(parameters).error());
	// A server that leaves the parameter out is treated as allowing 0.
	const uint64_t max_request_id = parameters->get_int(moq_lite::parameter_max_request_id).value_or(0);
	moq_lite::spawn(moq_lite::ietf::ietf_session_task(std::move(session), std::move(stream), std::move(publish),
							  std::move(consume), true, max_request_id, max_buffer));
	return Result<void>();
}

// Steps from the set-up stream to a started session; the version the server chose.
moq_lite::Task<Result<uint64_t>> set_up(std::shared_ptr<moq_lite::Session> session,
					std::optional<moq_lite::OriginConsumer> publish,
					std::optional<moq_lite::OriginProducer> consume, size_t max_buffer)
{
	// The exchange runs strictly in order on this one stream: open, send the client's set-up, read
	// the server's, then hand the stream to the chosen session. An error at any step ends the
	// set-up with that error.
	auto opening = moq_lite::Stream::open(*session, moq_lite::expect_ietf14_setup, max_buffer);
	auto opened = co_await std::move(opening);
	if (!opened)
		co_return std::move(opened).error();
	moq_lite::Stream stream = std::move(opened).value();

	const moq_lite::Client client = client_setup();
	moq_lite::log::trace(connect_target, "sending client setup",
			     moq_lite::log::field("client", debug_string(client)));
	auto sending = stream.writer.encode(client);
	auto sent = co_await std::move(sending);
	if (!sent)
		co_return std::move(sent).error();

	auto reading = stream.reader.decode<moq_lite::Server>();
	auto server = co_await std::move(reading);
	if (!server)
		co_return std::move(server).error();
	moq_lite::log::trace(connect_target, "received server setup",
			     moq_lite::log::field("server", debug_string(*server)));

	const uint64_t version = server->version;
	const auto flavour = moq_lite::flavour_of(version);
	// The server names a single version. One that belongs to no known flavour ends the set-up
	// here, before any session task is spawned.
	if (!flavour)
		co_return moq_lite::Error::Version(client.versions, {version});
	// Just one branch runs, so stream, publish and consume are each moved once; none of them may
	// be used after this choice.
	if (*flavour == moq_lite::Flavour::Lite) {
		auto starting = start_lite(session, std::move(stream), version, std::move(publish), std::move(consume),
					   max_buffer);
		auto started = co_await std::move(starting);
		if (!started)
			co_return std::move(started).error();
	} else {
		auto started = start_ietf(session, std::move(stream), *server, std::move(publish), std::move(consume),
					  max_buffer);
		if (!started)
			co_return std::move(started).error();
	}
	co_return version;
}

} // namespace

// Ends with an Error in every case, since even a session that ran well ends at some point.
// Failures up to the end of the set-up give the Connect kind, and the end of an established
// session gives Moq. The final error is returned to whoever awaits the task; on_status is called
// here only for the successful connection.
moq_lite::Task<Error> session_connect_task(moq_native::Url url, std::optional<moq_lite::OriginConsumer> publish,
					   std::optional<moq_lite::OriginProducer> consume, moq_callback on_status,
					   void *user)
{
	const moq_native::NativeClientConfig config = moq_native::NativeClientConfig::defaults();
	const size_t max_buffer = config.max_reader_buffer;
	// The client gets a consumer of its own: the session halves take the one given.
	std::optional<moq_lite::OriginConsumer> client_publish;
	if (publish)
		client_publish = publish->consume_prefix({moq_lite::Path()});
	// consume is copied here, not moved, because set_up needs it again below.
	auto connecting = connect_transport(std::move(url), config, std::move(client_publish), consume);
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return Error{ErrorKind::Connect, connected.error().text()};
	std::shared_ptr<moq_lite::Session> session = std::move(connected).value();
	// Created before the next suspension, so that a cancel during the set-up already closes the
	// session.
	SessionCloser closer(session);

	// Having neither origin is allowed: the warning is logged and the set-up goes on.
	if (!publish && !consume)
		moq_lite::log::warn(connect_target, "not publishing or consuming anything");

	auto setting_up = set_up(session, std::move(publish), std::move(consume), max_buffer);
	auto version = co_await std::move(setting_up);
	if (!version) {
		// Has to come before the return, which destroys closer: the peer then gets this error's
		// code and text in place of the cancel default.
		closer.fail(version.error());
		co_return Error{ErrorKind::Connect, moq_lite::to_string(version.error())};
	}
	moq_lite::log::debug(connect_target, "connected", moq_lite::log::field("version", *version));

	const moq_lite::SharedSession shared = moq_lite::session_into_shared(session);
	// Reached only once set_up has succeeded, so status 0 tells the caller that the session is
	// connected. A null callback is skipped.
	if (on_status)
		on_status(user, 0);

	auto closing = shared.closed();
	// The task stays suspended here for the life of the session, keeping closer alive; destroying
	// the task during this wait closes the session as cancelled.
	auto reason = co_await std::move(closing);
	co_return Error{ErrorKind::Moq, moq_lite::to_string(moq_lite::Error::Transport(std::move(reason)))};
}

} // namespace moq
