// The test's RTMP receiving end over libavformat's listening mode.
#include "rtmp-receiver.hpp"

#include "support/wait-until.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace plugin_test {

// The port is free only once the temporary socket is closed, and nothing reserves it afterwards,
// so the caller should bind it soon.
uint16_t free_loopback_port()
{
	uint16_t port = 0;
	close(loopback_listener_socket(port));
	return port;
}

// The port in the address stays 0, so the kernel picks a free one at bind and getsockname reads it
// back. The caller owns the returned descriptor.
int loopback_listener_socket(uint16_t &port)
{
	const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	bind(socket_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
	listen(socket_fd, 4);
	getsockname(socket_fd, reinterpret_cast<sockaddr *>(&address), &length);
	port = ntohs(address.sin_port);
	return socket_fd;
}

int loopback_connection(uint16_t port)
{
	const int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(port);
	// The kernel completes the connection from the listen backlog, so this succeeds even before
	// the other side calls accept.
	if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
		return fd;
	close(fd);
	return -1;
}

namespace {

// Whether the kernel lists a loopback socket listening on the port.
bool port_listening(uint16_t port)
{
	char wanted[32];
	// The table shows the address as a little-endian hex word and the port as four uppercase hex
	// digits: port 1935 gives "0100007F:078F".
	std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port);
	std::ifstream table("/proc/net/tcp");
	std::string line;
	std::getline(table, line);
	while (std::getline(table, line)) {
		std::istringstream fields(line);
		std::string slot, local, remote, state;
		fields >> slot >> local >> remote >> state;
		// State 0A is TCP's LISTEN; a connected socket on the same local port has another state
		// and is passed over.
		if (local == wanted && state == "0A")
			return true;
	}
	return false;
}

// libavformat polls this during blocking network calls, and a nonzero result aborts them, which
// lets the destructor join a thread that still waits for a peer.
int interrupt_when_quitting(void *param)
{
	return static_cast<std::atomic<bool> *>(param)->load() ? 1 : 0;
}

} // namespace

// Members are initialised in declaration order and the thread is declared last, so receive()
// starts with every other field ready.
rtmp_receiver::rtmp_receiver(size_t close_after_packets, uint16_t on_port, size_t stall_after_packets)
    : port(on_port ? on_port : free_loopback_port()), close_after(close_after_packets),
      stall_after(stall_after_packets), thread([this] { receive(); })
{
}

rtmp_receiver::rtmp_receiver(raw_flv_t)
    : port(free_loopback_port()), close_after(std::numeric_limits<size_t>::max()),
      stall_after(std::numeric_limits<size_t>::max()), thread([this] { receive_bytes(); })
{
}

rtmp_receiver::~rtmp_receiver()
{
	{
		// The lock keeps quit from changing between the stalled thread's predicate check and its
		// sleep, which would lose the wakeup. It is released before the join, as the thread may
		// need it to finish.
		std::lock_guard lock(mutex);
		quit = true;
		resumed.notify_all();
	}
	thread.join();
}

void rtmp_receiver::resume_reading()
{
	std::lock_guard lock(mutex);
	reading_resumed = true;
	resumed.notify_all();
}

std::string rtmp_receiver::server() const
{
	return "rtmp://127.0.0.1:" + std::to_string(port) + "/live";
}

bool rtmp_receiver::wait_listening() const
{
	// An open that fails sets finished, which ends the wait early with false.
	return vuk_test::wait_until([&] { return port_listening(port) || finished; }) && !finished;
}

bool rtmp_receiver::wait_for_packets(size_t count) const
{
	// The count is tested again because a connection may end just after delivering enough packets.
	return vuk_test::wait_until([&] { return packets >= count || finished; }) && packets >= count;
}

bool rtmp_receiver::wait_finished() const
{
	return vuk_test::wait_until([&] { return finished.load(); });
}

probed_file rtmp_receiver::received() const
{
	std::lock_guard lock(mutex);
	return file;
}

std::vector<uint8_t> rtmp_receiver::received_bytes() const
{
	std::lock_guard lock(mutex);
	return bytes;
}

void rtmp_receiver::receive_bytes()
{
	AVDictionary *options = nullptr;
	av_dict_set(&options, "listen", "1", 0);
	av_dict_set(&options, "timeout", "180", 0);
	const AVIOInterruptCB interrupt = {interrupt_when_quitting, &quit};
	AVIOContext *io = nullptr;
	const std::string url = server() + "/stream";
	const int opened = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
	av_dict_free(&options);
	if (opened >= 0) {
		{
			std::lock_guard lock(mutex);
			file.opened = true;
		}
		std::vector<uint8_t> buffer(64 * 1024);
		for (int read; (read = avio_read(io, buffer.data(), static_cast<int>(buffer.size()))) > 0;) {
			// Taken only after the blocking read, so received_bytes() need not wait for the
			// network.
			std::lock_guard lock(mutex);
			bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + read);
		}
		avio_closep(&io);
	}
	finished = true;
}

void rtmp_receiver::receive()
{
	AVFormatContext *context = avformat_alloc_context();
	// Set before opening, since the open call itself blocks until a peer connects.
	context->interrupt_callback = {interrupt_when_quitting, &quit};
	AVDictionary *options = nullptr;
	av_dict_set(&options, "listen", "1", 0);
	av_dict_set(&options, "timeout", "180", 0);
	if (stall_after != std::numeric_limits<size_t>::max())
		av_dict_set(&options, "recv_buffer_size", "16384", 0);
	const std::string url = server() + "/stream";
	// On failure libavformat frees the context itself, leaving only the options to release.
	if (avformat_open_input(&context, url.c_str(), av_find_input_format("flv"), &options) < 0) {
		av_dict_free(&options);
		finished = true;
		return;
	}
	av_dict_free(&options);
	{
		std::lock_guard lock(mutex);
		file.opened = true;
		file.format_name = context->iformat->name;
	}
	AVPacket *packet = av_packet_alloc();
	while (packets < close_after && av_read_frame(context, packet) >= 0) {
		std::unique_lock lock(mutex);
		// FLV streams can appear while packets are read, so missing entries are added before
		// stream_index is used: with one recorded and two known, index 1 is appended.
		while (file.streams.size() < context->nb_streams) {
			const AVStream *stream = context->streams[file.streams.size()];
			probed_stream probed;
			probed.time_base_num = stream->time_base.num;
			probed.time_base_den = stream->time_base.den;
			file.streams.push_back(probed);
		}
		const AVCodecParameters *parameters = context->streams[packet->stream_index]->codecpar;
		probed_stream &stream = file.streams[packet->stream_index];
		stream.codec = avcodec_get_name(parameters->codec_id);
		stream.media_type = av_get_media_type_string(parameters->codec_type);
		probed_packet read;
		read.pts = packet->pts;
		read.dts = packet->dts;
		read.duration = packet->duration;
		read.keyframe = (packet->flags & AV_PKT_FLAG_KEY) != 0;
		stream.packets.push_back(read);
		av_packet_unref(packet);
		packets++;
		// Equality makes the stall happen once: with 5, it pauses after the fifth packet. The wait
		// releases the mutex, so received() still works meanwhile.
		if (packets == stall_after)
			resumed.wait(lock, [&] { return quit || reading_resumed; });
	}
	av_packet_free(&packet);
	avformat_close_input(&context);
	finished = true;
}

} // namespace plugin_test
