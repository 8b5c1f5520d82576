// Reads PEM files section by section, for the trust anchors given as files.
#include "moq-native/tls/pem-reader.hpp"

#include <gnutls/gnutls.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace moq_native {

namespace {

constexpr size_t read_buffer_size = 8 * 1024;
// A section larger than this is not a certificate anyone would use as a root.
constexpr size_t section_limit = 1024 * 1024;

// Only the end of the line is trimmed, which covers files with CRLF line ends; leading blanks stay
// and keep a line from being a marker.
std::string_view trim_line(std::string_view line)
{
	while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
		line.remove_suffix(1);
	return line;
}

// For "-----BEGIN CERTIFICATE-----" and kind "BEGIN", 5 + 5 characters go first, then the space
// and the five closing dashes, leaving "CERTIFICATE". A marker with an empty label does not count.
bool section_marker(std::string_view line, std::string_view kind, std::string &label)
{
	const std::string_view head = std::string_view("-----");
	if (!line.starts_with(head) || !line.substr(5).starts_with(kind))
		return false;
	line.remove_prefix(5 + kind.size());
	if (!line.starts_with(' ') || !line.ends_with(head))
		return false;
	line.remove_prefix(1);
	line.remove_suffix(5);
	label = std::string(line);
	return !label.empty();
}

} // namespace

moq_lite::Result<std::vector<uint8_t>, PemError> read_first_certificate(const std::string &path)
{
	std::vector<char> buffer(read_buffer_size);
	std::ifstream file;
	// The buffer is set before opening, as the standard library may ignore it later, and is
	// declared before the stream so that it outlives it.
	file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
	// Streams need not set errno, so it is cleared first and a fallback is used if it is still
	// zero.
	errno = 0;
	file.open(path, std::ios::binary);
	if (!file.is_open())
		return moq_lite::failure(
			PemError{"failed to open root cert file", std::strerror(errno ? errno : ENOENT)});

	std::string line;
	std::string label;
	std::string section;
	bool inside = false;
	while (std::getline(file, line)) {
		const std::string_view text = trim_line(line);
		if (!inside) {
			if (section_marker(text, "BEGIN", label)) {
				inside = true;
				// The marker lines are kept in the section, because the decoder looks for them
				// itself.
				section.assign(text);
				section += '\n';
			}
			continue;
		}
		section.append(text);
		section += '\n';
		if (section.size() > section_limit)
			return moq_lite::failure(PemError{"failed to read root cert", "section too large"});
		std::string end_label;
		if (!section_marker(text, "END", end_label))
			continue;
		// Sections cannot nest, so an end marker with another label means a damaged file.
		if (end_label != label)
			return moq_lite::failure(PemError{"failed to read root cert", "mismatched section end"});
		inside = false;
		// Other sections, such as a private key, are dropped, and the search goes on with the next
		// BEGIN.
		if (label != "CERTIFICATE" && label != "X509 CERTIFICATE" && label != "TRUSTED CERTIFICATE")
			continue;
		gnutls_datum_t pem{reinterpret_cast<unsigned char *>(section.data()),
				   static_cast<unsigned>(section.size())};
		gnutls_datum_t der{};
		const int rc = gnutls_pem_base64_decode2(label.c_str(), &pem, &der);
		if (rc < 0)
			return moq_lite::failure(PemError{"failed to read root cert", gnutls_strerror(rc)});
		std::vector<uint8_t> bytes(der.data, der.data + der.size);
		gnutls_free(der.data);
		return bytes;
	}
	// The loop ends the same way for a read error, a file cut off inside a section and one without
	// certificates, so they are told apart here, the read error first.
	if (file.bad())
		return moq_lite::failure(PemError{"failed to read root cert", std::strerror(errno ? errno : EIO)});
	if (inside)
		return moq_lite::failure(PemError{"failed to read root cert", "unterminated section"});
	return moq_lite::failure(PemError{"no roots found", ""});
}

} // namespace moq_native
