// The statistics panel's layout, its two-second refresh while shown, the disk-full estimate while
// recording, the reset of its counts and its saved window geometry.
#include "main-window/outputs/vuk-basic-stats.hpp"

#include "app/shortcut-filter.hpp"
#include "app/window-position.hpp"
#include "common/locale-string.hpp"
#include "common/style-classes.hpp"
#include "common/vuk-event-filter.hpp"
#include "libvuk/util/platform.h"
#include "libvuk/vuk-video.h"
#include "common/core-refs.hpp"
#include "main-window/outputs/stats-figures.hpp"
#include "main-window/vuk-basic.hpp"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <numeric>

// Shows live performance figures and works out when the disk will be full. While the panel is
// shown, refreshTimer calls Update() every two seconds; it fills the upper labels and passes each
// output to UpdateOutputRow(). During a recording each update also stores a bitrate sample, and
// every 30 seconds RecordingTimeLeft() turns the samples and the last free space reading into a
// time. Frontend events begin and end that estimate. Frame counts are shown relative to baselines,
// which a reset moves.
uint32_t VUKBasicStats::baseOutputFrames = 0;
uint32_t VUKBasicStats::baseSkippedFrames = 0;
uint32_t VUKBasicStats::baseRenderedFrames = 0;
uint32_t VUKBasicStats::baseLaggedFrames = 0;

namespace {

using OutputOfCall = VUKOwnedRef<vuk_output, vuk_output_release>;

// Sets text and style together, so a warning colour never outlasts the figure that caused it.
void show_figure(QLabel *label, const StatsFigure &figure)
{
	label->setText(figure.text);
	SetWidgetClasses(label, figure.styleClass);
}

int text_width(const QLabel *label, const QString &text)
{
	return label->fontMetrics().boundingRect(text).width() + 1;
}

// Counters that went backwards since the baselines (a new output, a video reset) re-base them.
StatsFigure program_frame_share(uint32_t total, uint32_t part, uint32_t &baseTotal, uint32_t &basePart)
{
	// Reset() uses this on purpose: with baselines of UINT32_MAX, a total of 5000 is smaller, so
	// the baselines become the current counters and the count restarts at zero.
	if (total < baseTotal || part < basePart) {
		baseTotal = total;
		basePart = part;
	}
	// The test above rules out wrapping in these unsigned subtractions. With baselines 1000 and 10
	// and counters 1600 and 13, the figure is 3 of 600 frames.
	return FrameShareFigure(int64_t(part - basePart), int64_t(total - baseTotal));
}

} // namespace

