// The output stage of a mix on the CPU, for renderers that shade on the CPU: the base picture read
// back, scaled to the output size and converted into the output format's planes.
#pragma once

#include "vuk-mix-cpu-conversion.hpp"
#include "vuk-mix-cpu-scale.hpp"
#include "vuk-mix-row-workers.hpp"
#include "vuk-video-internal.hpp"

#include <memory>
#include <vector>

class mix_cpu_output {
      public:
	// Whether the CPU stage makes this mix's frames: 8-bit NV12, I420 or I444 of an SDR colour
	// space, at even sizes. Other formats stay on the GPU.
	EXPORT static bool handles(const vuk_video_info &ovi);

	// Pictures of `picture_format`, 8-bit GS_BGRA or GS_RGBA; `tables` outlives the stage.
	EXPORT mix_cpu_output(const vuk_video_info &ovi, gs_color_format picture_format, const float color_matrix[16],
			      const mix_srgb_tables &tables);

	// Makes the planes of one base picture (sRGB encoded, at the base size), bands of rows on a
	// few threads: into the stage's own planes, or into planes of the output format and size
	// that the caller gives.
	EXPORT void convert(const uint8_t *picture, uint32_t linesize);
	void convert_into(const uint8_t *picture, uint32_t linesize, uint8_t *const planes[3],
			  const uint32_t linesizes[3]);

	uint8_t *const *planes() { return plane_data; }
	const uint32_t *linesizes() const { return plane_linesizes; }

      private:
	// What each band's thread keeps: its scaler, which holds decoded rows, and two output rows.
	struct band_state {
		std::unique_ptr<mix_cpu_scaler> scaler;
		std::vector<uint8_t> scratch_rows;
	};

	// Output rows [first, end), pairs of them.
	void convert_rows(band_state &band, uint32_t first, uint32_t end);
	// The picture's row `y` at the output size, scaled into `scratch` where sizes differ.
	const uint8_t *output_row(band_state &band, uint32_t y, uint8_t *scratch);

	video_format format;
	uint32_t width, height;
	mix_code_matrix matrix;
	const uint8_t *picture = nullptr;
	uint32_t picture_linesize = 0;
	// Where the conversion under way writes.
	uint8_t *const *target_planes = nullptr;
	const uint32_t *target_linesizes = nullptr;
	std::vector<uint8_t> storage;
	uint8_t *plane_data[3] = {};
	uint32_t plane_linesizes[3] = {};
	mix_row_workers workers;
	std::vector<band_state> bands;
};
