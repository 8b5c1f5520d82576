// vuk-moq-test-relay: the test relay as a program. Options choose the faults; it prints its port,
// roots file and fingerprint, then serves until its lifetime ends or it is interrupted.
#include "relay/test-relay.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Written by the signal handler and polled by the loop in main. A volatile sig_atomic_t is a type
// the standard lets a handler write while normal code reads it.
volatile std::sig_atomic_t interrupted = 0;

// Does nothing but set the flag, because few library calls are allowed inside a signal handler.
// The loop in main does the actual stopping.
void on_signal(int)
{
	interrupted = 1;
}

void usage()
{
	std::cerr << "usage: vuk-moq-test-relay [options]\n"
		     "  --port N                  UDP and TCP port (default: a free one)\n"
		     "  --no-udp                  do not listen on UDP\n"
		     "  --version V               server setup version (default 0xff0dad02)\n"
		     "  --no-max-request-id       leave parameter 2 out of the server setup\n"
		     "  --close-before-setup      end the setup stream without an answer\n"
		     "  --close-after-setup MS    close each session MS after its setup\n"
		     "  --close-code N            code of that close\n"
		     "  --quic-delay MS           hold each QUIC handshake back\n"
		     "  --settings-delay MS       hold the HTTP/3 SETTINGS back\n"
		     "  --connect-status N        answer to the WebTransport CONNECT\n"
		     "  --wrong-certificate       present a certificate nobody names\n"
		     "  --fingerprint-status N    status of /certificate.sha256\n"
		     "  --fingerprint-body TEXT   body of /certificate.sha256\n"
		     "  --malformed-catalog PATH  offer PATH with the catalog \"{\"\n"
		     "  --slow-groups PATH        offer PATH with overlapping video groups\n"
		     "  --lifetime MS             stop after MS\n";
}

// Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10. stoull
// throws on empty text, on text without leading digits and on overflow, and each of these becomes
// false.
bool parse_number(std::string_view text, uint64_t &out)
{
	try {
		size_t used = 0;
		out = std::stoull(std::string(text), &used, 0);
		// stoull stops at the first character it can't use, so "80x" parses as 80 with used at 2.
		// Comparing with the size of 3 rejects it. The output is already overwritten by then, so
		// callers must check the result first.
		return used == text.size();
	} catch (const std::exception &) {
		return false;
	}
}

} // namespace

int main(int argc, char **argv)
{
	using namespace moq_test_relay;
	TestRelayOptions options;
	for (int i = 1; i < argc; ++i) {
		const std::string_view option = argv[i];
		// Captures the loop index by reference and advances it, so the loop doesn't read the value
		// as the next option. Call it once per option; a second call would consume another
		// argument.
		auto value = [&]() -> std::string_view {
			if (i + 1 >= argc) {
				std::cerr << option << " needs a value\n";
				std::exit(2);
			}
			return argv[++i];
		};
		// The limit is inclusive and is checked before callers narrow the result, so the casts
		// below lose nothing: "--port 65536" exits with 2 instead of wrapping to 0.
		auto number = [&](uint64_t limit) -> uint64_t {
			const std::string_view text = value();
			uint64_t out = 0;
			if (!parse_number(text, out) || out > limit) {
				std::cerr << option << ": bad number " << text << "\n";
				std::exit(2);
			}
			return out;
		};
		auto millis = [&] { return std::chrono::milliseconds(number(UINT32_MAX)); };
		if (option == "--port")
			options.port = static_cast<uint16_t>(number(65535));
		else if (option == "--no-udp")
			options.udp = false;
		else if (option == "--version")
			options.moq.version = number((uint64_t(1) << 62) - 1);
		else if (option == "--no-max-request-id")
			options.moq.max_request_id.reset();
		else if (option == "--close-before-setup")
			options.moq.fault = SetupFault::CloseBeforeSetup;
		else if (option == "--close-after-setup") {
			// Shares the fault field with --close-before-setup, so whichever option comes last
			// wins.
			options.moq.fault = SetupFault::CloseAfterSetup;
			options.moq.close_delay = millis();
		} else if (option == "--close-code")
			options.moq.close_code = static_cast<uint32_t>(number(UINT32_MAX));
		else if (option == "--quic-delay")
			options.quic_delay = millis();
		else if (option == "--settings-delay")
			options.settings_delay = millis();
		else if (option == "--connect-status")
			options.connect_status = static_cast<uint16_t>(number(999));
		else if (option == "--wrong-certificate")
			options.wrong_certificate = true;
		else if (option == "--fingerprint-status")
			options.fingerprint_status = static_cast<int>(number(999));
		else if (option == "--fingerprint-body")
			options.fingerprint_body = std::string(value());
		else if (option == "--malformed-catalog")
			options.malformed_catalog = std::string(value());
		else if (option == "--slow-groups")
			options.slow_groups = SlowGroups{std::string(value())};
		else if (option == "--lifetime")
			options.lifetime = millis();
		else if (option == "--help" || option == "-h") {
			usage();
			return 0;
		} else {
			std::cerr << "unknown option " << option << "\n";
			usage();
			return 2;
		}
	}

	auto started = TestRelay::start(options);
	if (!started) {
		std::cerr << "vuk-moq-test-relay: " << started.error() << "\n";
		return 1;
	}
	// Valid only after the error check above; the move takes the relay out of the result.
	auto relay = std::move(started).value();
	// Installed before the details are printed, so a parent process that signals after reading
	// them gets the normal exit with 0.
	std::signal(SIGINT, on_signal);
	std::signal(SIGTERM, on_signal);
	// The closing endl flushes, so a reader on a pipe gets these lines while the relay is still
	// running.
	std::cout << "port " << relay->port() << "\n"
		  << "roots " << relay->roots_file() << "\n"
		  << "fingerprint " << relay->fingerprint() << std::endl;
	// Each wait lasts at most about 100 ms, which bounds how long a signal goes unnoticed.
	while (!interrupted && !relay->wait_stopped(std::chrono::milliseconds(100))) {
	}
	return 0;
}
