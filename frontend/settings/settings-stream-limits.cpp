// The stream service's recommended limits: shown on the Stream page and, unless the user ignores
// them, enforced on the Video page's output resolution and frame rate.
#include "settings/vuk-basic-settings.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "common/settings-host.hpp"
#include "settings/resolution-text.hpp"
#include "ui_VUKBasicSettingsStream.h"
#include "ui_VUKBasicSettingsVideo.h"

#include "libvuk/util/bmem.h"
#include "libvuk/vuk.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The service's resolution list, freed with the core's allocator.
struct ServiceResolutions {
	vuk_service_resolution *list = nullptr;
	size_t count = 0;

	// Copying is disabled because the destructor frees the list, so two copies would free it
	// twice.
	ServiceResolutions() = default;
	ServiceResolutions(const ServiceResolutions &) = delete;
	ServiceResolutions &operator=(const ServiceResolutions &) = delete;
	~ServiceResolutions() { bfree(list); }
};

// Both numbers must parse, while text after the second is ignored. A failed parse can still have
// written cx: "1920" alone sets cx to 1920 and returns false, so callers must not use the outputs
// after a failure.
bool ParseSize(const QString &text, int &cx, int &cy)
{
	return std::sscanf(text.toUtf8().constData(), "%dx%d", &cx, &cy) == 2;
}

QString SizeText(int cx, int cy)
{
	return QStringLiteral("%1x%2").arg(cx).arg(cy);
}

// Common frame-rate texts read by their leading number ("24 NTSC" is 24).
double LeadingNumber(const QString &text)
{
	return std::strtod(text.toUtf8().constData(), nullptr);
}

// The entry is greyed out rather than removed, so the positions of the others stay the same. A box
// whose model is not a QStandardItemModel, or an index without an item, is left unchanged.
void SetItemEnabled(QComboBox *box, int index, bool enabled)
{
	if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
		if (QStandardItem *item = model->item(index)) {
			item->setEnabled(enabled);
			item->setSelectable(enabled);
		}
}

} // namespace

// Picks the service whose limits count. During a load with an untouched page that is the main
// window's own service; otherwise it is a temporary one built from the page's current widgets. The
// result can be null, so callers test it.
VUKService VUKBasicSettings::LimitsService()
{
	// A service chosen on the page is asked even before its change marked the page: the change
	// slots run after the page's own handler.
	if (stream1Changed || !loading)
		return SpawnTempService();
	return VUKService(main->GetService());
}

void VUKBasicSettings::UpdateServiceRecommendations()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	const bool custom = IsCustomService();
	s.ignoreRecommended->setVisible(!custom);
	s.enforceSettingsLabel->setVisible(!custom);

	const VUKService service = LimitsService();
	// Zero means "no limit" from here on. Without a service all values stay zero, and the label
	// text ends up empty.
	int videoBitrate = 0;
	int audioBitrate = 0;
	int maxFps = 0;
	ServiceResolutions resolutions;
	if (service) {
		vuk_service_get_max_bitrate(service, &videoBitrate, &audioBitrate);
		vuk_service_get_supported_resolutions(service, &resolutions.list, &resolutions.count);
		vuk_service_get_max_fps(service, &maxFps);
	}

	QStringList parts;
	if (videoBitrate)
		parts << LocaleString("Basic.Settings.Stream.Recommended.MaxVideoBitrate").arg(videoBitrate);
	if (audioBitrate)
		parts << LocaleString("Basic.Settings.Stream.Recommended.MaxAudioBitrate").arg(audioBitrate);
	if (resolutions.count) {
		// Size is compared by width plus height: 1920x1080 (3000) beats 1280x720 (2000). On equal
		// sums the earlier entry stays.
		const vuk_service_resolution *largest = &resolutions.list[0];
		for (size_t i = 1; i < resolutions.count; i++)
			if (resolutions.list[i].cx + resolutions.list[i].cy > largest->cx + largest->cy)
				largest = &resolutions.list[i];
		parts << LocaleString("Basic.Settings.Stream.Recommended.MaxResolution")
				 .arg(SizeText(largest->cx, largest->cy));
	}
	if (maxFps)
		parts << LocaleString("Basic.Settings.Stream.Recommended.MaxFPS").arg(maxFps);
	s.enforceSettingsLabel->setText(parts.join(QStringLiteral("<br>")));
}

