// The Video page: base and output resolution, the downscale filter and the frame rate of the main
// video mix, and the rescale sizes the Output page derives from them.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/settings-host.hpp"
#include "settings/resolution-text.hpp"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsVideo.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The downscale filters in list order, with the text of each.
constexpr std::pair<const char *, const char *> DownscaleFilters[] = {
	{"bilinear", "Basic.Settings.Video.DownscaleFilter.Bilinear"},
	{"area", "Basic.Settings.Video.DownscaleFilter.Area"},
	{"bicubic", "Basic.Settings.Video.DownscaleFilter.Bicubic"},
	{"lanczos", "Basic.Settings.Video.DownscaleFilter.Lanczos"},
};
// Has to match the position of "bicubic" in the table above. It is the choice when the current
// filter is not in the list.
constexpr int BicubicIndex = 2;

// Keeps duplicates out, as when two screens share a size or a screen already has one of the fixed
// sizes.
void AddUnlessListed(QComboBox *box, const QString &text)
{
	if (box->findText(text) < 0)
		box->addItem(text);
}

bool ReadResolution(const QComboBox *box, uint32_t &cx, uint32_t &cy)
{
	return ConvertResText(box->currentText().toUtf8().constData(), cx, cy);
}

} // namespace

// Fills the base list and derives the output list from it. The stored sizes are written as text,
// since they need not be among the listed entries.
void VUKBasicSettings::LoadResolutionLists()
{
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	config_t *profile = main->Config();
	const auto baseCX = uint32_t(config_get_uint(profile, "Video", "BaseCX"));
	const auto baseCY = uint32_t(config_get_uint(profile, "Video", "BaseCY"));
	const auto outputCX = uint32_t(config_get_uint(profile, "Video", "OutputCX"));
	const auto outputCY = uint32_t(config_get_uint(profile, "Video", "OutputCY"));

	v.baseResolution->clear();
	for (const QScreen *screen : QGuiApplication::screens()) {
		// Qt reports logical sizes, so the pixel ratio turns them into real pixels: 1280x720 at
		// 1.5 gives 1920x1080.
		const QSize size = screen->size() * screen->devicePixelRatio();
		AddUnlessListed(v.baseResolution, ResText(uint32_t(size.width()), uint32_t(size.height())));
	}
	AddUnlessListed(v.baseResolution, ResText(1920, 1080));
	AddUnlessListed(v.baseResolution, ResText(1280, 720));

	v.baseResolution->lineEdit()->setText(ResText(baseCX, baseCY));
	// Must run before ResetDownscales, which reads the old output size that this call records.
	UpdateScaledAspect(ResText(outputCX, outputCY));
	ResetDownscales(baseCX, baseCY, false);
	// Replaces whatever ResetDownscales picked with the size the profile holds.
	v.outputResolution->setCurrentText(ResText(outputCX, outputCY));
	v.baseAspect->setText(AspectRatioText(baseCX, baseCY));
}

