// The start and video pages: the choices they offer, the page flow they decide and what their
// check stores.
#include "wizard-fixture.hpp"

#include "support/wait-until.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

class AutoConfigPages : public WizardTest {
      protected:
	// Hardware encoding needs no test run, so entering the test page finishes at once.
	std::unique_ptr<AutoConfig> MakeQuickWizard()
	{
		auto wizard = MakeWizard();
		wizard->hasHardwareEncoder = true;
		wizard->hasNvenc = true;
		wizard->preferHardwareEncoder = true;
		return wizard;
	}
};

void Click(QWizardPage *page, const char *button)
{
	auto *radio = page->findChild<QRadioButton *>(button);
	ASSERT_NE(radio, nullptr) << button;
	radio->click();
}

} // namespace

TEST_F(AutoConfigPages, TheVirtualCameraChoiceShowsOnlyWhereItIsAvailable)
{
	for (bool available : {false, true}) {
		window->vcamEnabled = available;
		auto wizard = MakeWizard();
		QWizardPage *start = wizard->page(AutoConfig::StartPage);
		const QList<QRadioButton *> choices = start->findChildren<QRadioButton *>();
		ASSERT_EQ(choices.size(), available ? 3 : 2);
		if (!available)
			continue;
		auto *layout = start->findChild<QVBoxLayout *>("verticalLayout");
		auto *camera = qobject_cast<QRadioButton *>(layout->itemAt(2)->widget());
		ASSERT_NE(camera, nullptr) << "the camera choice follows the recording choice";
		EXPECT_EQ(camera->text(), "I will only be using the virtual camera");
		camera->click();
		EXPECT_EQ(wizard->wizardUse, AutoConfig::WizardUse::VirtualCamera);
	}
}

TEST_F(AutoConfigPages, TheStartChoiceDecidesThePagesShown)
{
	struct Case {
		const char *choice; // null: the vcam button, made by code without a name
		AutoConfig::WizardUse use;
		std::vector<int> pages;
	};
	const Case cases[] = {
		{"prioritizeStreaming", AutoConfig::WizardUse::Streaming, {0, 1, 2, 3}},
		{"prioritizeRecording", AutoConfig::WizardUse::Recording, {0, 1, 3}},
		{nullptr, AutoConfig::WizardUse::VirtualCamera, {0, 3}},
	};
	window->vcamEnabled = true;
	for (const Case &c : cases) {
		auto wizard = MakeQuickWizard();
		wizard->restart();
		QWizardPage *start = wizard->page(AutoConfig::StartPage);
		if (c.choice)
			Click(start, c.choice);
		else
			start->findChildren<QRadioButton *>().last()->click();
		EXPECT_EQ(wizard->wizardUse, c.use);
		std::vector<int> shown{wizard->currentId()};
		while (wizard->currentId() != AutoConfig::TestPage) {
			wizard->next();
			shown.push_back(wizard->currentId());
		}
		EXPECT_EQ(shown, c.pages) << (c.choice ? c.choice : "virtual camera");
	}
}

TEST_F(AutoConfigPages, TheVideoPageOffersTheCurrentSizeScreensAndFixedSizes)
{
	auto wizard = MakeWizard();
	auto *sizes = wizard->page(AutoConfig::VideoPage)->findChild<QComboBox *>("canvasRes");
	auto *rates = wizard->page(AutoConfig::VideoPage)->findChild<QComboBox *>("fps");
	// The core runs no video here: the base height is 0, so the current size is not offered.
	const int screens = int(QGuiApplication::screens().size());
	ASSERT_EQ(sizes->count(), screens + 2);
	EXPECT_TRUE(sizes->itemText(0).startsWith("Display 1 ("));
	EXPECT_EQ(sizes->itemText(screens), "1920x1080");
	EXPECT_EQ(sizes->itemData(screens).toInt(), 1920 * 65536 + 1080);
	EXPECT_EQ(sizes->itemText(screens + 1), "1280x720");

	ASSERT_EQ(rates->count(), 5);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(rates->itemData(i).toInt(), i);
	EXPECT_EQ(rates->itemText(3), "30");
	EXPECT_EQ(rates->itemText(4), "60");
	EXPECT_EQ(sizes->currentIndex(), 0);
	EXPECT_EQ(rates->currentIndex(), 0);
}

TEST_F(AutoConfigPages, TheVideoCheckStoresTheSizeAndTheRatePreference)
{
	struct Case {
		int rateIndex;
		int32_t fixedNum, fixedDen;
		bool preferHighFps;
	};
	// The current rate of a core without video is 0/0.
	const Case cases[] = {
		{3, 30, 1, false}, {0, 0, 0, true}, {4, 60, 1, false}, {1, 0, 0, false}, {2, 0, 0, false}};
	auto wizard = MakeWizard();
	QWizardPage *video = wizard->page(AutoConfig::VideoPage);
	auto *sizes = video->findChild<QComboBox *>("canvasRes");
	auto *rates = video->findChild<QComboBox *>("fps");
	sizes->setCurrentIndex(sizes->findText("1280x720"));
	// In turn, as a user going back and forth would: each check overwrites the fixed rate.
	for (const Case &c : cases) {
		rates->setCurrentIndex(c.rateIndex);
		EXPECT_TRUE(video->validatePage());
		EXPECT_EQ(wizard->baseCX, 1280);
		EXPECT_EQ(wizard->baseCY, 720);
		EXPECT_EQ(int(wizard->fpsPreference), c.rateIndex);
		EXPECT_EQ(wizard->fixedFpsNum, c.fixedNum) << c.rateIndex;
		EXPECT_EQ(wizard->fixedFpsDen, c.fixedDen) << c.rateIndex;
		EXPECT_EQ(wizard->preferHighFps, c.preferHighFps) << c.rateIndex;
	}
}
