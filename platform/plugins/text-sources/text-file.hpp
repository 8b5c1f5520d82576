// The text of a file that a text source shows, read again when the file changes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class text_file {
      public:
	// Follows a new path; true when the text to show changed.
	bool follow(const std::string &path);
	// Reads the file again when its time or size changed; true when the text changed.
	bool refresh();
	const std::string &text() const { return contents; }
	// True while the followed file cannot be read.
	bool missing() const { return reported_missing; }

      private:
	struct stamp {
		std::filesystem::file_time_type time;
		uintmax_t size;
		bool operator==(const stamp &) const = default;
	};
	void read();

	std::string path;
	std::optional<stamp> seen;
	std::string contents;
	bool reported_missing = false;
};
