// Where a run's packets reach a stop asked for at a time: every picture and sound captured before
// it is written, what is decoded from that time on is not.
#pragma once

#include "libvuk/vuk.h"

#include <cstdint>

class run_stop_point {
      public:
	// A new run: no stop asked, the encoder's delay not yet known.
	void reset();
	// The stop's time on the core's clock, in nanoseconds.
	void ask(uint64_t stop_ns) { stop_time_ns = stop_ns; }
	bool asked() const { return stop_time_ns != 0; }
	// Whether the packet is decoded at or after the stop, so that it and all after it stay out.
	// Every packet of the run goes through here: the first picture tells the video's delay.
	bool reached(const vuk_encoder_packet &packet);

      private:
	uint64_t stop_time_ns = 0;
	// How far a picture's decode time is dated ahead of its capture: the core dates the first
	// picture's decode at its capture, while an encoder that reorders decodes it earlier.
	int64_t video_lead_usec = 0;
	bool video_lead_known = false;
};
