// The transport settings as a peer sees them after they cross the wire.
#include "moq-native/quic/settings.hpp"

#include "quic-server.hpp"

#include <gtest/gtest.h>

TEST(QuicSettings, PeerSeesOurLimitsAfterEncoding)
{
	ngtcp2_transport_params ours;
	moq_native::quic_transport_params(ours);
	uint8_t wire[256];
	const auto size =
		ngtcp2_encode_transport_params(wire, sizeof wire, NGTCP2_TRANSPORT_PARAMS_TYPE_CLIENT_HELLO, &ours);
	// ngtcp2 returns the number of bytes written or a negative error, so this check must come
	// before the cast to `size_t` below.
	ASSERT_GT(size, 0);
	ngtcp2_transport_params seen;
	ASSERT_EQ(ngtcp2_decode_transport_params(&seen, NGTCP2_TRANSPORT_PARAMS_TYPE_CLIENT_HELLO, wire,
						 static_cast<size_t>(size)),
		  0);

	expect_our_transport_params(seen, "after encoding");
}

TEST(QuicSettings, KeepsDatagramsAtTheInitialSize)
{
	ngtcp2_settings settings;
	moq_native::quic_settings(settings, 1234);
	// QUIC requires every path to carry datagrams of 1200 bytes. With path MTU discovery off as
	// well, no larger probes are sent.
	EXPECT_EQ(settings.max_tx_udp_payload_size, 1200u);
	EXPECT_NE(settings.no_pmtud, 0);
	EXPECT_EQ(settings.initial_ts, 1234u);
	EXPECT_EQ(settings.max_stream_window, 1'250'000u);
}
