// The recording container lists of both output modes and the tooltip that describes the chosen
// container, which follows the list's current entry from loading on.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "support/frontend/idle-encoder-type.hpp"

#include "libvuk/util/config-file.h"

#include <QComboBox>

#include <string>

namespace {

struct ContainerTip {
	const char *container;
	// MP4 and MOV need none: the warning under the list says what a user must know about them.
	bool described;
};

// In list order; the simple list ends before HLS.
const ContainerTip ContainerTips[] = {
	{"flv", true},        {"mkv", true},        {"mp4", false},           {"mov", false},
	{"hybrid_mp4", true}, {"hybrid_mov", true}, {"fragmented_mp4", true}, {"fragmented_mov", true},
	{"mpegts", true},     {"hls", true},
};

QString ExpectedTip(const std::string &container, bool described)
{
	return described ? LocaleString(("Basic.Settings.Output.Format.TT." + container).c_str()) : QString();
}

QString ExpectedTip(const QString &container)
{
	for (const ContainerTip &tip : ContainerTips)
		if (container == tip.container)
			return ExpectedTip(tip.container, tip.described);
	ADD_FAILURE() << "no such container " << container.toStdString();
	return {};
}

class RecordingContainers : public SettingsTest {
      protected:
	QComboBox *SimpleList() { return Output().simpleOutRecFormat; }
	QComboBox *AdvancedList() { return AdvOutput().advOutRecFormat; }
};

TEST_F(RecordingContainers, TheTooltipFollowsEveryChangeOfEitherList)
{
	OpenDialog();
	struct ListCase {
		QComboBox *list;
		int count;
	};
	for (const ListCase &c : {ListCase{SimpleList(), 9}, ListCase{AdvancedList(), 10}}) {
		const std::string list = c.list->objectName().toStdString();
		ASSERT_EQ(c.list->count(), c.count) << list;
		for (int index = 0; index < c.count; index++) {
			const ContainerTip &tip = ContainerTips[index];
			ASSERT_EQ(c.list->itemData(index).toString(), tip.container) << list;
			const QString expected = ExpectedTip(tip.container, tip.described);
			if (tip.described) {
				EXPECT_FALSE(expected.startsWith("Basic.Settings.Output"))
					<< "no text for " << tip.container;
			}
			// The list steps between described and undescribed containers, where a tooltip left
			// over from the previous entry shows.
			c.list->setCurrentIndex(index);
			EXPECT_EQ(c.list->toolTip(), expected) << list << " " << tip.container;
		}
	}
}

TEST_F(RecordingContainers, TheLoadedContainersCarryTheirTooltips)
{
	config_set_string(Profile(), "SimpleOutput", "RecFormat2", "mkv");
	config_set_string(Profile(), "AdvOut", "RecFormat2", "hls");
	OpenDialog();
	EXPECT_EQ(SimpleList()->currentData().toString(), "mkv");
	EXPECT_EQ(SimpleList()->toolTip(), ExpectedTip("mkv"));
	EXPECT_EQ(AdvancedList()->currentData().toString(), "hls");
	EXPECT_EQ(AdvancedList()->toolTip(), ExpectedTip("hls"));
}

TEST_F(RecordingContainers, AContainerTheStreamCannotGoInLeavesNoTooltip)
{
	RegisterIdleEncoderType("h265_texture_amf", VUK_ENCODER_VIDEO, "hevc");
	config_set_string(Profile(), "SimpleOutput", "RecQuality", "Stream");
	config_set_string(Profile(), "SimpleOutput", "RecFormat2", "flv");
	OpenDialog();
	ASSERT_EQ(SimpleList()->currentData().toString(), "flv");
	EXPECT_EQ(SimpleList()->toolTip(), ExpectedTip("flv"));

	// FLV cannot hold HEVC, so the list is left without a current container.
	QComboBox *streamEncoders = Output().simpleOutStrEncoder;
	const int hevc = streamEncoders->findData("amd_hevc");
	ASSERT_GE(hevc, 0);
	streamEncoders->setCurrentIndex(hevc);
	ASSERT_EQ(SimpleList()->currentIndex(), -1);
	EXPECT_EQ(SimpleList()->toolTip(), QString());

	SimpleList()->setCurrentIndex(SimpleList()->findData("mkv"));
	EXPECT_EQ(SimpleList()->toolTip(), ExpectedTip("mkv"));
}

} // namespace
