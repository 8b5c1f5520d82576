// The QUIC transport settings every connection of the client (and the test server) starts from.
#include "moq-native/quic/settings.hpp"

#include "moq-native/library-logs.hpp"

#include "moq-lite/log/log.hpp"
#include "moq-native/log-targets.hpp"

namespace moq_native {

namespace {

// The parameter type does the conversion: a duration in seconds becomes nanoseconds on the way in,
// the unit ngtcp2 counts in, so 10 s arrives as 10'000'000'000.
ngtcp2_duration nanoseconds(std::chrono::nanoseconds duration)
{
	return static_cast<ngtcp2_duration>(duration.count());
}

} // namespace

void quic_settings(ngtcp2_settings &settings, ngtcp2_tstamp now)
{
	// Has to come first: it fills the whole struct, so a field set before it would be lost.
	ngtcp2_settings_default(&settings);
	settings.initial_ts = now;
	settings.max_tx_udp_payload_size = quic_max_payload;
	settings.no_tx_udp_payload_size_shaping = 0;
	settings.no_pmtud = 1;
	// The same value as the initial stream credit in quic_transport_params, which leaves ngtcp2's
	// window tuning no room to grow a stream's window.
	settings.max_stream_window = quic_stream_window;
	settings.max_window = quic_connection_window;
	if (moq_lite::log::enabled(targets::ngtcp2, moq_lite::log::Level::Trace))
		settings.log_printf = &ngtcp2_log;
}

void quic_transport_params(ngtcp2_transport_params &params)
{
	ngtcp2_transport_params_default(&params);
	params.max_idle_timeout = nanoseconds(quic_idle_timeout);
	params.initial_max_streams_bidi = quic_max_streams;
	params.initial_max_streams_uni = quic_max_streams;
	params.initial_max_stream_data_bidi_local = quic_stream_window;
	params.initial_max_stream_data_bidi_remote = quic_stream_window;
	params.initial_max_stream_data_uni = quic_stream_window;
	// The largest value a QUIC variable-length integer holds, so in practice the per-stream
	// windows and stream counts limit the peer.
	params.initial_max_data = quic_connection_window;
	params.max_datagram_frame_size = quic_max_datagram_frame;
}

} // namespace moq_native