// Hangs on the clicked signal, so only the user's own click asks, not a setChecked from code. Qt
// emits toggled before clicked, so UpdateResFPSLimits has already reacted to the new state when
// this question appears.
void VUKBasicSettings::DisplayEnforceWarning(bool checked)
{
	if (IsCustomService())
		return;
	if (checked && VUKMessageBox::question(this, LocaleString("Basic.Settings.Stream.IgnoreRecommended.Warn.Title"),
					       LocaleString("Basic.Settings.Stream.IgnoreRecommended.Warn.Text"),
					       QMessageBox::Yes | QMessageBox::No) == QMessageBox::No) {
		// Queued so that the box is unticked after the click has been fully handled. The change
		// emits toggled, which runs UpdateResFPSLimits again with the limits back in force.
		QMetaObject::invokeMethod(streamUi->ignoreRecommended, "setChecked", Qt::QueuedConnection,
					  Q_ARG(bool, false));
		return;
	}
	SimpleRecordingEncoderChanged();
}

// Checks the Video page's current choice without changing anything. A count of 0 or a maxFps of 0
// means that side has no limit and passes.
bool VUKBasicSettings::ResFPSValid(const vuk_service_resolution *list, size_t count, int maxFps) const
{
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	if (count > 0) {
		int cx = 0;
		int cy = 0;
		if (!ParseSize(v.outputResolution->currentText(), cx, cy))
			return false;
		// Only an exact match counts; a size smaller than the largest listed one still fails if it
		// is not in the list itself.
		bool listed = false;
		for (size_t i = 0; i < count && !listed; i++)
			listed = list[i].cx == cx && list[i].cy == cy;
		if (!listed)
			return false;
	}
	if (maxFps) {
		// Under a limit only the common list (type 0) is accepted. An integer rate of 30 fails
		// even when the limit is 60, because the other two types get disabled.
		if (v.fpsType->currentIndex() != 0)
			return false;
		float fps = 0;
		std::sscanf(v.fpsCommon->currentText().toUtf8().constData(), "%f", &fps);
		if (fps > float(maxFps))
			return false;
	}
	return true;
}

