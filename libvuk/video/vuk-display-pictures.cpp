// What a display's draw showed of the core's pictures: mixes by their picture serials and sources
// drawn by the draw callbacks themselves by their picture keys, noted on the graphics thread while
// the callbacks run, and compared with this frame's before the display is drawn again.
#include "vuk-display-pictures.hpp"
#include "vuk-view-picture-key.hpp"

#include <algorithm>

namespace {

// The display whose draw callbacks run on this thread, while their notes are taken.
thread_local vuk_display *noting = nullptr;

bool mix_shows_picture(const display_shown_picture &picture)
{
	vuk_video_state &state = vuk->video.state;
	mutex_lock lock(&state.mixes_mutex);
	if (std::find(state.mixes.begin(), state.mixes.end(), picture.mix) == state.mixes.end())
		return false;
	video_mix *mix = picture.mix;
	mix->shown_frame = state.frame_serial.load();
	return mix->texture_rendered && mix->picture_serial == picture.picture_serial;
}

bool source_shows_picture(const display_shown_picture &picture, std::vector<uint64_t> &key)
{
	vuk_source *source = vuk_weak_source_get_source(picture.source);
	const bool same = source && build_source_picture_key(source, picture.space, key) && key == picture.key;
	vuk_source_release(source);
	return same;
}

} // namespace

display_draw_notes::display_draw_notes(vuk_display *display) : previous(noting)
{
	display_forget_shown(display);
	display->shown_known = true;
	noting = display;
}

display_draw_notes::~display_draw_notes()
{
	noting = previous;
}

display_source_note::display_source_note(vuk_source *source) : display(noting)
{
	if (!display)
		return;
	noting = nullptr;
	if (!display->shown_known)
		return;
	display_shown_picture picture = {};
	picture.space = gs_get_color_space();
	if (!build_source_picture_key(source, picture.space, picture.key)) {
		display->shown_known = false;
		return;
	}
	picture.source = vuk_source_get_weak_source(source);
	index = display->shown.size();
	display->shown.push_back(std::move(picture));
}

display_source_note::~display_source_note()
{
	if (!display)
		return;
	noting = display;
	if (!display->shown_known)
		return;
	// A change made while the source was drawn can be in the picture but not in the key taken
	// before it.
	const display_shown_picture &picture = display->shown[index];
	std::vector<uint64_t> after;
	if (!source_shows_picture(picture, after))
		display->shown_known = false;
}

display_notes_paused::display_notes_paused() : previous(noting)
{
	noting = nullptr;
}

display_notes_paused::~display_notes_paused()
{
	noting = previous;
}

vuk_display *display_being_drawn()
{
	return noting;
}

void display_note_shown_mix(video_mix *mix)
{
	if (!noting || !noting->shown_known)
		return;
	// A canvas without a mix shows nothing yet: drawn again until it has one.
	if (!mix) {
		noting->shown_known = false;
		return;
	}
	// Serials start at 1: a picture not yet drawn never matches one drawn later.
	noting->shown.push_back({mix, mix->texture_rendered ? mix->picture_serial : 0, nullptr, GS_CS_SRGB, {}});
}

bool display_pictures_unchanged(vuk_display *display)
{
	if (!display->shown_known)
		return false;
	std::vector<uint64_t> key;
	for (const display_shown_picture &picture : display->shown) {
		const bool same = picture.mix ? mix_shows_picture(picture) : source_shows_picture(picture, key);
		if (!same)
			return false;
	}
	return true;
}

void display_forget_shown(vuk_display *display)
{
	for (display_shown_picture &picture : display->shown)
		vuk_weak_source_release(picture.source);
	display->shown.clear();
	display->shown_known = false;
}
