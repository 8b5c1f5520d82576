// The settings dialog's frame: building the pages, loading and saving them in page order, and the
// Apply, OK, Cancel and closing logic.
#include "settings/vuk-basic-settings.hpp"

#include "app/shell-helpers.hpp"
#include "app/startup-options.hpp"
#include "app/vuk-app.hpp"
#include "common/blocking-calls.hpp"
#include "common/locale-string.hpp"
#include "common/main-window-host.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/auth/auth.hpp"
#include "common/settings-host.hpp"
#include "settings/settings-event-filter.hpp"
#include "ui_VUKBasicSettings.h"
#include "ui_VUKBasicSettingsAccessibility.h"
#include "ui_VUKBasicSettingsAdvanced.h"
#include "ui_VUKBasicSettingsAppearance.h"
#include "ui_VUKBasicSettingsAudio.h"
#include "ui_VUKBasicSettingsGeneral.h"
#include "ui_VUKBasicSettingsHotkeys.h"
#include "ui_VUKBasicSettingsOutput.h"
#include "ui_VUKBasicSettingsStream.h"
#include "ui_VUKBasicSettingsOutputAdv.h"
#include "ui_VUKBasicSettingsVideo.h"

#include "libvuk/util/calldata.h"
#include "libvuk/vuk.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <string>
#include <utility>

namespace {

// Runs the settings dialog from construction to closing. The constructor builds the pages, hooks
// their widgets and loads them; edits then raise one changed flag per page, and those flags decide
// what is saved, reloaded or asked about on closing. Core signals arrive through the free
// callbacks here, which forward them to the dialog's slots by name. This one ignores sources
// without audio and queues the reload, so the rows are rebuilt from the dialog's event loop and
// not inside the signal.
void ReloadAudioSourcesOnSignal(void *data, calldata_t *params)
{
	auto *source = static_cast<vuk_source *>(calldata_ptr(params, "source"));
	if (!source || (vuk_source_get_output_flags(source) & VUK_SOURCE_AUDIO) == 0)
		return;
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "ReloadAudioSources", Qt::QueuedConnection);
}

// With an automatic connection the slot runs at once when the signal comes on the dialog's thread,
// and is queued to that thread otherwise.
void ReloadHotkeysOnRegister(void *data, calldata_t *)
{
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "ReloadHotkeys", Qt::AutoConnection);
}

// Reads the id while the key is still at hand and passes it on as the one to ignore, so a queued
// reload does not need the key pointer later.
void ReloadHotkeysOnUnregister(void *data, calldata_t *params)
{
	auto *key = static_cast<vuk_hotkey_t *>(calldata_ptr(params, "key"));
	if (!key)
		return;
	QMetaObject::invokeMethod(static_cast<QObject *>(data), "ReloadHotkeys", Qt::AutoConnection,
				  Q_ARG(vuk_hotkey_id, vuk_hotkey_get_id(key)));
}

} // namespace