// The order of the steps matters: the output rows must exist before the first Update(), and the
// event callback is registered last, when everything it touches has been built. Both timers are
// members and also children of the panel; they are destroyed before the QObject base, so they are
// not deleted twice.
VUKBasicStats::VUKBasicStats(QWidget *parent, bool closable)
    : QFrame(parent), cpuSampler(os_cpu_usage_info_start()), refreshTimer(this), diskFullTimer(this)
{
	// One estimate period holds about 15 samples: 30000 ms between estimates, 2000 ms between
	// updates.
	recordBitrateSamples.reserve(15);

	auto *topGrid = new QGridLayout();
	// Each figure takes two columns, caption and value, which is why the second group starts at
	// column 2.
	auto add_figure = [&](int row, int column, const QString &caption) {
		auto *value = new QLabel(this);
		topGrid->addWidget(new QLabel(caption, this), row, column);
		topGrid->addWidget(value, row, column + 1);
		return value;
	};
	auto caption = [](const char *name) { return LocaleString((std::string("Basic.Stats.") + name).c_str()); };
	cpuValue = add_figure(0, 0, caption("CPUUsage"));
	diskValue = add_figure(1, 0, caption("HDDSpaceAvailable"));
	diskFullValue = add_figure(2, 0, caption("DiskFullIn"));
	memoryValue = add_figure(3, 0, caption("MemoryUsage"));
	// The widest expected texts, so that the grid does not jump as the figures change.
	diskFullValue->setMinimumWidth(text_width(diskFullValue, DiskFullText((99999 * 60 + 59) * 60)));
	fpsValue = add_figure(0, 2, "FPS");
	renderTimeValue = add_figure(1, 2, caption("AverageTimeToRender"));
	missedValue = add_figure(2, 2, caption("MissedFrames"));
	missedValue->setMinimumWidth(
		text_width(missedValue, QString("%1 / %2 (%3%)").arg(999999).arg(999999).arg(99.99)));
	skippedValue = add_figure(3, 2, caption("SkippedFrames"));

	auto *buttons = new QHBoxLayout();
	buttons->addStretch();
	auto *resetButton = new QPushButton(LocaleString("Reset"), this);
	connect(resetButton, &QPushButton::clicked, this, &VUKBasicStats::Reset);
	buttons->addWidget(resetButton);
	if (closable) {
		auto *closeButton = new QPushButton(LocaleString("Close"), this);
		connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
		buttons->addWidget(closeButton);
	}

	auto *outputs = new QWidget();
	outputGrid = new QGridLayout();
	const char *headers[] = {"Basic.Settings.Output", "Basic.Stats.Status", "Basic.Stats.DroppedFrames",
				 "Basic.Stats.MegabytesSent", "Basic.Stats.Bitrate"};
	for (int column = 0; column < 5; column++) {
		auto *header = new QLabel(LocaleString(headers[column]), outputs);
		header->setStyleSheet("font-weight: bold");
		outputGrid->addWidget(header, 0, column);
	}
	// Must come before AddOutputRow(), which finds the parent for its labels through
	// outputGrid->parentWidget(); the grid has none until it is added to this layout.
	auto *outputsLayout = new QVBoxLayout(outputs);
	outputsLayout->addLayout(outputGrid);
	outputsLayout->addStretch();
	// The order is fixed: Update() and Reset() take row 0 for the stream and row 1 for the
	// recording.
	AddOutputRow("Basic.Stats.Output.Stream");
	AddOutputRow("Basic.Stats.Output.Recording");
	auto *scroll = new QScrollArea(this);
	// The scroll area takes ownership of the widget, which was created without a parent.
	scroll->setWidget(outputs);
	scroll->setWidgetResizable(true);

	auto *layout = new QVBoxLayout(this);
	layout->addLayout(topGrid);
	layout->addWidget(scroll);
	layout->addLayout(buttons);

	if (shortcutFilter)
		delete shortcutFilter;
	shortcutFilter = CreateShortcutFilter();
	installEventFilter(shortcutFilter);

	resize(800, 280);
	setWindowTitle(LocaleString("Basic.Stats"));
	setWindowIcon(QIcon::fromTheme("vuk", QIcon(":/res/images/vuk.png")));
	setWindowModality(Qt::NonModal);
	// Closing the panel deletes it, so it must be created with new and not used after close().
	setAttribute(Qt::WA_DeleteOnClose, true);

	refreshTimer.setObjectName("refreshTimer");
	connect(&refreshTimer, &QTimer::timeout, this, &VUKBasicStats::Update);
	refreshTimer.setInterval(2000);
	if (isVisible())
		refreshTimer.start();
	Update();
	diskFullTimer.setObjectName("diskFullTimer");
	connect(&diskFullTimer, &QTimer::timeout, this, &VUKBasicStats::RecordingTimeLeft);
	diskFullTimer.setInterval(30000);

	// Comes after resize(), so the default size stands when no geometry was saved.
	RestoreGeometry();

	vuk_frontend_add_event_callback(OnFrontendEvent, this);
	// The started event of a recording already under way has been missed, so the estimate is begun
	// here.
	if (vuk_frontend_recording_active())
		BeginDiskFullEstimate();
}

