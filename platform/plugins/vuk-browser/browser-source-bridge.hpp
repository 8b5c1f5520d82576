// What a browser source's page on Qt's GUI thread shares with the core's threads: the source its
// frames go to, until the source is destroyed, and the reason its page last failed to load.
#pragma once

#include "libvuk/vuk.h"

#include <mutex>
#include <string>

class QImage;

class browser_source_bridge {
      public:
	explicit browser_source_bridge(vuk_source *source) : source(source) {}

	// A picture in QImage::Format_ARGB32, which is BGRA in memory here.
	void output(const QImage &picture);
	// Empties the source's picture.
	void clear();
	// Nothing reaches the source once this returns, not even from a grab in flight.
	void close();

	// A change tells the source's open properties to read them again.
	void set_load_error(std::string error);
	std::string load_error() const;
	// The source's name for log lines; empty once closed.
	std::string source_name() const;

      private:
	// Re-entered when a properties view reads the error back while being told of it.
	mutable std::recursive_mutex mutex;
	vuk_source *source;
	std::string error;
};