VUKBasicSettings::VUKBasicSettings(QWidget *parent)
    : QDialog(parent), main(HostOf<SettingsHost>(parent)), ui(new Ui::VUKBasicSettings),
      generalUi(new Ui::VUKBasicSettingsGeneral), appearanceUi(new Ui::VUKBasicSettingsAppearance),
      streamUi(new Ui::VUKBasicSettingsStream), audioUi(new Ui::VUKBasicSettingsAudio),
      videoUi(new Ui::VUKBasicSettingsVideo), hotkeysUi(new Ui::VUKBasicSettingsHotkeys),
      a11yUi(new Ui::VUKBasicSettingsAccessibility), outputUi(new Ui::VUKBasicSettingsOutput),
      advancedUi(new Ui::VUKBasicSettingsAdvanced)
{
	// The order matters: the pages must exist before their widgets are hooked, and the lists must
	// be set up before LoadSettings selects stored values in them. Outputs are disabled here and
	// enabled again by the destructor.
	SetDefaultA11yPalette();
	SetSafeBlockMessageBox(true);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	BuildForm();
	main->EnableOutputs(false);
	ui->listWidget->setAttribute(Qt::WA_MacShowFocusRect, false);
	HookWidgets();
	InitStreamPage();

	if (startupOptions.disableUpdater)
		generalUi->updateSettingsGroupBox->hide();
	if (!IsDisplayAffinitySupported()) {
		// The pointer is cleared along with the widget, so code that uses this check box must test
		// it for null.
		delete generalUi->hideVUKFromCapture;
		generalUi->hideVUKFromCapture = nullptr;
	}

	EnableApplyButton(false);
	eventFilter = new SettingsEventFilter(this);
	installEventFilter(eventFilter);
	ConnectCoreSignals();
	SetUpOutputPage();

	connect(audioUi->channelSetup, &QComboBox::currentIndexChanged, this, &VUKBasicSettings::SurroundWarning);
	connect(audioUi->channelSetup, &QComboBox::currentIndexChanged, this, &VUKBasicSettings::SpeakerLayoutChanged);
	connect(audioUi->lowLatencyBuffering, &QAbstractButton::clicked, this,
		&VUKBasicSettings::LowLatencyBufferingChanged);

	InitAdvancedPage();
	InitAppearancePage();
	LoadSettings(false);
	SimpleRecordingQualityChanged();
	UpdateAutomaticReplayBufferCheckboxes();

	SetFocusOrder();
	generalUi->snappingEnabled->setAccessibleName(LocaleString("Basic.Settings.General.Snapping"));
	generalUi->systemTrayEnabled->setAccessibleName(LocaleString("Basic.Settings.General.SysTray"));

	App()->DisableHotkeys();
	// These starting values are taken only after loading, since SaveSettings compares the boxes
	// with them to decide whether a restart is needed.
	channelIndex = audioUi->channelSetup->currentIndex();
	sampleRateIndex = audioUi->sampleRate->currentIndex();
	llBufferingEnabled = audioUi->lowLatencyBuffering->isChecked();

	// The validator matches the whole text: 1920x1080 passes, while a single number such as 1080
	// is not a complete entry.
	auto *resolutionValidator = new QRegularExpressionValidator(QRegularExpression("\\d{1,5}x\\d{1,5}"), this);
	videoUi->baseResolution->lineEdit()->setValidator(resolutionValidator);
	videoUi->outputResolution->lineEdit()->setValidator(resolutionValidator);

	UpdateAudioWarnings();
	UpdateRtmpOnlyOptions();
	audioUi->audioMsg->hide();
	advancedUi->advancedMsg->hide();
	advancedUi->advancedMsg2->hide();
}

VUKBasicSettings::~VUKBasicSettings()
{
	// The line edit does not own the completer the Output page's loader gives it.
	delete advancedUi->filenameFormatting->completer();
	main->EnableOutputs(true);
	App()->UpdateHotkeyFocusSetting(true);
	SetSafeBlockMessageBox(false);
	// The source rows' connections go before the widgets they post to.
	audioSourceSignals.clear();
	// The callbacks hold a plain pointer to this dialog, so they are disconnected before it goes
	// away.
	for (VUKSignal &signal : coreSignals)
		signal.Disconnect();
}

// The pages must be added in the order of the Page enum, because list rows, stack positions and
// icons share those numbers. The advanced output form is set up inside the Output page and takes
// no place in the stack.
void VUKBasicSettings::BuildForm()
{
	ui->setupUi(this);
	// Each page is made inside the page stack: its widgets take the dialog's style sheet as they are
	// made, where a page made alone would have every widget restyled when the stack adopted it.
	auto addPage = [this](auto &pageUi) {
		auto *page = new QWidget(ui->settingsPages);
		pageUi->setupUi(page);
		ui->settingsPages->addWidget(page);
	};
	addPage(generalUi);
	addPage(appearanceUi);
	addPage(streamUi);
	addPage(outputUi);
	SetUpAdvOutputPage(outputUi->advOutputsPage);
	addPage(audioUi);
	addPage(videoUi);
	addPage(hotkeysUi);
	addPage(a11yUi);
	addPage(advancedUi);
	ui->settingsPages->setCurrentIndex(0);
	// The pages' own slots live here, so the by-name connections are made once all pages exist.
	QMetaObject::connectSlotsByName(this);
}

// The icon is kept even when the list has no such row yet, so the getters still return it.
void VUKBasicSettings::SetPageIcon(Page page, const QIcon &icon)
{
	pageIcons[page] = icon;
	if (QListWidgetItem *item = ui->listWidget->item(page))
		item->setIcon(icon);
}

void VUKBasicSettings::ConnectCoreSignals()
{
	signal_handler_t *handler = vuk_get_signal_handler();
	coreSignals[0].Connect(handler, "source_create", ReloadAudioSourcesOnSignal, this);
	coreSignals[1].Connect(handler, "channel_change", ReloadAudioSourcesOnSignal, this);
	coreSignals[2].Connect(handler, "hotkey_register", ReloadHotkeysOnRegister, this);
	coreSignals[3].Connect(handler, "hotkey_unregister", ReloadHotkeysOnUnregister, this);
}

