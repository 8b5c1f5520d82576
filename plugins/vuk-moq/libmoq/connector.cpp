// The connector in use, behind a lock because tests replace it from their own thread, and the
// shipped one: the connection client.
#include "libmoq/connector.hpp"

#include "moq-native/client/native-client.hpp"

#include <mutex>
#include <utility>

namespace moq {

namespace {

std::mutex connector_lock;
Connector installed;

moq_lite::Task<ConnectResult> connect_with_client(moq_native::Url url, moq_native::NativeClientConfig config,
						  std::optional<moq_lite::OriginConsumer> publish,
						  std::optional<moq_lite::OriginProducer> consume)
{
	auto created = make_client(std::move(config), std::move(publish), std::move(consume));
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

moq_lite::Result<std::unique_ptr<moq_native::NativeClient>, moq_native::ClientError>
make_client(moq_native::NativeClientConfig config, std::optional<moq_lite::OriginConsumer> publish,
	    std::optional<moq_lite::OriginProducer> consume)
{
	auto created = moq_native::NativeClient::create(std::move(config));
	if (!created)
		return std::move(created).error();
	std::unique_ptr<moq_native::NativeClient> client = std::move(created).value();
	client->publish = std::move(publish);
	client->consume = std::move(consume);
	return client;
}

void set_connector(Connector connector)
{
	std::lock_guard guard(connector_lock);
	installed = std::move(connector);
}

moq_lite::Task<ConnectResult> connect_transport(moq_native::Url url, moq_native::NativeClientConfig config,
						std::optional<moq_lite::OriginConsumer> publish,
						std::optional<moq_lite::OriginProducer> consume)
{
	Connector connector;
	{
		std::lock_guard guard(connector_lock);
		connector = installed;
	}
	if (!connector) {
		auto connecting =
			connect_with_client(std::move(url), std::move(config), std::move(publish), std::move(consume));
		co_return co_await std::move(connecting);
	}
	// The copy stays in this frame while its task runs: a coroutine lambda's captures live in it.
	auto connecting = connector(std::move(url));
	co_return co_await std::move(connecting);
}

} // namespace moq
