// Name lookup for connection attempts, off the runtime thread.
#include "moq-native/client/name-lookup.hpp"

#include "moq-lite/runtime/oneshot.hpp"
#include "moq-lite/runtime/runtime.hpp"

#include <asio/ip/udp.hpp>

namespace moq_native {

using Answer = moq_lite::Result<asio::ip::udp::endpoint, ClientError>;

moq_lite::Task<Answer> lookup_first_address(std::string host, uint16_t port)
{
	// The answer comes through a one-shot channel rather than the resolver's own completion, so
	// that a dropped task need not wait for the system resolver to return.
	auto [sender, receiver] = moq_lite::oneshot<Answer>();
	asio::ip::udp::resolver resolver(moq_lite::Runtime::current()->executor());
	resolver.async_resolve(
		host, std::to_string(port), asio::ip::udp::resolver::numeric_service,
		[sender = std::move(sender)](const asio::error_code &error,
					     const asio::ip::udp::resolver::results_type &results) mutable {
			if (error)
				sender.send(moq_lite::failure(ClientError{"failed DNS lookup", error.message()}));
			else if (results.empty())
				sender.send(moq_lite::failure(ClientError{"no DNS entries", ""}));
			else
				sender.send(results.begin()->endpoint());
		});
	auto answering = receiver.recv();
	auto answer = co_await std::move(answering);
	if (!answer)
		co_return moq_lite::failure(ClientError{"failed DNS lookup", "resolver gone"});
	co_return std::move(*answer);
}

} // namespace moq_native
