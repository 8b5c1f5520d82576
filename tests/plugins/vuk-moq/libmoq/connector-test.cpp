// The shipped connector's connection client: built from the configuration, holding the session's
// two origins.
#include <gtest/gtest.h>

#include "libmoq/connector.hpp"
#include "moq-lite/runtime/runtime.hpp"

#include <asio/ip/address.hpp>

using namespace moq_lite;

namespace {

Task<bool> client_holds_the_origins()
{
	OriginProducer publish_origin;
	OriginProducer consume_origin;
	auto config = moq_native::NativeClientConfig::defaults();
	config.bind = asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0);
	auto made = moq::make_client(config, publish_origin.consume(), consume_origin);
	EXPECT_TRUE(made.ok());
	if (!made.ok())
		co_return false;
	auto &client = *made.value();
	EXPECT_TRUE(client.publish.has_value());
	EXPECT_TRUE(client.consume.has_value());
	if (!client.publish || !client.consume)
		co_return false;

	// The client's consumer sees what is published into the publish origin ...
	auto [published, published_consumer] = BroadcastProducer::new_pair();
	EXPECT_TRUE(publish_origin.publish_broadcast(Path("room/a"), published_consumer));
	auto announced = client.publish->try_announced();
	EXPECT_TRUE(announced.has_value() && announced->path == Path("room/a"));
	// ... and what the client publishes lands in the consume origin.
	auto [received, received_consumer] = BroadcastProducer::new_pair();
	EXPECT_TRUE(client.consume->publish_broadcast(Path("room/b"), received_consumer));
	auto found = consume_origin.consume_broadcast("room/b");
	EXPECT_TRUE(found.has_value() && found->is_clone(received_consumer));
	co_return true;
}

} // namespace

TEST(Connector, TheConnectionClientHoldsTheSessionsOrigins)
{
	Runtime runtime;
	runtime.start("connector-test");
	EXPECT_TRUE(runtime.block_on(client_holds_the_origins()));
}

TEST(Connector, TheClientsReaderBufferCapIsSixteenMebibytesByDefault)
{
	EXPECT_EQ(moq_native::NativeClientConfig::defaults().max_reader_buffer, size_t(16) << 20);
}
