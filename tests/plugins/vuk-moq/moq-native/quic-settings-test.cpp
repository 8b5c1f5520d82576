// The transport settings as a peer sees them after they cross the wire.
#include "moq-native/quic-settings.hpp"

#include <gtest/gtest.h>

TEST(QuicSettings, PeerSeesOurLimitsAfterEncoding)
{
	ngtcp2_transport_params ours;
	moq_native::quic_transport_params(ours);
	uint8_t wire[256];
	const auto size = ngtcp2_encode_transport_params(wire, sizeof wire,
							 NGTCP2_TRANSPORT_PARAMS_TYPE_CLIENT_HELLO, &ours);
	ASSERT_GT(size, 0);
	ngtcp2_transport_params seen;
	ASSERT_EQ(ngtcp2_decode_transport_params(&seen, NGTCP2_TRANSPORT_PARAMS_TYPE_CLIENT_HELLO, wire,
						 static_cast<size_t>(size)),
		  0);

	struct Case {
		const char *name;
		uint64_t value;
		uint64_t expected;
	};
	const Case cases[] = {
		{"max_idle_timeout", seen.max_idle_timeout, 10 * NGTCP2_SECONDS},
		{"initial_max_streams_bidi", seen.initial_max_streams_bidi, 100},
		{"initial_max_streams_uni", seen.initial_max_streams_uni, 100},
		{"initial_max_stream_data_bidi_local", seen.initial_max_stream_data_bidi_local, 1'250'000},
		{"initial_max_stream_data_bidi_remote", seen.initial_max_stream_data_bidi_remote, 1'250'000},
		{"initial_max_stream_data_uni", seen.initial_max_stream_data_uni, 1'250'000},
		{"initial_max_data", seen.initial_max_data, (uint64_t(1) << 62) - 1},
		{"max_datagram_frame_size", seen.max_datagram_frame_size, 65535},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(QuicSettings, KeepsDatagramsAtTheInitialSize)
{
	ngtcp2_settings settings;
	moq_native::quic_settings(settings, 1234);
	EXPECT_EQ(settings.max_tx_udp_payload_size, 1200u);
	EXPECT_NE(settings.no_pmtud, 0);
	EXPECT_EQ(settings.initial_ts, 1234u);
	EXPECT_EQ(settings.max_stream_window, 1'250'000u);
}
