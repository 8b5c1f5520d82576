// The output stage of a mix on the CPU: rows of the picture at the output size, two at a time for
// 4:2:0 chroma, into the stage's planes, which the mix copies into the frames that show them, or
// straight into a frame.
#include "vuk-mix-cpu-output.hpp"

#include "media-io/media-formats.h"

namespace {

// Every colour space value other than PQ and HLG passes, including any not known here.
bool sdr_color_space(int32_t colorspace)
{
	return colorspace != VIDEO_CS_2100_PQ && colorspace != VIDEO_CS_2100_HLG;
}

} // namespace

// Even sizes matter because rows are converted in pairs and 4:2:0 chroma is half as wide and high.
// The constructor lays out whatever is neither NV12 nor I420 as I444, so a format added here needs
// a layout there too.
bool mix_cpu_output::handles(const vuk_video_info &ovi)
{
	const bool format = ovi.output_format == VIDEO_FORMAT_NV12 || ovi.output_format == VIDEO_FORMAT_I420 ||
			    ovi.output_format == VIDEO_FORMAT_I444;
	return format && sdr_color_space(ovi.colorspace) && ovi.output_width % 2 == 0 && ovi.output_height % 2 == 0 &&
	       ovi.base_width > 0 && ovi.base_height > 0;
}

// Members initialise in the order the class declares them, so `workers` must stay declared before
// `bands`, whose count comes from it.
mix_cpu_output::mix_cpu_output(const vuk_video_info &ovi, gs_color_format picture_format, const float color_matrix[16],
			       const mix_srgb_tables &tables)
    : format(static_cast<video_format>(ovi.output_format)), width(ovi.output_width), height(ovi.output_height),
      matrix(mix_code_matrix_from(color_matrix, picture_format)), workers(mix_row_workers::helpers_for_a_frame()),
      bands(workers.bands())
{
	for (band_state &band : bands) {
		band.scratch_rows.resize(size_t(width) * 4 * 2);
		// At equal sizes the band keeps no scaler, and output_row then reads the picture directly.
		if (ovi.base_width != width || ovi.base_height != height)
			band.scaler = std::make_unique<mix_cpu_scaler>(tables, mix_choose_scale_filter(ovi),
								       ovi.base_width, ovi.base_height, width, height);
	}
	const size_t luma = size_t(width) * height;
	plane_linesizes[0] = width;
	if (format == VIDEO_FORMAT_NV12) {
		plane_linesizes[1] = width;
		// Plane pointers are taken after the resize, which may move the buffer. At 1920x1080 luma
		// takes 2073600 bytes and the interleaved chroma 1036800 more.
		storage.resize(luma + luma / 2);
		plane_data[1] = storage.data() + luma;
	} else if (format == VIDEO_FORMAT_I420) {
		plane_linesizes[1] = plane_linesizes[2] = width / 2;
		storage.resize(luma + luma / 2);
		plane_data[1] = storage.data() + luma;
		plane_data[2] = plane_data[1] + luma / 4;
	} else {
		plane_linesizes[1] = plane_linesizes[2] = width;
		storage.resize(luma * 3);
		plane_data[1] = storage.data() + luma;
		plane_data[2] = plane_data[1] + luma;
	}
	plane_data[0] = storage.data();
}

// The row returned lies in the picture or in `scratch`, so it holds only until that scratch is
// written again.
const uint8_t *mix_cpu_output::output_row(band_state &band, uint32_t y, uint8_t *scratch)
{
	if (!band.scaler)
		return picture + size_t(y) * picture_linesize;
	band.scaler->scale_row(y, scratch);
	return scratch;
}

void mix_cpu_output::convert(const uint8_t *base_picture, uint32_t linesize)
{
	convert_into(base_picture, linesize, plane_data, plane_linesizes);
}

void mix_cpu_output::convert_into(const uint8_t *base_picture, uint32_t linesize, uint8_t *const planes[3],
				  const uint32_t linesizes[3])
{
	// Every band reads these members, so they are set before the workers run, and one stage makes
	// one picture at a time. The plane and linesize arrays are kept by pointer and must outlive
	// the run.
	picture = base_picture;
	picture_linesize = linesize;
	target_planes = planes;
	target_linesizes = linesizes;
	const uint32_t pairs = height / 2;
	const unsigned count = unsigned(bands.size());
	workers.run([&](unsigned band) {
		// Multiplying before dividing spreads the remainder, and neighbouring bands share a bound,
		// so no row is missed or done twice. With 540 pairs and 7 bands, band 0 takes rows 0 to
		// 153 and band 1 rows 154 to 307.
		convert_rows(bands[band], pairs * band / count * 2, pairs * (band + 1) / count * 2);
	});
}

void mix_cpu_output::convert_rows(band_state &band, uint32_t first, uint32_t end)
{
	if (band.scaler)
		band.scaler->begin(picture, picture_linesize);
	// Two scratch rows, since the chroma needs the top row intact after the bottom one is scaled.
	uint8_t *scratch[2] = {band.scratch_rows.data(), band.scratch_rows.data() + size_t(width) * 4};
	for (uint32_t y = first; y < end; y += 2) {
		const uint8_t *top = output_row(band, y, scratch[0]);
		const uint8_t *bottom = output_row(band, y + 1, scratch[1]);
		mix_convert_luma_row(top, width, matrix.y, target_planes[0] + size_t(y) * target_linesizes[0]);
		mix_convert_luma_row(bottom, width, matrix.y, target_planes[0] + size_t(y + 1) * target_linesizes[0]);
		if (format == VIDEO_FORMAT_I444) {
			for (uint32_t row = 0; row < 2; row++)
				mix_convert_chroma_row_444(row ? bottom : top, width, matrix,
							   target_planes[1] + size_t(y + row) * target_linesizes[1],
							   target_planes[2] + size_t(y + row) * target_linesizes[2]);
			continue;
		}
		// `y` is even here: rows 2 and 3 make chroma row 1.
		const size_t chroma_row = y / 2;
		if (format == VIDEO_FORMAT_NV12) {
			uint8_t *cbcr = target_planes[1] + chroma_row * target_linesizes[1];
			mix_convert_chroma_row_420(top, bottom, width / 2, matrix, cbcr, cbcr + 1, 2);
		} else {
			mix_convert_chroma_row_420(top, bottom, width / 2, matrix,
						   target_planes[1] + chroma_row * target_linesizes[1],
						   target_planes[2] + chroma_row * target_linesizes[2], 1);
		}
	}
}

void mix_cpu_output_deleter::operator()(mix_cpu_output *output) const
{
	std::default_delete<mix_cpu_output>()(output);
}