VUKBasicStats::~VUKBasicStats()
{
	// A panel deleted with its parent, never closed, must not be called after it is gone.
	vuk_frontend_remove_event_callback(OnFrontendEvent, this);
	// A QPointer, so this deletes nothing if the filter has already gone.
	delete shortcutFilter;
	os_cpu_usage_info_destroy(cpuSampler);
}

void VUKBasicStats::AddOutputRow(const char *nameKey)
{
	QWidget *cells = outputGrid->parentWidget();
	// Grid row 0 holds the headers: the first call, with no rows stored, uses row 1 and the second
	// row 2.
	const int gridRow = int(outputRows.size()) + 1;
	StatsOutputRow row;
	row.rowNameLabel = new QLabel(LocaleString(nameKey), cells);
	row.rowStatusLabel = new QLabel(cells);
	row.rowDroppedLabel = new QLabel(cells);
	row.rowSentLabel = new QLabel(cells);
	row.rowBitrateLabel = new QLabel(cells);
	QLabel *labels[] = {row.rowNameLabel, row.rowStatusLabel, row.rowDroppedLabel, row.rowSentLabel,
			    row.rowBitrateLabel};
	for (int column = 0; column < 5; column++)
		outputGrid->addWidget(labels[column], gridRow, column);
	// The vector may reallocate here, so no reference to a row may be kept across this call.
	outputRows.push_back(row);
}

void VUKBasicStats::RestoreGeometry()
{
	VUKBasic *main = App()->GetMainWindow();
	const char *geometry =
		main && main->Config() ? config_get_string(main->Config(), "Stats", "geometry") : nullptr;
	if (!geometry || !*geometry)
		return;
	restoreGeometry(QByteArray::fromBase64(QByteArray(geometry)));
	// The saved place may be on a screen that is no longer there. The panel then keeps its
	// restored size but is centred on the primary screen.
	if (!WindowPositionValid(normalGeometry())) {
		const QRect screen = QGuiApplication::primaryScreen()->geometry();
		setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen));
	}
}

// The data pointer is the panel given at registration, so the callback has to be removed before
// the panel is deleted.
void VUKBasicStats::OnFrontendEvent(enum vuk_frontend_event event, void *data)
{
	auto *stats = static_cast<VUKBasicStats *>(data);
	switch (event) {
	case VUK_FRONTEND_EVENT_RECORDING_STARTED:
		stats->BeginDiskFullEstimate();
		break;
	case VUK_FRONTEND_EVENT_RECORDING_STOPPED:
		stats->EndDiskFullEstimate();
		break;
	case VUK_FRONTEND_EVENT_EXIT:
		// The dock's panel is never closed; it lets go here.
		vuk_frontend_remove_event_callback(OnFrontendEvent, stats);
		break;
	default:
		break;
	}
}

// Reads the same four counters that Update() compares with the baselines, so right after this call
// both shares start again from zero.
void VUKBasicStats::InitializeValues()
{
	video_t *video = vuk_get_video();
	baseOutputFrames = video_output_get_total_frames(video);
	baseSkippedFrames = video_output_get_skipped_frames(video);
	baseRenderedFrames = vuk_get_total_frames();
	baseLaggedFrames = vuk_get_lagged_frames();
}

