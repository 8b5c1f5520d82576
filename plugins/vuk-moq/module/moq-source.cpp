// The MoQ source's connection: settings, reconnects by generation, the session, the consumed
// broadcast, its catalogs and the video track whose frames it decodes.
#include "module/moq-source.hpp"

#include "module/http-address-note.hpp"
#include "module/moq-entries.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/url-for-log.h"
#include "libvuk/vuk-properties.h"

#include <chrono>
#include <string>
#include <thread>

namespace vuk_moq {
namespace {

using namespace std::chrono_literals;

// A relay may announce a broadcast a little after the session is up; IETF relays answer before
// any announcement came.
constexpr auto consume_retry_interval = 100ms;
// With the 100 ms interval, 50 tries give a missing broadcast about 5 seconds to appear before it
// is reported.
constexpr int consume_retries = 50;

MoqSource *source_of(void *data)
{
	return static_cast<MoqSource *>(data);
}

// Gives a %s format a valid pointer even without a value. The result points into text, so text
// must outlive its use.
const char *printable(const std::optional<std::string> &text)
{
	return text ? text->c_str() : "(null)";
}

// With nothing stored, null and empty both count as unchanged, so a fresh source with blank
// settings does nothing. Once a value is stored, null counts as a change, and so does any
// different text.
bool setting_changed(const std::optional<std::string> &stored, const char *text)
{
	if (!stored)
		return text && *text;
	return !text || *stored != text;
}

bool set_and_valid(const std::optional<std::string> &text)
{
	return text && !text->empty();
}

// Closes an id of the source and marks it none (-1).
void close_id(int32_t &id, int32_t (*close)(int32_t))
{
	if (id == -1)
		return;
	close(id);
	id = -1;
}

} // namespace

// The context holds a raw pointer back to this object but is shared with tickets and waiting
// threads, so they can outlive the source and find it gone.
MoqSource::MoqSource(vuk_source *source) : source_(source), context_(std::make_shared<Context>(this))
{
	frame_.format = VIDEO_FORMAT_RGBA;
}

const char *MoqSource::get_name(void *)
{
	return "Moq Source (MoQ)";
}

// Applying the settings already starts the first connection when both are filled in, so callbacks
// may arrive before this returns.
void *MoqSource::create(vuk_data *settings, vuk_source *source)
{
	auto created = std::make_unique<MoqSource>(source);
	created->apply(settings);
	return created.release();
}

void MoqSource::destroy(void *data)
{
	// Owns the object until the end of the function, so it is freed after the mutex is released
	// and the pause is over.
	std::unique_ptr<MoqSource> self(source_of(data));
	// First: a callback running now ends before this returns, and later ones find nothing.
	self->context_->clear();
	{
		std::lock_guard guard(self->mutex_);
		// Set under the mutex together with the teardown, so code that checks the flag under the
		// same mutex never stores new ids afterwards.
		self->shutting_down_ = true;
		self->teardown();
	}
	std::this_thread::sleep_for(100ms);
}

void MoqSource::update(void *data, vuk_data *settings)
{
	source_of(data)->apply(settings);
}

void MoqSource::get_defaults(vuk_data *settings)
{
	vuk_data_set_default_string(settings, "url", "http://127.0.0.1:4443");
	vuk_data_set_default_string(settings, "broadcast", "vuk/test");
}

// data may be null when properties are wanted without an instance; then no warning is shown.
vuk_properties *MoqSource::get_properties(void *data)
{
	vuk_properties *properties = vuk_properties_create();
	// Shown above the settings while the source does not play, so the user need not read the log.
	const std::string problem = data ? source_of(data)->problem() : std::string();
	if (!problem.empty()) {
		vuk_property *warning = vuk_properties_add_text(properties, "problem", problem.c_str(), VUK_TEXT_INFO);
		vuk_property_text_set_info_type(warning, VUK_TEXT_INFO_WARNING);
	}
	vuk_properties_add_text(properties, "url", "URL", VUK_TEXT_DEFAULT);
	vuk_properties_add_text(properties, "http_note", http_address_note, VUK_TEXT_INFO);
	vuk_properties_add_text(properties, "broadcast", "Broadcast", VUK_TEXT_DEFAULT);
	return properties;
}

// Compares and stores the settings under the mutex, then acts on the local results after releasing
// it, because reconnect and blank must be called without it.
void MoqSource::apply(vuk_data *settings)
{
	const char *url = vuk_data_get_string(settings, "url");
	const char *broadcast = vuk_data_get_string(settings, "broadcast");
	bool changed;
	bool valid;
	std::optional<std::string> url_text;
	std::optional<std::string> broadcast_text;
	{
		std::lock_guard guard(mutex_);
		changed = setting_changed(url_, url) || setting_changed(broadcast_, broadcast);
		url_ = url ? std::optional<std::string>(url) : std::nullopt;
		broadcast_ = broadcast ? std::optional<std::string>(broadcast) : std::nullopt;
		valid = set_and_valid(url_) && set_and_valid(broadcast_);
		if (url_)
			url_text = url_text_for_log(*url_);
		broadcast_text = broadcast_;
	}
	// An update that leaves both values as they were must not interrupt a running picture.
	if (!changed)
		return;
	if (valid) {
		blog(LOG_INFO, "[vuk-moq] Settings changed, reconnecting (url=%s, broadcast=%s)", printable(url_text),
		     printable(broadcast_text));
		reconnect();
		return;
	}
	blog(LOG_INFO, "[vuk-moq] Settings changed but invalid - disconnecting");
	{
		// Empty settings close everything without a new attempt. Later session and catalog
		// callbacks then find their ids at -1 and stop.
		std::lock_guard guard(mutex_);
		teardown();
	}
	blank();
}

// Closes the old connection and starts a new one under the next generation number. It returns once
// the connect has been started; session_status carries on from there when the result arrives.
void MoqSource::reconnect()
{
	uint32_t generation;
	std::string url;
	{
		std::lock_guard guard(mutex_);
		if (reconnecting_) {
			blog(LOG_DEBUG, "[vuk-moq] Reconnect already in progress, skipping");
			return;
		}
		// Lets one attempt at a time through the setup. Both the failed origin and the finished
		// connect call clear it under the mutex; a path that left it set would block all later
		// reconnects.
		reconnecting_ = true;
		generation = generation_ + 1;
		blog(LOG_INFO, "[vuk-moq] Reconnecting (generation %u -> %u)", generation_.load(), generation);
		// Raised before the teardown, so that callbacks of the tasks closed there are already
		// stale. Going from 3 to 4, a late status whose ticket says 3 fails the comparison with 4
		// and is ignored.
		generation_ = generation;
		teardown();
		url = url_.value_or("");
	}
	blank();
	std::this_thread::sleep_for(50ms);

	const MoqEntries &entries = moq();
	const int32_t origin = entries.origin_create();
	if (origin < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to create origin: %d", origin);
		std::lock_guard guard(mutex_);
		reconnecting_ = false;
		return;
	}
	// Held from the connect until the ids are stored, so that an early status waits for them.
	std::unique_lock guard(mutex_);
	// The ticket carries the context and this generation, and comes back as user in
	// on_session_status. The lambda captures by reference, which is enough because it only runs
	// the connect call.
	const int32_t session = start_with_ticket(context_, generation, [&](void *user) {
		return entries.session_connect(url.data(), url.size(), 0, origin, on_session_status, user);
	});
	reconnecting_ = false;
	// The origin is still only a local id here, so it has to be closed on this path; teardown
	// would not find it.
	if (session < 0) {
		if (generation_ == generation)
			note_problem(session == MOQ_ERROR_URL || session == MOQ_ERROR_UTF8
					     ? "the URL '" + url + "' is not valid"
					     : "cannot connect to the relay at " + url);
		guard.unlock();
		blog(LOG_ERROR, "[vuk-moq] Failed to connect to MoQ server: %d", session);
		entries.origin_close(origin);
		return;
	}
	// Ids are stored only while their generation is current. Otherwise they are closed here, since
	// no field refers to them.
	if (generation_ != generation) {
		guard.unlock();
		blog(LOG_INFO, "[vuk-moq] Generation changed during reconnect setup, cleaning up stale resources");
		entries.session_close(session);
		entries.origin_close(origin);
		return;
	}
	origin_ = origin;
	session_ = session;
	blog(LOG_INFO, "[vuk-moq] Connecting to MoQ server (generation %u)", generation);
}

// The ticket resolves to a null source once destroy has cleared the context. A status is a plain
// number, so nothing needs closing then.
void MoqSource::on_session_status(void *user, int32_t value)
{
	run_ticket<MoqSource>(user, value, TaskKind::Session, [](MoqSource *self, uint32_t generation, int32_t status) {
		if (self)
			self->session_status(generation, status);
	});
}

// Zero means the session is up and leads on to the broadcast; any other value is taken as its end.
// It runs for the first connect result as well as for a later loss.
void MoqSource::session_status(uint32_t generation, int32_t value)
{
	if (shutting_down_) {
		blog(LOG_DEBUG, "[vuk-moq] Ignoring session status callback - shutting down");
		return;
	}
	{
		std::unique_lock guard(mutex_);
		if (shutting_down_)
			return;
		if (session_ < 0) {
			blog(LOG_DEBUG, "[vuk-moq] Ignoring session status callback - already disconnected");
			return;
		}
		// The end of a session an earlier reconnect closed must not take the new one down.
		if (generation != generation_) {
			blog(LOG_DEBUG, "[vuk-moq] Ignoring session status callback of generation %u (now %u)",
			     generation, generation_.load());
			return;
		}
		if (value != 0) {
			blog(LOG_ERROR, "[vuk-moq] MoQ session failed with code: %d (generation %u)", value,
			     generation);
			// connected_ tells the two failures apart: a status of 0 followed by an error reads as
			// a lost connection, an error first reads as a failed one.
			note_problem((connected_ ? "lost the connection to the relay at "
						 : "cannot connect to the relay at ") +
				     url_.value_or(""));
			// Resetting session_ to -1 also makes any further status of this session stop at the
			// check above.
			close_session_and_origin();
			guard.unlock();
			blank();
			return;
		}
		connected_ = true;
	}
	blog(LOG_INFO, "[vuk-moq] MoQ session connected successfully (generation %u)", generation);
	// Called after the block has released the mutex, because consume locks it again and std::mutex
	// is not recursive.
	consume(generation);
}

// Looks the broadcast up at the origin. A result other than not found, whether an id or an error,
// goes to finish_consume at once; not found moves the lookup to a thread that tries again.
void MoqSource::consume(uint32_t generation)
{
	std::string path;
	int32_t origin;
	{
		std::lock_guard guard(mutex_);
		if (origin_ == -1 || generation_ != generation) {
			blog(LOG_INFO, "[vuk-moq] Skipping stale consume (generation mismatch or invalid origin)");
			return;
		}
		// Path and origin are copied under the mutex, so a settings change during the lookup
		// cannot alter them halfway.
		path = broadcast_.value_or("");
		origin = origin_;
	}
	const int32_t consumer = moq().origin_consume(origin, path.data(), path.size());
	if (consumer != MOQ_ERROR_NOT_FOUND) {
		finish_consume(generation, path, consumer);
		return;
	}
	// The announcement comes on the runtime thread, the one this callback runs on: wait elsewhere.
	std::thread([context = context_, generation, path] {
		// The thread is detached and may outlive the source, so it captures copies and the shared
		// context, never this.
		int32_t consumer = MOQ_ERROR_NOT_FOUND;
		for (int attempt = 0; attempt < consume_retries && consumer == MOQ_ERROR_NOT_FOUND; attempt++) {
			std::this_thread::sleep_for(consume_retry_interval);
			bool abandoned = false;
			// The source is reached through the context for one attempt at a time. The sleep lies
			// outside, so waiting does not hold up destroy.
			context->with([&](MoqSource *self) {
				int32_t origin = -1;
				if (self) {
					// The lock ends with this block, before finish_consume takes the same mutex.
					// An origin of -1 then covers every reason to give up: source gone, shutting
					// down, newer generation, or origin closed.
					std::lock_guard guard(self->mutex_);
					if (!self->shutting_down_ && self->generation_ == generation)
						origin = self->origin_;
				}
				if (origin == -1) {
					abandoned = true;
					return;
				}
				consumer = moq().origin_consume(origin, path.data(), path.size());
				if (consumer != MOQ_ERROR_NOT_FOUND)
					self->finish_consume(generation, path, consumer);
			});
			if (abandoned)
				return;
		}
		// Reports the missing broadcast after the last try; other results were already handed over
		// inside the loop.
		if (consumer == MOQ_ERROR_NOT_FOUND)
			context->with([&](MoqSource *self) {
				if (self)
					self->finish_consume(generation, path, consumer);
			});
	}).detach();
}

// Takes over the consumer id or the error of the lookup. Success stores the id and subscribes to
// the catalog; both kinds of failure meet at the end, where the session is closed and the picture
// blanked.
void MoqSource::finish_consume(uint32_t generation, const std::string &path, int32_t consumer)
{
	const MoqEntries &entries = moq();
	// Deferred because the success path must drop the mutex around the catalog subscription, while
	// the shared end needs it held from either branch.
	std::unique_lock guard(mutex_, std::defer_lock);
	if (consumer < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to consume broadcast '%s': %d", path.c_str(), consumer);
		guard.lock();
		if (generation_ == generation)
			note_problem(consumer == MOQ_ERROR_NOT_FOUND ? "the relay has no broadcast '" + path + "'"
								     : "cannot play the broadcast '" + path + "'");
	} else {
		guard.lock();
		if (generation_ != generation) {
			guard.unlock();
			blog(LOG_INFO, "[vuk-moq] Generation changed during consume setup, cleaning up");
			entries.consume_close(consumer);
			return;
		}
		// Stored before the subscription starts, because catalog_received discards a catalog that
		// arrives while consumer_ is -1.
		consumer_ = consumer;
		guard.unlock();
		const int32_t task = start_with_ticket(context_, generation, [&](void *user) {
			return entries.consume_catalog(consumer, on_catalog, user);
		});
		if (task >= 0) {
			blog(LOG_INFO, "[vuk-moq] Consuming broadcast: %s", path.c_str());
			return;
		}
		blog(LOG_ERROR, "[vuk-moq] Failed to subscribe to catalog for '%s': %d", path.c_str(), task);
		guard.lock();
		// With a newer generation, its teardown has already closed this consumer, and consumer_
		// may hold another id by now.
		if (generation_ == generation)
			close_id(consumer_, entries.consume_close);
	}
	if (generation_ == generation)
		close_session_and_origin();
	guard.unlock();
	blank();
}

// A positive value is an id this callback owns. When the source is gone there is nobody to pass it
// to, so it is closed here.
void MoqSource::on_catalog(void *user, int32_t value)
{
	run_ticket<MoqSource>(user, value, TaskKind::Ids, [](MoqSource *self, uint32_t generation, int32_t catalog) {
		if (self)
			self->catalog_received(generation, catalog);
		else if (catalog > 0)
			moq().catalog_close(catalog);
	});
}

// Turns a catalog into a decoder and a running video track. It owns a positive catalog id: each
// way out either closes it or stores it in catalog_. Zero marks the end of the task and negative
// values are errors, so neither has anything to close.
void MoqSource::catalog_received(uint32_t generation, int32_t catalog)
{
	const MoqEntries &entries = moq();
	blog(LOG_INFO, "[vuk-moq] Catalog callback received: %d", catalog);
	if (catalog == 0) {
		blog(LOG_DEBUG, "[vuk-moq] Catalog task ended");
		return;
	}
	if (shutting_down_) {
		blog(LOG_DEBUG, "[vuk-moq] Ignoring catalog callback - shutting down");
		if (catalog > 0)
			entries.catalog_close(catalog);
		return;
	}
	{
		// Held only for the check. The decoder setup and note_problem_of below lock the mutex
		// themselves.
		std::lock_guard guard(mutex_);
		if (shutting_down_ || consumer_ == -1 || generation_ != generation) {
			if (catalog > 0)
				entries.catalog_close(catalog);
			return;
		}
	}
	if (catalog < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to get catalog: %d", catalog);
		note_problem_of(generation, catalog == MOQ_ERROR_VELK
						    ? "the broadcast's catalog cannot be read (the log says which part)"
						    : "the broadcast's catalog did not arrive");
		blank();
		return;
	}
	// Index 0 picks the first video rendition, the same one the subscription below asks for.
	moq_video_config config = {};
	if (entries.catalog_video_config(catalog, 0, &config) < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to get video config");
		note_problem_of(generation, "the broadcast's catalog lists no video");
		entries.catalog_close(catalog);
		return;
	}
	// Must come before the subscription: decode_locked drops frames while there is no decoder.
	if (!init_decoder(config)) {
		blog(LOG_ERROR, "[vuk-moq] Failed to initialize decoder");
		note_problem_of(generation, "its video codec '" +
						    std::string(config.codec ? config.codec : "", config.codec_len) +
						    "' cannot be decoded");
		entries.catalog_close(catalog);
		return;
	}
	const int32_t track = start_with_ticket(context_, generation, [&](void *user) {
		return entries.catalog_video_subscribe(catalog, 0, 0, on_frame, user);
	});
	if (track < 0) {
		blog(LOG_ERROR, "[vuk-moq] Failed to subscribe to video track: %d", track);
		entries.catalog_close(catalog);
		return;
	}
	{
		std::lock_guard guard(mutex_);
		// Checked again because the mutex was free during the decoder setup and the subscription.
		// If a reconnect came in between, its teardown could not know these two ids, so they are
		// closed below.
		if (generation_ == generation) {
			// A new catalog replaces the subscription of the previous one.
			close_id(track_, entries.track_close);
			close_id(catalog_, entries.catalog_close);
			track_ = track;
			catalog_ = catalog;
			blog(LOG_INFO, "[vuk-moq] Subscribed to video track successfully");
			return;
		}
	}
	entries.track_close(track);
	entries.catalog_close(catalog);
}

// As with catalogs, a frame id that finds no source is closed here, or it would stay open.
void MoqSource::on_frame(void *user, int32_t value)
{
	run_ticket<MoqSource>(user, value, TaskKind::Ids, [](MoqSource *self, uint32_t generation, int32_t frame) {
		if (self)
			self->frame_received(generation, frame);
		else if (frame > 0)
			moq().frame_close(frame);
	});
}

// Zero and negative values carry no frame and are only logged. A positive id is closed here when
// dropped, otherwise by decode_frame.
void MoqSource::frame_received(uint32_t generation, int32_t frame)
{
	if (frame < 0) {
		blog(LOG_ERROR, "[vuk-moq] Video frame callback with error: %d", frame);
		return;
	}
	if (frame == 0) {
		blog(LOG_DEBUG, "[vuk-moq] Video track task ended");
		return;
	}
	// The atomic flag is read first without the mutex; the ids need the mutex, so the full check
	// follows under it.
	bool drop = shutting_down_;
	if (!drop) {
		std::lock_guard guard(mutex_);
		drop = shutting_down_ || consumer_ == -1 || generation_ != generation;
	}
	if (drop) {
		moq().frame_close(frame);
		return;
	}
	decode_frame(frame);
}

// Needs the mutex. An id already at -1 is skipped, so calling it again does nothing.
void MoqSource::close_session_and_origin()
{
	const MoqEntries &entries = moq();
	close_id(session_, entries.session_close);
	close_id(origin_, entries.origin_close);
}

// Needs the mutex. A later problem replaces an earlier one, and teardown clears it.
void MoqSource::note_problem(const std::string &what)
{
	problem_ = "Not playing: " + what + ". The source connects again when its settings change.";
}

// Takes the mutex itself, so a caller must not hold it. A problem of an outdated connection is
// dropped and does not replace the current one.
void MoqSource::note_problem_of(uint32_t generation, const std::string &what)
{
	std::lock_guard guard(mutex_);
	if (generation_ == generation)
		note_problem(what);
}

// Returns a copy, because another thread may change the text as soon as the mutex is free.
std::string MoqSource::problem()
{
	std::lock_guard guard(mutex_);
	return problem_;
}

// Needs the mutex. Ids are closed in the reverse of the order they were made, from track to
// origin, and each becomes -1, so a partly built connection or a repeated call is fine. Settings
// and generation stay as they are.
void MoqSource::teardown()
{
	problem_.clear();
	connected_ = false;
	const MoqEntries &entries = moq();
	close_id(track_, entries.track_close);
	close_id(catalog_, entries.catalog_close);
	close_id(consumer_, entries.consume_close);
	close_session_and_origin();
	free_decoder();
}

// A null frame tells the core to show nothing for this source.
void MoqSource::blank()
{
	vuk_source_output_video(source_, nullptr);
	blog(LOG_DEBUG, "[vuk-moq] Video preview blanked");
}

} // namespace vuk_moq
