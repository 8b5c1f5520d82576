// What the MoQ source's and output's properties say of an http:// relay address.
#pragma once

namespace vuk_moq {

// The certificate's fingerprint comes over plain TCP, so only a loopback relay is known to be the
// one that answers.
inline constexpr const char *http_address_note =
	"An http:// address is not authenticated unless it names this computer (127.0.0.1, ::1 or "
	"localhost): anyone on the way could stand in for the relay and read or change the stream. Use "
	"https:// for a relay elsewhere.";

} // namespace vuk_moq
