// What every importer does with a track it started when it stops: take its rendition out of the
// catalog, publish, and end the track.
#include "velk/import/media-track.hpp"

#include "moq-lite/log/log.hpp"

namespace velk {

void end_media_track(const MediaBroadcast &broadcast, std::string_view target, CatalogSection section,
		     const std::string &name, MediaTrackProducer)
{
	moq_lite::log::debug(target, "ending track", moq_lite::log::field("name", name));
	{
		CatalogGuard catalog = broadcast.catalog.lock();
		if (section == CatalogSection::Video)
			catalog_section_remove(catalog->video, name);
		else
			catalog_section_remove(catalog->audio, name);
	}
	// The track ends after the catalog without it is out, when the producer goes at the return.
}

} // namespace velk
