// The WHIP simulcast layers: their names, sizes and bitrates.
#include "advanced-output-fixture.hpp"
#include "main-window/outputs/whip-simulcast-encoders.hpp"

#include "libvuk/vuk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the extra encoders made for the smaller simulcast layers. The full-size layer is left to
// the main encoder, so n layers give n - 1 encoders, ordered from the largest down. Create fixes
// their names, sizes and scaling, Update then hands out the bitrate, and SetStreamOutput attaches
// them to an output behind the main encoder.
class SimulcastLayers : public AdvancedOutputTest {};

struct LayerShape {
	std::string name;
	uint32_t width;
	uint32_t height;
};

// Copies name and size in list order, so a test can compare plain values.
std::vector<LayerShape> Shapes(const WHIPSimulcastEncoders &list)
{
	std::vector<LayerShape> shapes;
	for (const auto &encoder : list.encoders)
		shapes.push_back({vuk_encoder_get_name(encoder), vuk_encoder_get_width(encoder),
				  vuk_encoder_get_height(encoder)});
	return shapes;
}

} // namespace

TEST_F(SimulcastLayers, ThreeLayersOfAFullHDBaseAreTwoThirdsAndOneThird)
{
	ResetVideo(1920, 1080);
	WHIPSimulcastEncoders list;
	list.Create("vuk_x264", 0, 3, 1920, 1080);
	const std::vector<LayerShape> shapes = Shapes(list);
	ASSERT_EQ(shapes.size(), 2u);
	// The number in the name is the layer's count of steps: 1920 / 3 = 640, so layer 2 is 1280
	// wide and layer 1 is 640 wide.
	EXPECT_EQ(shapes[0].name, "whip_simulcast_2");
	EXPECT_EQ(shapes[0].width, 1280u);
	EXPECT_EQ(shapes[0].height, 720u);
	EXPECT_EQ(shapes[1].name, "whip_simulcast_1");
	EXPECT_EQ(shapes[1].width, 640u);
	EXPECT_EQ(shapes[1].height, 360u);
	for (const auto &encoder : list.encoders)
		EXPECT_EQ(vuk_encoder_get_scale_type(encoder), VUK_SCALE_BICUBIC) << "a scale type of 0 means bicubic";
}

TEST_F(SimulcastLayers, OddStepsAreMadeEven)
{
	WHIPSimulcastEncoders list;
	list.Create("vuk_x264", VUK_SCALE_LANCZOS, 4, 1000, 570);
	const std::vector<LayerShape> shapes = Shapes(list);
	ASSERT_EQ(shapes.size(), 3u);
	// Steps of 250 and 142: 750 x 426, 500 x 284, 250 x 142.
	EXPECT_EQ(shapes[0].width, 750u & ~1u);
	EXPECT_EQ(shapes[0].height, 426u);
	EXPECT_EQ(shapes[2].width, 250u);
	EXPECT_EQ(shapes[2].height, 142u);
	EXPECT_EQ(vuk_encoder_get_scale_type(list.encoders[0]), VUK_SCALE_LANCZOS);
}

TEST_F(SimulcastLayers, FewerThanTwoLayersMakeNoEncoders)
{
	for (const int layers : {-1, 0, 1}) {
		WHIPSimulcastEncoders list;
		list.Create("vuk_x264", 0, layers, 1920, 1080);
		EXPECT_TRUE(list.encoders.empty()) << layers << " layers";
	}
}

TEST_F(SimulcastLayers, EachLayerGetsItsShareOfTheBitrate)
{
	WHIPSimulcastEncoders list;
	list.Create("vuk_x264", 0, 3, 1920, 1080);
	ASSERT_EQ(list.encoders.size(), 2u);
	VUKDataAutoRelease settings = vuk_data_create();
	vuk_data_set_string(settings, "rate_control", "CBR");
	// The same settings object is rewritten for each layer in turn: 6000 x 2 / 3 = 4000, then 6000
	// x 1 / 3 = 2000. Other values, such as the rate control, are passed on to both encoders.
	list.Update(settings, 6000);
	std::vector<long long> bitrates;
	for (const auto &encoder : list.encoders) {
		VUKDataAutoRelease applied = vuk_encoder_get_settings(encoder);
		bitrates.push_back(vuk_data_get_int(applied, "bitrate"));
		EXPECT_STREQ(vuk_data_get_string(applied, "rate_control"), "CBR");
	}
	EXPECT_EQ(bitrates, (std::vector<long long>{4000, 2000}));
	EXPECT_EQ(vuk_data_get_int(settings, "bitrate"), 2000) << "the settings keep the last layer's";
}

TEST_F(SimulcastLayers, TheLayersBecomeTheOutputsFurtherVideoEncoders)
{
	// The type declares multi-track video because encoders are attached at places 1 and 2, beyond
	// the single usual one.
	RegisterIdleOutputType("simulcast_target",
			       VUK_OUTPUT_VIDEO | VUK_OUTPUT_ENCODED | VUK_OUTPUT_MULTI_TRACK_VIDEO);
	WHIPSimulcastEncoders list;
	list.Create("vuk_x264", 0, 3, 1920, 1080);
	VUKOutputAutoRelease output = vuk_output_create("simulcast_target", "simulcast_target", nullptr, nullptr);
	ASSERT_TRUE(output);
	list.SetStreamOutput(output);
	EXPECT_EQ(vuk_output_get_video_encoder2(output, 0), nullptr) << "the main encoder's place is left";
	EXPECT_EQ(vuk_output_get_video_encoder2(output, 1), list.encoders[0].Get());
	EXPECT_EQ(vuk_output_get_video_encoder2(output, 2), list.encoders[1].Get());
}