// Rebuilds the output sizes for a base of cx by cy and the Output page's three rescale lists, then
// restores or replaces the chosen texts. With blockRescaleSignals the rescale boxes change without
// telling their handlers.
void VUKBasicSettings::ResetDownscales(uint32_t cx, uint32_t cy, bool blockRescaleSignals)
{
	const Ui::VUKBasicSettingsOutputAdv &a = *advOutUi;
	const std::array<QComboBox *, 3> rescaleLists = {a.advOutRescale, a.advOutRecRescale, a.advOutFFRescale};
	// Clearing a box also empties its edit text, so the texts are saved first.
	std::array<QString, 3> rescaleTexts;
	for (size_t i = 0; i < rescaleLists.size(); i++)
		rescaleTexts[i] = rescaleLists[i]->lineEdit()->text();

	// A list that the service's limits fixed is theirs until they are lifted.
	QComboBox *output = videoUi->outputResolution;
	const bool outputEditable = output->isEditable();
	bool outputBlocked = false;
	if (outputEditable) {
		outputBlocked = output->blockSignals(true);
		output->clear();
	}
	std::array<bool, 3> rescaleBlocked{};
	for (size_t i = 0; i < rescaleLists.size(); i++) {
		if (blockRescaleSignals)
			rescaleBlocked[i] = rescaleLists[i]->blockSignals(true);
		rescaleLists[i]->clear();
	}

	// Until an output size has been recorded, the base size stands in for it.
	const bool haveOld = oldOutputCX != 0 && oldOutputCY != 0;
	const uint32_t oldCX = haveOld ? oldOutputCX : cx;
	const uint32_t oldCY = haveOld ? oldOutputCY : cy;
	const QString oldText = haveOld ? ResText(oldOutputCX, oldOutputCY) : videoUi->baseResolution->currentText();

	QString bestText;
	int64_t bestDifference = std::numeric_limits<int64_t>::max();
	// Widened to 64 bits before multiplying, so that large sizes do not overflow.
	const int64_t oldPixels = int64_t(oldCX) * oldCY;
	for (double factor : ScaleFactors) {
		// The rescale sizes are scaled from the previous output size, the output sizes further
		// down from the new base.
		const Resolution rescaled = ScaledRescaleSize(oldCX, oldCY, factor);
		for (QComboBox *list : rescaleLists)
			list->addItem(ResText(rescaled.cx, rescaled.cy));
		if (!outputEditable)
			continue;
		const Resolution size = ScaledOutputSize(cx, cy, factor);
		const QString text = ResText(size.cx, size.cy);
		output->addItem(text);
		// Closeness is measured in pixels: with an old output of 1920x1080 (2073600), a candidate
		// of 1280x720 (921600) is 1152000 away. Ties keep the earlier factor.
		const int64_t difference = std::llabs(int64_t(size.cx) * size.cy - oldPixels);
		if (difference < bestDifference) {
			bestDifference = difference;
			bestText = text;
		}
	}

	if (outputEditable) {
		const float ratio = float(cx) / float(cy);
		const float oldRatio = float(oldCX) / float(oldCY);
		// The tolerance absorbs rounding in sizes of the same shape: 1366x768 (1.7786) and
		// 1920x1080 (1.7778) count as equal, 1920x1200 (1.6) does not. With equal shapes the old
		// output is kept even if it is not listed; otherwise the closest candidate replaces it.
		const bool sameRatio = std::fabs(ratio - oldRatio) <= 0.01f;
		output->setCurrentText(sameRatio ? oldText : bestText);
		// The box's signals are blocked, so what its edit handler would do is done here directly.
		if (!loading) {
			UpdateScaledAspect(output->currentText());
			LoadDownscaleFilters();
		}
		output->blockSignals(outputBlocked);
		// Loading never marks anything changed, even a stored output of another shape.
		if (!sameRatio && !loading) {
			output->setProperty("changed", true);
			videoChanged = true;
			EnableApplyButton(true);
		}
	}

	for (size_t i = 0; i < rescaleLists.size(); i++) {
		// A rescale box that was empty gets the base size.
		rescaleLists[i]->setCurrentText(rescaleTexts[i].isEmpty() ? ResText(cx, cy) : rescaleTexts[i]);
		if (blockRescaleSignals)
			rescaleLists[i]->blockSignals(rescaleBlocked[i]);
	}
}

// Replaces the box with an editable one. All that must survive is read before the delete; after
// it, any pointer to the old box dangles, so callers have to fetch videoUi->outputResolution
// again.
void VUKBasicSettings::RecreateOutputResolutionWidget()
{
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	QComboBox *old = v.outputResolution;
	const QSizePolicy policy = old->sizePolicy();
	const QVariant changed = old->property("changed");
	QWidget *page = old->parentWidget();
	delete old;

	auto *output = new QComboBox(page);
	output->setObjectName("outputResolution");
	output->setSizePolicy(policy);
	output->setEditable(true);
	// Carries the mark over, so an unsaved change is still saved after the swap.
	output->setProperty("changed", changed);
	v.outputResolution = output;
	v.outputResLabel->setBuddy(output);
	v.outputResLayout->insertWidget(0, output);
	setTabOrder(v.baseResolution, output);
	setTabOrder(output, v.downscaleFilter);

	// The form's connection by name belonged to the old box.
	connect(output, &QComboBox::editTextChanged, this, &VUKBasicSettings::VideoChangedResolution);
	connect(output, &QComboBox::editTextChanged, this, &VUKBasicSettings::on_outputResolution_editTextChanged);
	output->lineEdit()->setValidator(v.baseResolution->lineEdit()->validator());
}

// Text that is no valid resolution, such as one half typed, is ignored, so the last good size
// stays recorded for ResetDownscales.
void VUKBasicSettings::UpdateScaledAspect(const QString &text)
{
	uint32_t cx = 0;
	uint32_t cy = 0;
	if (!ConvertResText(text.toUtf8().constData(), cx, cy))
		return;
	oldOutputCX = cx;
	oldOutputCY = cy;
	videoUi->scaledAspect->setText(AspectRatioText(cx, cy));
}

bool VUKBasicSettings::ValidResolutions()
{
	uint32_t cx = 0;
	uint32_t cy = 0;
	// A box fixed by the service's limits holds only listed sizes and is not checked. The numbers
	// read are discarded; only success counts.
	const bool valid =
		ReadResolution(videoUi->baseResolution, cx, cy) &&
		(!videoUi->outputResolution->isEditable() || ReadResolution(videoUi->outputResolution, cx, cy));
	videoUi->videoMsg->setText(valid ? QString() : LocaleString("Basic.Settings.Video.InvalidResolution"));
	return valid;
}

