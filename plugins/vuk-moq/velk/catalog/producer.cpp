// The publishing end of a broadcast's catalog: one shared catalog behind a mutex, republished as a
// new group of the track "catalog.json" every time a guard is released, unless a hold keeps it back.
#include "velk/catalog/producer.hpp"

#include "moq-lite/model/group.hpp"

namespace velk {

// Keeps one catalog and its track in a state shared by producers, guards and holds, all under one
// mutex. A guard gives access for editing, and its end either writes the catalog out or, while
// holds are counted, only notes that a write is due. The last hold to go then does that write. The
// section helpers take no lock, so a caller editing the shared catalog must have a guard.
std::pair<CatalogProducer, moq_lite::TrackConsumer> CatalogProducer::create(Catalog initial)
{
	auto [track, consumer] = moq_lite::Track{std::string(catalog_track_name), catalog_track_priority}.produce();
	auto shared = std::make_shared<Shared>(std::move(track), std::move(initial));
	return {CatalogProducer(std::move(shared)), std::move(consumer)};
}

CatalogGuard CatalogProducer::lock() const
{
	return CatalogGuard(shared_);
}

CatalogHold CatalogProducer::hold() const
{
	return CatalogHold(shared_);
}

// The state is declared before the lock, so it is set first and outlives the lock on destruction.
CatalogGuard::CatalogGuard(std::shared_ptr<CatalogProducer::Shared> shared)
    : shared_(std::move(shared)), lock_(shared_->mutex)
{
}

CatalogGuard::~CatalogGuard()
{
	// A guard that was moved from owns no lock and must not publish; the one it was moved into
	// does.
	if (!lock_.owns_lock())
		return;
	// Every release publishes, edited or not, while the mutex is still held.
	if (shared_->holds > 0)
		shared_->held_back = true;
	else
		shared_->publish();
}

CatalogHold::CatalogHold(std::shared_ptr<CatalogProducer::Shared> shared) : shared_(std::move(shared))
{
	// The mutex is not recursive, so taking a hold while the same thread has a guard would
	// deadlock.
	std::lock_guard guard(shared_->mutex);
	shared_->holds++;
}

CatalogHold &CatalogHold::operator=(CatalogHold &&other) noexcept
{
	if (this != &other) {
		// The hold being replaced is given up first, which may itself publish.
		release();
		shared_ = std::move(other.shared_);
	}
	return *this;
}

void CatalogHold::release()
{
	if (!shared_)
		return;
	std::lock_guard guard(shared_->mutex);
	// With two holds, the first release only counts down to 1; the second reaches 0, clears the
	// mark and publishes if a guard had set it.
	if (--shared_->holds == 0 && std::exchange(shared_->held_back, false))
		shared_->publish();
	shared_.reset();
}

void CatalogProducer::Shared::publish()
{
	std::string json = catalog.to_json();
	moq_lite::GroupProducer group = track.append_group();
	// The frame is created with the exact byte count of the JSON, which the single chunk then
	// fills.
	moq_lite::FrameProducer frame = group.create_frame(json.size());
	frame.write_chunk(moq_lite::Bytes::copy_from(std::string_view(json)));
	std::move(frame).finish();
	std::move(group).finish();
}

template <typename Section, typename Config>
static Section &insert(std::optional<Section> &section, std::string name, Config config)
{
	if (!section)
		section.emplace();
	section->renditions.insert_or_assign(std::move(name), std::move(config));
	return *section;
}

template <typename Section> static void remove(std::optional<Section> &section, std::string_view name)
{
	if (!section)
		return;
	auto entry = section->renditions.find(std::string(name));
	if (entry != section->renditions.end())
		section->renditions.erase(entry);
	// Checked even when the name was not found, so a section that was already empty goes too.
	if (section->renditions.empty())
		section.reset();
}

Video &catalog_section_insert(Catalog &catalog, std::string name, VideoConfig config)
{
	return insert(catalog.video, std::move(name), std::move(config));
}

Audio &catalog_section_insert(Catalog &catalog, std::string name, AudioConfig config)
{
	return insert(catalog.audio, std::move(name), std::move(config));
}

void catalog_section_remove(std::optional<Video> &section, std::string_view name)
{
	remove(section, name);
}

void catalog_section_remove(std::optional<Audio> &section, std::string_view name)
{
	remove(section, name);
}

} // namespace velk
