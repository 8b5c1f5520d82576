// The preview scaling combo box follows the preview without signalling, and the label shows the
// scale cut down to a whole percentage.
#include "dialogs/preview-scaling.hpp"
#include "support/frontend/frontend-test.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A 1920x1080 canvas is set up once, and the tests then report output sizes, fixed scaling and
// scales to the combo box as the preview would. They check its entries, its current index and its
// manual text. indexSignals counts currentIndexChanged and must stay zero even where the index
// moves.
class PreviewScaling : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		combo.emplace();
		// The main window's form gives the first two entries.
		combo->addItem("Scale to Window");
		combo->addItem("Canvas");
		// Connected after the entries are added, because the first entry put into an empty combo
		// box changes the index and would be counted.
		QObject::connect(&*combo, &QComboBox::currentIndexChanged, [this] { indexSignals++; });
		combo->CanvasResized(1920, 1080);
	}
	void TearDown() override
	{
		// The widget has to go before the base class tears down, as a widget must not outlive the
		// application object.
		combo.reset();
		FrontendTest::TearDown();
	}

	// Optional, so that the widget can be made after the app has started; Qt allows no widget
	// before that.
	std::optional<VUKPreviewScalingComboBox> combo;
	int indexSignals = 0;
};

} // namespace

TEST_F(PreviewScaling, TheOutputEntryExistsWhileTheOutputDiffersFromTheCanvas)
{
	EXPECT_EQ(combo->itemText(1), "Canvas (1920x1080)");
	combo->OutputResized(1920, 1080);
	EXPECT_EQ(combo->count(), 2);
	// 1280x720 differs from the canvas, so a third entry appears; setting the output back to
	// 1920x1080 takes it away.
	combo->OutputResized(1280, 720);
	ASSERT_EQ(combo->count(), 3);
	EXPECT_EQ(combo->itemText(2), "Output (1280x720)");
	combo->OutputResized(1920, 1080);
	EXPECT_EQ(combo->count(), 2);
	EXPECT_EQ(indexSignals, 0);
}

TEST_F(PreviewScaling, FixedScalesSelectTheirEntryOrTheManualText)
{
	combo->OutputResized(1280, 720);
	combo->PreviewFixedScalingChanged(true);
	struct Case {
		float scale;
		int index;
	};
	// Scale 1 matches the canvas entry, and 1280/1920 matches the output entry. Scale 0.5 gives
	// 960x540, which has no entry, so the index becomes -1 and the combo box shows its placeholder
	// text.
	for (const Case &c : {Case{1.0f, 1}, Case{1280.0f / 1920.0f, 2}, Case{0.5f, -1}}) {
		combo->PreviewScaleChanged(c.scale);
		EXPECT_EQ(combo->currentIndex(), c.index) << c.scale;
	}
	EXPECT_EQ(combo->placeholderText(), "Scaled (960x540)");
	EXPECT_EQ(indexSignals, 0);
}

TEST_F(PreviewScaling, TurningFixedScalingOffSelectsTheWindowEntryOnce)
{
	combo->PreviewFixedScalingChanged(true);
	combo->PreviewScaleChanged(1.0f);
	EXPECT_EQ(combo->currentIndex(), 1);
	combo->PreviewFixedScalingChanged(false);
	EXPECT_EQ(combo->currentIndex(), 0);

	// The same state again does nothing.
	combo->blockSignals(true);
	// Moves the index away from 0 unseen by the counter. If the repeated call below acted again,
	// it would bring the index back to 0.
	combo->setCurrentIndex(1);
	combo->blockSignals(false);
	combo->PreviewFixedScalingChanged(false);
	EXPECT_EQ(combo->currentIndex(), 1);
	EXPECT_EQ(indexSignals, 0);
}

TEST_F(PreviewScaling, WithoutFixedScalingOnlyTheManualTextFollowsTheScale)
{
	combo->PreviewScaleChanged(0.25f);
	EXPECT_EQ(combo->placeholderText(), "Scaled (480x270)");
	EXPECT_EQ(indexSignals, 0);
}

TEST_F(PreviewScaling, TheLabelShowsAWholePercentage)
{
	VUKPreviewScalingLabel label;
	struct Case {
		float scale;
		const char *text;
	};
	// One third is 33.33 percent and is shown as 33%.
	for (const Case &c : {Case{0.5f, "50%"}, Case{1.0f / 3.0f, "33%"}, Case{1.25f, "125%"}, Case{2.0f, "200%"}}) {
		label.PreviewScaleChanged(c.scale);
		EXPECT_EQ(label.text(), c.text) << c.scale;
	}
}