void VUKBasicStats::Update()
{
	vuk_video_info ovi = {};
	vuk_get_video_info(&ovi);
	// Both references are held for this call only and released on every return path.
	const OutputOfCall streamOutput(vuk_frontend_get_streaming_output());
	const OutputOfCall recordOutput(vuk_frontend_get_recording_output());
	// With neither output there is nothing to compare, and the labels keep their last texts.
	if (!streamOutput && !recordOutput)
		return;

	// Stays 0 if no video information was filled in, which avoids dividing by zero. For example,
	// 60000 over 1001 gives about 59.94.
	const double nominalFps = ovi.fps_den ? double(ovi.fps_num) / double(ovi.fps_den) : 0.0;
	show_figure(fpsValue, FrameRateFigure(vuk_get_active_fps(), nominalFps));
	cpuValue->setText(CpuUsageText(os_cpu_usage_info_query(cpuSampler)));

	VUKBasic *main = App()->GetMainWindow();
	// Kept in a member because RecordingTimeLeft() uses the latest value instead of asking again.
	freeDiskBytes = os_get_free_disk_space(main ? main->GetCurrentOutputPath() : nullptr);
	show_figure(diskValue, DiskSpaceFigure(freeDiskBytes));
	memoryValue->setText(MemoryText(os_get_proc_resident_size()));
	show_figure(renderTimeValue, RenderTimeFigure(vuk_get_average_frame_time_ns(), ovi.fps_num, ovi.fps_den));

	video_t *video = vuk_get_video();
	show_figure(skippedValue,
		    program_frame_share(video_output_get_total_frames(video), video_output_get_skipped_frames(video),
					baseOutputFrames, baseSkippedFrames));
	show_figure(missedValue, program_frame_share(vuk_get_total_frames(), vuk_get_lagged_frames(),
						     baseRenderedFrames, baseLaggedFrames));

	UpdateOutputRow(outputRows[0], streamOutput, false);
	UpdateOutputRow(outputRows[1], recordOutput, true);
	// Has to follow the row update above, which computes the bitrate stored here. Idle time adds
	// no samples and so cannot lower the mean.
	if (vuk_output_active(recordOutput))
		recordBitrateSamples.push_back(outputRows[1].bitrateKbps);
}

void VUKBasicStats::UpdateOutputRow(StatsOutputRow &row, vuk_output *output, bool recording)
{
	const uint64_t now = os_gettime_ns();
	const uint64_t total = output ? vuk_output_get_total_bytes(output) : 0;
	// A total below the previous one means that the counter began again. Both sides then become 0,
	// so the unsigned subtraction below cannot wrap. Normally, going from 900000 to 1000000 bytes
	// counts 100000 bytes for the interval.
	const uint64_t sent = total < row.prevTotalBytes ? 0 : total;
	if (sent == 0)
		row.prevTotalBytes = 0;
	row.bitrateKbps = BitrateKbps(sent - row.prevTotalBytes, now - row.prevSampleTimeNs);

	QString status = LocaleString("Basic.Stats.Status.Inactive");
	// The empty class removes the colour left by an earlier live or reconnecting state.
	const char *statusClass = "";
	if (output && vuk_output_active(output)) {
		if (recording) {
			status = LocaleString("Basic.Stats.Status.Recording");
		} else if (vuk_output_reconnecting(output)) {
			status = LocaleString("Basic.Stats.Status.Reconnecting");
			statusClass = "text-danger";
		} else {
			status = LocaleString("Basic.Stats.Status.Live");
			statusClass = "text-success";
		}
	}
	if (row.rowStatusLabel) {
		row.rowStatusLabel->setText(status);
		SetWidgetClasses(row.rowStatusLabel, statusClass);
	}
	if (row.rowSentLabel)
		row.rowSentLabel->setText(DataSentText(total));
	if (row.rowBitrateLabel)
		row.rowBitrateLabel->setText(BitrateText(row.bitrateKbps));

	// Dropped frames are counted for the stream only; the recording row leaves that cell blank.
	if (!recording) {
		const int32_t frames = output ? vuk_output_get_total_frames(output) : 0;
		const int32_t dropped = output ? vuk_output_get_frames_dropped(output) : 0;
		// Unlike the program-wide counts, these baselines fall back to 0. If the baseline is 5000
		// and a new stream stands at 120 frames, all 120 are counted.
		if (frames < row.baseTotalFrames || dropped < row.baseDroppedFrames)
			row.baseTotalFrames = row.baseDroppedFrames = 0;
		if (row.rowDroppedLabel)
			show_figure(row.rowDroppedLabel, FrameShareFigure(int64_t(dropped) - row.baseDroppedFrames,
									  int64_t(frames) - row.baseTotalFrames));
	}

	// Stored last, because the bitrate above needs the values of the previous update.
	row.prevTotalBytes = sent;
	row.prevSampleTimeNs = now;
}