// Works in three stages: find the nearest allowed size and rate, ask the user if the present
// choice breaks the limits, then rebuild or release the Video page's boxes. It returns false when
// nothing was applied, either because the page is not ready or the user refused, and
// on_service_currentIndexChanged then keeps the previous service index.
bool VUKBasicSettings::UpdateResFPSLimits()
{
	Ui::VUKBasicSettingsStream &s = *streamUi;
	Ui::VUKBasicSettingsVideo &v = *videoUi;
	if (loading || s.service->currentIndex() == -1)
		return false;

	// These stay empty for a custom service or when the recommendations are ignored, which sends
	// the code below down the paths that lift earlier limits.
	ServiceResolutions resolutions;
	int maxFps = 0;
	if (!IsCustomService() && !s.ignoreRecommended->isChecked()) {
		if (const VUKService service = LimitsService()) {
			vuk_service_get_supported_resolutions(service, &resolutions.list, &resolutions.count);
			vuk_service_get_max_fps(service, &maxFps);
		}
	}

	int targetCX = 0;
	int targetCY = 0;
	// A half-parsed size is reset to 0x0, and the nearest listed size is then the one with the
	// smallest sum of sides.
	if (!ParseSize(v.outputResolution->currentText(), targetCX, targetCY))
		targetCX = targetCY = 0;
	if (resolutions.count) {
		const int cx = targetCX;
		const int cy = targetCY;
		// Minus one marks "nothing found yet". Distance is the sum of both side differences, and
		// ties keep the earlier entry: from 1600x900, both 1920x1080 and 1280x720 are 320 + 180 =
		// 500 away, so whichever is listed first wins.
		int64_t best = -1;
		for (size_t i = 0; i < resolutions.count; i++) {
			const vuk_service_resolution &r = resolutions.list[i];
			const int64_t distance = std::llabs(int64_t(r.cx) - cx) + std::llabs(int64_t(r.cy) - cy);
			if (best < 0 || distance < best) {
				best = distance;
				targetCX = r.cx;
				targetCY = r.cy;
			}
		}
	}

	int targetFpsIndex = -1;
	QString targetFpsText;
	if (maxFps) {
		// The present rate is read from whichever type is active, so 60000/1001 counts as about
		// 59.94. A zero denominator falls back to the common list's rate instead of dividing.
		double current = LeadingNumber(v.fpsCommon->currentText());
		if (v.fpsType->currentIndex() == 1)
			current = v.fpsInteger->value();
		else if (v.fpsType->currentIndex() == 2 && v.fpsDenominator->value() != 0)
			current = double(v.fpsNumerator->value()) / v.fpsDenominator->value();
		double best = 1e12;
		for (int i = 0; i < v.fpsCommon->count(); i++) {
			const double value = LeadingNumber(v.fpsCommon->itemText(i));
			// Entries above the limit are no candidates. With a present rate of 60 and a limit of
			// 30, an entry of 30 (distance 30) wins over 29.97 (distance 30.03).
			if (value > maxFps)
				continue;
			const double distance = std::fabs(value - current);
			if (distance < best) {
				best = distance;
				targetFpsIndex = i;
				targetFpsText = v.fpsCommon->itemText(i);
			}
		}
	}

	// Must be taken before the boxes are rebuilt, since afterwards they hold the target values and
	// would pass.
	const bool valid = ResFPSValid(resolutions.list, resolutions.count, maxFps);
	if (!valid) {
		QString changes;
		if (resolutions.count)
			changes = LocaleString("Basic.Settings.Output.Warn.EnforceResolutionFPS.Resolution")
					  .arg(SizeText(targetCX, targetCY));
		if (maxFps) {
			if (!changes.isEmpty())
				changes += QStringLiteral("\n");
			changes +=
				LocaleString("Basic.Settings.Output.Warn.EnforceResolutionFPS.FPS").arg(targetFpsText);
		}
		if (VUKMessageBox::question(
			    this, LocaleString("Basic.Settings.Output.Warn.EnforceResolutionFPS.Title"),
			    LocaleString("Basic.Settings.Output.Warn.EnforceResolutionFPS.Msg").arg(changes),
			    QMessageBox::Yes | QMessageBox::No) == QMessageBox::No) {
			// A refusal is undone at its cause. If the service is the one last accepted, the
			// recommendations get ignored; otherwise the list goes back to that service. Both
			// calls are queued because this code can be running inside a signal of the very widget
			// they change.
			if (s.service->currentIndex() == prevServiceIndex)
				QMetaObject::invokeMethod(s.ignoreRecommended, "setChecked", Qt::QueuedConnection,
							  Q_ARG(bool, true));
			else
				QMetaObject::invokeMethod(s.service, "setCurrentIndex", Qt::QueuedConnection,
							  Q_ARG(int, prevServiceIndex));
			return false;
		}
	}

	if (resolutions.count) {
		QComboBox *output = v.outputResolution;
		// Clearing and refilling would otherwise reach the change handlers with passing values.
		const QSignalBlocker blocker(output);
		output->clear();
		output->setEditable(false);
		// This function can run many times on the same box; the unique connection keeps the
		// handler from being attached twice.
		connect(output, &QComboBox::currentIndexChanged, this, &VUKBasicSettings::VideoChangedResolution,
			Qt::UniqueConnection);
		output->setProperty("changed", false);
		for (size_t i = 0; i < resolutions.count; i++)
			output->addItem(SizeText(resolutions.list[i].cx, resolutions.list[i].cy));
		output->setCurrentIndex(output->findText(SizeText(targetCX, targetCY)));
		// SaveVideoSettings writes only marked boxes, so a size the user just agreed to must be
		// marked here to be stored.
		if (!valid) {
			output->setProperty("changed", true);
			videoChanged = true;
			EnableApplyButton(true);
		}
	} else if (!v.outputResolution->isEditable()) {
		// The text is read first because RecreateOutputResolutionWidget deletes the box that holds
		// it.
		const QString previous = v.outputResolution->currentText();
		RecreateOutputResolutionWidget();
		// Blocks the new box, so it has to come after the call that replaces the pointer.
		const QSignalBlocker blocker(v.outputResolution);
		uint32_t baseCX = 0;
		uint32_t baseCY = 0;
		ConvertResText(v.baseResolution->currentText().toUtf8().constData(), baseCX, baseCY);
		ResetDownscales(baseCX, baseCY, true);
		// ResetDownscales picks an output size of its own, so the previous text goes back in last.
		v.outputResolution->lineEdit()->setText(previous);
	}

	if (maxFps) {
		for (int i = 0; i < v.fpsCommon->count(); i++)
			if (LeadingNumber(v.fpsCommon->itemText(i)) > maxFps)
				SetItemEnabled(v.fpsCommon, i, false);
		v.fpsType->setCurrentIndex(0);
		v.fpsCommon->setCurrentIndex(targetFpsIndex);
		if (!valid) {
			v.fpsType->setProperty("changed", true);
			v.fpsCommon->setProperty("changed", true);
			videoChanged = true;
			EnableApplyButton(true);
		}
	} else {
		for (int i = 0; i < v.fpsCommon->count(); i++)
			SetItemEnabled(v.fpsCommon, i, true);
	}
	// Integer and fractional rates can be chosen only while there is no frame-rate limit.
	SetItemEnabled(v.fpsType, 1, maxFps == 0);
	SetItemEnabled(v.fpsType, 2, maxFps == 0);
	return true;
}
