// What a display's draw showed of the core's pictures, noted while its draw callbacks run, and
// whether the next frame's pictures would be the same, so that an unchanged display is not drawn.
#pragma once

#include "vuk-canvas-internal.hpp"

// While it lives, what the display's draw callbacks show on this thread is noted in its record.
class display_draw_notes {
      public:
	explicit display_draw_notes(vuk_display *display);
	~display_draw_notes();
	display_draw_notes(const display_draw_notes &) = delete;
	display_draw_notes &operator=(const display_draw_notes &) = delete;

      private:
	vuk_display *previous;
};

// Around a source's render: a source that a display's draw callback draws itself is noted with
// its picture key, which must be the same before and after the render; the sources below it, and
// anything drawn while notes are paused, are not.
class display_source_note {
      public:
	explicit display_source_note(vuk_source *source);
	~display_source_note();
	display_source_note(const display_source_note &) = delete;
	display_source_note &operator=(const display_source_note &) = delete;

      private:
	vuk_display *display = nullptr;
	size_t index = 0;
};

// Pauses the notes while it lives: a picture drawn on demand for a display is not what it shows.
class display_notes_paused {
      public:
	display_notes_paused();
	~display_notes_paused();
	display_notes_paused(const display_notes_paused &) = delete;
	display_notes_paused &operator=(const display_notes_paused &) = delete;

      private:
	vuk_display *previous;
};

// The display whose draw callbacks run on this thread and are noted, or null.
vuk_display *display_being_drawn();

// Notes that the display being drawn on this thread, if any, shows the mix's picture; a null mix
// (a canvas without one) makes the display's pictures unknown.
void display_note_shown_mix(video_mix *mix);

// Whether every picture the display's last draw showed is still the same; the mixes it shows are
// noted as shown, so that they stay drawn while it is.
bool display_pictures_unchanged(vuk_display *display);

// Lets go of what the display's last draw showed; its next frame draws it.
void display_forget_shown(vuk_display *display);