void VUKBasicStats::RecordingTimeLeft()
{
	// Hiding the panel stops the updates but not this timer. With no new samples, the last
	// estimate stays on display.
	if (recordBitrateSamples.empty())
		return;
	// The 0.0 matters: an integer start value would make the sum an integer and cut off fractions.
	const double mean = std::accumulate(recordBitrateSamples.begin(), recordBitrateSamples.end(), 0.0) /
			    double(recordBitrateSamples.size());
	// Nothing written yet: keep collecting.
	if (mean == 0.0)
		return;
	const int32_t seconds = SecondsUntilDiskFull(freeDiskBytes, mean);
	// The next estimate uses only samples taken from now on, so it follows changes in bitrate.
	recordBitrateSamples.clear();
	diskFullValue->setText(DiskFullText(seconds));
	// The label can grow but not shrink again, which keeps the grid steady.
	diskFullValue->setMinimumWidth(diskFullValue->width());
}

void VUKBasicStats::BeginDiskFullEstimate()
{
	// A second begin without an end first drops the old samples, so two recordings are not
	// averaged together.
	if (diskFullTimer.isActive())
		EndDiskFullEstimate();
	diskFullValue->setText(LocaleString("Calculating"));
	diskFullTimer.start();
}

void VUKBasicStats::EndDiskFullEstimate()
{
	// Does nothing if no estimate is running, so a repeated stop is harmless.
	if (!diskFullTimer.isActive())
		return;
	recordBitrateSamples.clear();
	diskFullTimer.stop();
	diskFullValue->setText("");
}

void VUKBasicStats::Reset()
{
	// Restarts the interval, so the next timed refresh comes a full period after the update made
	// below.
	refreshTimer.start();
	// The next update bases the program-wide counts on the counters as they are then.
	baseOutputFrames = baseSkippedFrames = baseRenderedFrames = baseLaggedFrames = UINT32_MAX;
	// Listed in the order of outputRows, as the loop uses one index for both. These baselines
	// belong to this panel's rows, while the program-wide ones above are shared.
	const OutputOfCall outputs[] = {vuk_frontend_get_streaming_output(), vuk_frontend_get_recording_output()};
	for (size_t i = 0; i < 2; i++) {
		if (!outputs[i])
			continue;
		outputRows[i].baseTotalFrames = vuk_output_get_total_frames(outputs[i]);
		outputRows[i].baseDroppedFrames = vuk_output_get_frames_dropped(outputs[i]);
	}
	// Shows the cleared counts at once. If there is no output, Update() returns early and the new
	// baselines are taken at a later update.
	Update();
}

void VUKBasicStats::showEvent(QShowEvent *event)
{
	refreshTimer.start(2000);
	QFrame::showEvent(event);
}

// A hidden panel does not poll; showEvent() starts the timer again.
void VUKBasicStats::hideEvent(QHideEvent *event)
{
	refreshTimer.stop();
	QFrame::hideEvent(event);
}

void VUKBasicStats::closeEvent(QCloseEvent *event)
{
	VUKBasic *main = App()->GetMainWindow();
	// A window closed while hidden keeps the geometry saved before.
	if (isVisible() && main && main->Config()) {
		// The geometry is binary data, so it is stored as Base64 text, which RestoreGeometry()
		// decodes.
		config_set_string(main->Config(), "Stats", "geometry", saveGeometry().toBase64().constData());
		config_save_safe(main->Config(), "tmp", nullptr);
	}
	// Deletion on close may come a little later, so events are cut off now; the destructor covers
	// panels that were never closed.
	vuk_frontend_remove_event_callback(OnFrontendEvent, this);
	QFrame::closeEvent(event);
}
