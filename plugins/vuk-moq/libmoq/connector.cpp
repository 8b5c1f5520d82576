// The connector in use, behind a lock because tests replace it from their own thread, and the
// shipped one: the connection client.
#include "libmoq/connector.hpp"

#include "moq-native/native-client.hpp"

#include <mutex>
#include <utility>

namespace moq {

namespace {

std::mutex connector_lock;
Connector installed;

moq_lite::Task<ConnectResult> connect_with_client(moq_native::Url url)
{
	auto created = moq_native::NativeClient::create(moq_native::NativeClientConfig::defaults());
	if (!created)
		co_return std::move(created).error();
	// The client goes when this task ends; the transport session keeps what it needs.
	std::unique_ptr<moq_native::NativeClient> client = std::move(created).value();
	auto connecting = client->connect(std::move(url));
	auto connected = co_await std::move(connecting);
	if (!connected)
		co_return std::move(connected).error();
	co_return std::move(connected).value().session;
}

} // namespace

void set_connector(Connector connector)
{
	std::lock_guard guard(connector_lock);
	installed = std::move(connector);
}

moq_lite::Task<ConnectResult> connect_transport(moq_native::Url url)
{
	Connector connector;
	{
		std::lock_guard guard(connector_lock);
		connector = installed;
	}
	if (!connector) {
		auto connecting = connect_with_client(std::move(url));
		co_return co_await std::move(connecting);
	}
	// The copy stays in this frame while its task runs: a coroutine lambda's captures live in it.
	auto connecting = connector(std::move(url));
	co_return co_await std::move(connecting);
}

} // namespace moq
