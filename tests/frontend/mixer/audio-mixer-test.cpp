// The mixer frame: its two strip areas and the setting that chooses between them.
#include "mixer/audio-mixer.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QScrollArea>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

class MixerFrame : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
	}
};

} // namespace

TEST_F(MixerFrame, TheVerticalSettingChoosesTheStripArea)
{
	config_t *user = app->GetUserConfig();
	config_set_bool(user, "BasicWindow", "VerticalVolumeControl", true);
	AudioMixer mixer;
	auto *area = mixer.findChild<QStackedWidget *>();
	ASSERT_NE(area, nullptr);
	EXPECT_EQ(area->count(), 2);
	EXPECT_EQ(area->currentIndex(), 0) << "the first layout pass chooses the page";
	EXPECT_TRUE(mixer.MixerVertical());

	const bool settings[] = {true, false, true};
	for (bool vertical : settings) {
		config_set_bool(user, "BasicWindow", "VerticalVolumeControl", vertical);
		mixer.updateLayout();
		EXPECT_EQ(area->currentIndex(), vertical ? 1 : 0);
		EXPECT_EQ(mixer.MixerVertical(), vertical);
	}
	for (QScrollArea *strips : mixer.findChildren<QScrollArea *>())
		EXPECT_EQ(strips->contextMenuPolicy(), Qt::CustomContextMenu);
}