// Loads every page but Hotkeys, or only the changed ones when the user discards edits. The Hotkeys
// page is left out because its rows are built when it is first opened.
void VUKBasicSettings::LoadSettings(bool changedOnly)
{
	if (!changedOnly || generalChanged)
		LoadGeneralSettings();
	if (!changedOnly || stream1Changed)
		LoadStream1Settings();
	if (!changedOnly || outputsChanged)
		LoadOutputSettings();
	if (!changedOnly || audioChanged)
		LoadAudioSettings();
	if (!changedOnly || videoChanged) {
		loading = true;
		// While video is running the page is locked and says why, but its values are still loaded
		// for display.
		if (vuk_video_active()) {
			ui->settingsPages->widget(VideoPage)->setEnabled(false);
			videoUi->videoMsg->setText(LocaleString("Basic.Settings.Video.CurrentlyActive"));
		}
		LoadResolutionLists();
		LoadFPSData();
		LoadDownscaleFilters();
		loading = false;
	}
	if (!changedOnly || a11yChanged)
		LoadA11ySettings();
	if (!changedOnly || appearanceChanged)
		LoadAppearanceSettings();
	if (!changedOnly || advancedChanged)
		LoadAdvancedSettings();
}

void VUKBasicSettings::SaveSettings()
{
	// Until this is cleared, ReloadHotkeys only notes that a reload is due, because saving a page
	// may itself register or unregister hotkeys.
	savingSettings = true;
	if (generalChanged)
		SaveGeneralSettings();
	if (stream1Changed)
		SaveStream1Settings();
	if (outputsChanged)
		SaveOutputSettings();
	if (audioChanged)
		SaveAudioSettings();
	if (videoChanged)
		SaveVideoSettings();
	if (hotkeysChanged)
		SaveHotkeySettings();
	if (a11yChanged)
		SaveA11ySettings();
	if (advancedChanged)
		SaveAdvancedSettings();
	if (appearanceChanged)
		SaveAppearance();

	// Video is reset after all pages have stored their values, so one reset covers changes from
	// both the Video and Advanced pages.
	if (videoChanged || advancedChanged)
		main->ResetVideo();

	config_save_safe(main->Config(), "tmp", nullptr);
	config_save_safe(App()->GetUserConfig(), "tmp", nullptr);
	main->SaveProject();
	// The log reads the changed flags, so callers clear them only after SaveSettings returns.
	LogChangedPages();

	savingSettings = false;
	// The exchange clears the pending mark as it reads it, so several notices during the save lead
	// to one rebuild.
	if (std::exchange(hotkeysReloadPending, false))
		ReloadHotkeys();

	// The request is worked out afresh on each save: setting a value back to its starting one and
	// applying again withdraws it.
	startupOptions.restartRequested = generalUi->language->currentIndex() != savedLanguageIndex ||
					  audioUi->channelSetup->currentIndex() != channelIndex ||
					  audioUi->sampleRate->currentIndex() != sampleRateIndex ||
					  advancedUi->browserHWAccel->isChecked() != savedBrowserHWAccel;
}

void VUKBasicSettings::LogChangedPages() const
{
	if (!AnyChanged())
		return;
	const std::pair<bool, const char *> pages[] = {
		{generalChanged, "general"}, {stream1Changed, "stream 1"},      {outputsChanged, "outputs"},
		{audioChanged, "audio"},     {videoChanged, "video"},           {hotkeysChanged, "hotkeys"},
		{a11yChanged, "a11y"},       {appearanceChanged, "appearance"}, {advancedChanged, "advanced"},
	};
	std::string changed;
	for (const auto &[isChanged, word] : pages) {
		if (!isChanged)
			continue;
		// The separator goes before every word but the first: general and audio changes give
		// "general, audio".
		if (!changed.empty())
			changed += ", ";
		changed += word;
	}
	blog(LOG_INFO, "Settings changed (%s)", changed.c_str());
	blog(LOG_INFO, "------------------------------------------------");
}

bool VUKBasicSettings::AnyChanged() const
{
	return generalChanged || stream1Changed || outputsChanged || audioChanged || videoChanged || hotkeysChanged ||
	       a11yChanged || appearanceChanged || advancedChanged;
}

void VUKBasicSettings::ClearChanged()
{
	generalChanged = stream1Changed = outputsChanged = audioChanged = videoChanged = false;
	hotkeysChanged = a11yChanged = appearanceChanged = advancedChanged = false;
}

