// The publishing end of a broadcast's catalog: one shared catalog behind a mutex, republished as a
// new group of the track "catalog.json" every time a guard is released, unless a hold keeps it back.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "moq-lite/model/track.hpp"
#include "velk/catalog/catalog.hpp"

namespace velk {

inline constexpr std::string_view catalog_track_name = "catalog.json";
inline constexpr uint8_t catalog_track_priority = 100;

class CatalogGuard;
class CatalogHold;

class CatalogProducer {
      public:
	// The producer, and a consumer of the catalog track for the caller to insert into its broadcast.
	static std::pair<CatalogProducer, moq_lite::TrackConsumer> create(Catalog initial);

	// Blocks until the catalog is free; releasing the guard publishes it.
	CatalogGuard lock() const;
	// Keeps every change back until the hold is released: for an importer that will add its
	// rendition, so that subscribers' first catalog already lists it.
	CatalogHold hold() const;

      private:
	friend class CatalogGuard;
	friend class CatalogHold;
	struct Shared {
		explicit Shared(moq_lite::TrackProducer track, Catalog catalog)
		    : track(std::move(track)), catalog(std::move(catalog))
		{
		}
		std::mutex mutex;
		moq_lite::TrackProducer track;
		Catalog catalog;
		size_t holds = 0;
		bool held_back = false; // a change waits for the last hold to go
		// Under the mutex.
		void publish();
	};
	explicit CatalogProducer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

	std::shared_ptr<Shared> shared_;
};

// Holds the catalog's mutex; its release writes the whole catalog as one group, then unlocks.
class CatalogGuard {
      public:
	CatalogGuard(CatalogGuard &&other) noexcept = default;
	CatalogGuard &operator=(CatalogGuard &&) = delete;
	CatalogGuard(const CatalogGuard &) = delete;
	~CatalogGuard();

	Catalog &operator*() { return shared_->catalog; }
	Catalog *operator->() { return &shared_->catalog; }

      private:
	friend class CatalogProducer;
	explicit CatalogGuard(std::shared_ptr<CatalogProducer::Shared> shared);

	std::shared_ptr<CatalogProducer::Shared> shared_;
	std::unique_lock<std::mutex> lock_;
};

// While it lives, the catalog's changes wait; its release publishes them once, if it was the last.
class CatalogHold {
      public:
	CatalogHold(CatalogHold &&other) noexcept = default;
	CatalogHold &operator=(CatalogHold &&other) noexcept;
	CatalogHold(const CatalogHold &) = delete;
	~CatalogHold() { release(); }

	// Not while a guard of the same catalog is held.
	void release();

      private:
	friend class CatalogProducer;
	explicit CatalogHold(std::shared_ptr<CatalogProducer::Shared> shared);

	std::shared_ptr<CatalogProducer::Shared> shared_;
};

inline CatalogGuard catalog_producer_lock(const CatalogProducer &producer)
{
	return producer.lock();
}

// Adds or replaces a rendition, creating the section (priority 0) when it is absent.
Video &catalog_section_insert(Catalog &catalog, std::string name, VideoConfig config);
Audio &catalog_section_insert(Catalog &catalog, std::string name, AudioConfig config);

// Removes a rendition; a section left without renditions goes as a whole.
void catalog_section_remove(std::optional<Video> &section, std::string_view name);
void catalog_section_remove(std::optional<Audio> &section, std::string_view name);

} // namespace velk