void VUKBasicSettings::on_baseResolution_editTextChanged(const QString &text)
{
	// Half-typed text stops here with the message shown, so the lists are rebuilt only from valid
	// sizes.
	if (loading || !ValidResolutions())
		return;
	uint32_t cx = 0;
	uint32_t cy = 0;
	ConvertResText(text.toUtf8().constData(), cx, cy);
	videoUi->baseAspect->setText(AspectRatioText(cx, cy));
	// Rescale signals are left on, so handlers on the Output page hear of the new sizes.
	ResetDownscales(cx, cy, false);
}

void VUKBasicSettings::on_outputResolution_editTextChanged(const QString &text)
{
	if (loading)
		return;
	UpdateScaledAspect(text);
	LoadDownscaleFilters();
}

// Rebuilds the filter list whenever a resolution changes. The filter in the box comes first, so an
// unsaved choice survives; the profile is asked only when the box has none.
void VUKBasicSettings::LoadDownscaleFilters()
{
	QComboBox *filters = videoUi->downscaleFilter;
	QString current = filters->currentData().toString();
	if (current.isEmpty())
		current = QString::fromUtf8(config_get_string(main->Config(), "Video", "ScaleType"));

	filters->clear();
	if (videoUi->outputResolution->currentText() != videoUi->baseResolution->currentText()) {
		filters->setEnabled(true);
		int selected = BicubicIndex;
		for (int index = 0; index < int(std::size(DownscaleFilters)); index++) {
			const auto &[value, key] = DownscaleFilters[index];
			filters->addItem(LocaleString(key), value);
			if (current == value)
				selected = index;
		}
		filters->setCurrentIndex(selected);
	} else {
		// Without scaling there is no filter to choose; saving keeps the stored one.
		filters->setEnabled(false);
		// The current filter is kept as this entry's data. When scaling returns, the next rebuild
		// reads it from there and selects it again.
		filters->addItem(LocaleString("Basic.Settings.Video.DownscaleFilter.Unavailable"), current);
	}
}

void VUKBasicSettings::LoadFPSData()
{
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	config_t *profile = main->Config();
	const int common = v.fpsCommon->findText(QString::fromUtf8(config_get_string(profile, "Video", "FPSCommon")));
	// A stored text that is not in the list falls back to entry 4.
	v.fpsCommon->setCurrentIndex(common >= 0 ? common : 4);
	v.fpsInteger->setValue(int(config_get_uint(profile, "Video", "FPSInt")));
	v.fpsNumerator->setValue(int(config_get_uint(profile, "Video", "FPSNum")));
	v.fpsDenominator->setValue(int(config_get_uint(profile, "Video", "FPSDen")));
	uint64_t type = config_get_uint(profile, "Video", "FPSType");
	// There are three types, 0 to 2; a larger stored value becomes the common list.
	if (type >= 3)
		type = 0;
	v.fpsType->setCurrentIndex(int(type));
	v.fpsTypes->setCurrentIndex(int(type));
}

// Writes only widgets marked as changed, so untouched values in the profile stay exactly as they
// were.
void VUKBasicSettings::SaveVideoSettings()
{
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	config_t *profile = main->Config();
	uint32_t cx = 0;
	uint32_t cy = 0;
	// An unreadable resolution is skipped, which leaves the stored pair whole. Width and height
	// are always written together.
	if (WidgetChanged(v.baseResolution) && ReadResolution(v.baseResolution, cx, cy)) {
		config_set_uint(profile, "Video", "BaseCX", cx);
		config_set_uint(profile, "Video", "BaseCY", cy);
	}
	if (WidgetChanged(v.outputResolution) && ReadResolution(v.outputResolution, cx, cy)) {
		config_set_uint(profile, "Video", "OutputCX", cx);
		config_set_uint(profile, "Video", "OutputCY", cy);
	}
	if (WidgetChanged(v.fpsType))
		config_set_uint(profile, "Video", "FPSType", uint64_t(v.fpsType->currentIndex()));
	SaveCombo(v.fpsCommon, "Video", "FPSCommon");
	if (WidgetChanged(v.fpsInteger))
		config_set_int(profile, "Video", "FPSInt", v.fpsInteger->value());
	if (WidgetChanged(v.fpsNumerator))
		config_set_int(profile, "Video", "FPSNum", v.fpsNumerator->value());
	if (WidgetChanged(v.fpsDenominator))
		config_set_int(profile, "Video", "FPSDen", v.fpsDenominator->value());
	// Saves the entry's data rather than its text, so the "unavailable" entry still stores the
	// filter it carries.
	SaveComboData(v.downscaleFilter, "Video", "ScaleType");
}
