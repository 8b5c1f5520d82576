// The video page's lists come from the video settings and screens at construction; its check
// stores the choices and never refuses.
#include "wizards/auto-config-video-page.hpp"

#include "common/locale-string.hpp"
#include "wizards/auto-config.hpp"

#include "libvuk/vuk.h"

#include "ui_AutoConfigVideoPage.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// Fills the two lists of the wizard's video page and, when the user moves on, turns the picked
// entries into fields of the shared wizard state. Both lists are filled once, in the constructor,
// from the current video settings and the screens. Each entry carries its meaning as item data, so
// validatePage does not parse the shown text. A fixed frame rate is stored as a fraction, and 0/0
// leaves the rate open.
vuk_video_info CurrentVideo()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	return ovi;
}

} // namespace

AutoConfigVideoPage::AutoConfigVideoPage() : ui(std::make_unique<Ui::AutoConfigVideoPage>())
{
	// The fill steps below add to widgets that setupUi creates, so it has to run first.
	ui->setupUi(this);
	setTitle(LocaleString("Basic.AutoConfig.VideoPage"));
	setSubTitle(LocaleString("Basic.AutoConfig.VideoPage.SubTitle"));
	FillCanvasSizes();
	FillFrameRates();
}

AutoConfigVideoPage::~AutoConfigVideoPage() = default;

void AutoConfigVideoPage::FillFrameRates()
{
	const vuk_video_info ovi = CurrentVideo();
	// A zero denominator shows a rate of 0 instead of being divided by.
	const double rate = ovi.fps_den ? double(ovi.fps_num) / double(ovi.fps_den) : 0.0;
	// A rate of 30/1 shows as 30, and one of 60000/1001 as 59.94.
	const QString rateText = ovi.fps_den <= 1 ? QString::number(rate, 'g', 6) : QString::number(rate, 'f', 2);

	using Fps = AutoConfig::FpsPreference;
	ui->fps->addItem(LocaleString("Basic.AutoConfig.VideoPage.FPS.PreferHighFPS"), int(Fps::PreferHighFps));
	ui->fps->addItem(LocaleString("Basic.AutoConfig.VideoPage.FPS.PreferHighRes"), int(Fps::PreferHighRes));
	ui->fps->addItem(LocaleString("Basic.AutoConfig.VideoPage.FPS.UseCurrent").arg(rateText), int(Fps::UseCurrent));
	ui->fps->addItem(QStringLiteral("30"), int(Fps::Fps30));
	ui->fps->addItem(QStringLiteral("60"), int(Fps::Fps60));
	ui->fps->setCurrentIndex(0);
}

void AutoConfigVideoPage::FillCanvasSizes()
{
	const vuk_video_info ovi = CurrentVideo();
	// A canvas less than 240 high is not offered; the preselected entry is then the first screen's
	// size, if there is a screen.
	if (ovi.base_height >= 240)
		ui->canvasRes->addItem(LocaleString("Basic.AutoConfig.VideoPage.BaseResolution.UseCurrent")
					       .arg(ovi.base_width)
					       .arg(ovi.base_height),
				       PackCanvasSize(int(ovi.base_width), int(ovi.base_height)));

	int number = 1;
	for (QScreen *screen : QGuiApplication::screens()) {
		// Qt reports the size in logical pixels: 1536x864 at a ratio of 1.25 is a 1920x1080
		// screen.
		const double ratio = screen->devicePixelRatio();
		const int cx = int(std::lround(screen->size().width() * ratio));
		const int cy = int(std::lround(screen->size().height() * ratio));
		ui->canvasRes->addItem(
			LocaleString("Basic.AutoConfig.VideoPage.BaseResolution.Display").arg(number++).arg(cx).arg(cy),
			PackCanvasSize(cx, cy));
	}

	for (auto [cx, cy] : {std::pair{1920, 1080}, std::pair{1280, 720}})
		ui->canvasRes->addItem(QStringLiteral("%1x%2").arg(cx).arg(cy), PackCanvasSize(cx, cy));
	ui->canvasRes->setCurrentIndex(0);
}

int AutoConfigVideoPage::nextId() const
{
	const auto use = static_cast<AutoConfig *>(wizard())->wizardUse;
	return use == AutoConfig::WizardUse::Recording ? AutoConfig::TestPage : AutoConfig::StreamPage;
}

bool AutoConfigVideoPage::validatePage()
{
	auto *wiz = static_cast<AutoConfig *>(wizard());
	const int size = ui->canvasRes->currentData().toInt();
	// Undoes PackCanvasSize: 125830200 gives 1920 by division and 1080 as the remainder. This
	// holds only while the height is below 65536.
	wiz->baseCX = size / 65536;
	wiz->baseCY = size % 65536;
	wiz->fpsPreference = AutoConfig::FpsPreference(ui->fps->currentData().toInt());

	using Fps = AutoConfig::FpsPreference;
	// The user can come back and change the preference, so an earlier fixed rate must not remain:
	// a nonzero pair restricts the tests to that rate.
	wiz->fixedFpsNum = 0;
	wiz->fixedFpsDen = 0;
	wiz->preferHighFps = wiz->fpsPreference == Fps::PreferHighFps;
	switch (wiz->fpsPreference) {
	case Fps::UseCurrent: {
		const vuk_video_info ovi = CurrentVideo();
		// The fraction is kept as it is, so 30000/1001 does not turn into 30.
		wiz->fixedFpsNum = int32_t(ovi.fps_num);
		wiz->fixedFpsDen = int32_t(ovi.fps_den);
		break;
	}
	case Fps::Fps30:
		wiz->fixedFpsNum = 30;
		wiz->fixedFpsDen = 1;
		break;
	case Fps::Fps60:
		wiz->fixedFpsNum = 60;
		wiz->fixedFpsDen = 1;
		break;
	case Fps::PreferHighFps:
	case Fps::PreferHighRes:
		break;
	}
	return true;
}
