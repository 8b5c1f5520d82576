// What every importer does with a track it started when it stops: take its rendition out of the
// catalog, publish, and end the track.
#pragma once

#include <string>
#include <string_view>

#include "velk/broadcast.hpp"
#include "velk/model/track-producer.hpp"

namespace velk {

enum class CatalogSection { Video, Audio };

// Logs "ending track" under the importer's target, removes the rendition (and the section when it
// is left empty), publishes the catalog, then releases the track's producer.
void end_media_track(const MediaBroadcast &broadcast, std::string_view target, CatalogSection section,
		     const std::string &name, MediaTrackProducer track);

} // namespace velk