void VUKBasicSettings::RestoreSavedTheme()
{
	if (savedTheme && App()->GetTheme() != savedTheme)
		App()->SetTheme(savedTheme->id);
}

// Returns true when closing may go on. Yes saves, unless validation fails, which keeps the dialog
// open; No puts back the theme and reloads the changed pages; Cancel leaves everything as it was.
// The first two end with the flags cleared, so a second check during the same close does not ask
// again.
bool VUKBasicSettings::QueryChanges()
{
	const QMessageBox::StandardButton button = VUKMessageBox::question(
		this, LocaleString("Basic.Settings.ConfirmTitle"), LocaleString("Basic.Settings.Confirm"),
		QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
	if (button == QMessageBox::Yes) {
		if (!ValidateOutputSettings())
			return false;
		SaveSettings();
	} else if (button == QMessageBox::No) {
		RestoreSavedTheme();
		LoadSettings(true);
		startupOptions.restartRequested = false;
	} else {
		return false;
	}
	ClearChanged();
	EnableApplyButton(false);
	return true;
}

bool VUKBasicSettings::ConfirmClose()
{
	const bool result = AnyChanged() ? QueryChanges() : true;
	// A new add-on choice takes effect with the account loaded again.
	if (forceAuthReload) {
		Auth::Save();
		Auth::Load();
		forceAuthReload = false;
	}
	if (forceUpdateCheck) {
		main->CheckForUpdates(false);
		forceUpdateCheck = false;
	}
	return result;
}

void VUKBasicSettings::EnableApplyButton(bool enabled)
{
	ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(enabled);
}

void VUKBasicSettings::closeEvent(QCloseEvent *event)
{
	if (!ConfirmClose()) {
		event->ignore();
		return;
	}
	// For a visible dialog the base class calls reject, which runs ConfirmClose once more. By then
	// the flags are clear, so the user is not asked twice.
	QDialog::closeEvent(event);
}

void VUKBasicSettings::reject()
{
	if (ConfirmClose())
		QDialog::reject();
}

void VUKBasicSettings::showEvent(QShowEvent *event)
{
	QDialog::showEvent(event);
	const QScreen *screen = this->screen();
	if (!screen)
		return;
	// Caps the height so that the title bar fits too: with 1040 pixels available and a 30 pixel
	// title bar, a dialog 1200 high shrinks to 1010. A smaller dialog keeps its size.
	const int height = int(
		std::lround(screen->availableGeometry().height() - style()->pixelMetric(QStyle::PM_TitleBarHeight)));
	if (this->height() >= height)
		resize(width(), height);
}

// OK and Apply both validate and save, and only OK closes. The flags are cleared before close is
// called, because closeEvent would otherwise ask about changes that were just saved or, with
// Cancel, deliberately dropped.
void VUKBasicSettings::on_buttonBox_clicked(QAbstractButton *button)
{
	const QDialogButtonBox::ButtonRole role = ui->buttonBox->buttonRole(button);
	if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::ApplyRole) {
		if (!ValidateOutputSettings())
			return;
		SaveSettings();
		ClearChanged();
		EnableApplyButton(false);
		if (role == QDialogButtonBox::AcceptRole)
			close();
	} else if (role == QDialogButtonBox::RejectRole) {
		RestoreSavedTheme();
		ClearChanged();
		EnableApplyButton(false);
		close();
	}
}

void VUKBasicSettings::on_listWidget_itemSelectionChanged()
{
	const int row = ui->listWidget->currentRow();
	// Ignores selection changes while loading and a repeat of the current row, so the Hotkeys rows
	// are not requested again by the same selection.
	if (loading || row == pageIndex)
		return;
	if (!hotkeysLoaded && row == HotkeysPage) {
		setCursor(Qt::BusyCursor);
		// The event loop shows the page and the cursor before the rows are built.
		QTimer::singleShot(1, this, [this] { LoadHotkeySettings(vuk_hotkey_id(-1)); });
	}
	pageIndex = row;
}

// Does nothing before the Hotkeys page has been loaded, since its first opening reads the current
// hotkeys anyway. During a save the rebuild is put off until SaveSettings finishes.
void VUKBasicSettings::ReloadHotkeys(vuk_hotkey_id ignoreKey)
{
	if (!hotkeysLoaded)
		return;
	if (savingSettings)
		hotkeysReloadPending = true;
	else
		LoadHotkeySettings(ignoreKey);
}

// The form without an argument is the one the register signal calls by name; the id of -1 stands
// for no particular key to ignore.
void VUKBasicSettings::ReloadHotkeys()
{
	ReloadHotkeys(vuk_hotkey_id(-1));
}
