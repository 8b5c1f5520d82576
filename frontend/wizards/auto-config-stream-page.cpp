// The stream page keeps its rows consistent with the chosen service and decides when the wizard may
// go on; the check of its Next button lives beside it.
#include "wizards/auto-config-stream-page.hpp"

#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/auth/oauth.hpp"
#include "common/wizard-host.hpp"
#include "settings/stream-key-fields.hpp"
#include "wizards/auto-config.hpp"
#include "wizards/service-type-query.hpp"

#include "ui_AutoConfigStreamPage.h"

#include <QAbstractItemView>

// Wizard() gives nothing usable yet, because the page joins its wizard only after construction.
// The list is therefore filled before the slots are connected, and nothing here may call
// ServiceChanged or UpdateCompleted, which read the wizard's state.
AutoConfigStreamPage::AutoConfigStreamPage(QWidget *parent)
    : QWizardPage(parent), ui(std::make_unique<Ui::AutoConfigStreamPage>())
{
	ui->setupUi(this);
	ui->stackedWidget->setCurrentWidget(ui->streamkeyPage);
	ui->serverStackedWidget->setCurrentWidget(ui->servicePage);
	for (QWidget *hidden :
	     {static_cast<QWidget *>(ui->bitrateLabel), static_cast<QWidget *>(ui->bitrate),
	      static_cast<QWidget *>(ui->connectAccount2), static_cast<QWidget *>(ui->disconnectAccount),
	      static_cast<QWidget *>(ui->useMultitrackVideo), static_cast<QWidget *>(ui->connectedAccountLabel),
	      static_cast<QWidget *>(ui->connectedAccountText)})
		hidden->setVisible(false);

	// The top form and the stacked page below it each give half of the normal row spacing at their
	// shared edge, so the two read as one form. A spacing of 6 becomes 3 above and 3 below.
	const int halfSpacing = ui->topLayout->verticalSpacing() / 2;
	QMargins margins = ui->topLayout->contentsMargins();
	margins.setBottom(halfSpacing);
	ui->topLayout->setContentsMargins(margins);
	for (QLayout *layout :
	     {static_cast<QLayout *>(ui->loginPageLayout), static_cast<QLayout *>(ui->streamkeyPageLayout)}) {
		margins = layout->contentsMargins();
		margins.setTop(halfSpacing);
		layout->setContentsMargins(margins);
	}

	setTitle(LocaleString("Basic.AutoConfig.StreamPage"));
	setSubTitle(LocaleString("Basic.AutoConfig.StreamPage.SubTitle"));
	FillServiceList(false);

	// Slots run in the order they are connected. When the show-all entry is picked, ServiceChanged
	// ignores it, UpdateServerList refills the list and restores the last service, and the two
	// link slots connected after it then read that restored service.
	connect(ui->service, &QComboBox::currentIndexChanged, this, &AutoConfigStreamPage::ServiceChanged);
	connect(ui->customServer, &QLineEdit::textChanged, this, &AutoConfigStreamPage::ServiceChanged);
	connect(ui->customServer, &QLineEdit::textChanged, this, &AutoConfigStreamPage::UpdateKeyLink);
	connect(ui->customServer, &QLineEdit::editingFinished, this, &AutoConfigStreamPage::UpdateKeyLink);
	// The bandwidth test decides whether the server, bitrate and region rows show and whether the
	// region filter applies, so toggling it needs the full refresh.
	connect(ui->doBandwidthTest, &QCheckBox::toggled, this, &AutoConfigStreamPage::ServiceChanged);
	connect(ui->service, &QComboBox::currentIndexChanged, this, &AutoConfigStreamPage::UpdateServerList);
	connect(ui->service, &QComboBox::currentIndexChanged, this, &AutoConfigStreamPage::UpdateKeyLink);
	connect(ui->service, &QComboBox::currentIndexChanged, this, &AutoConfigStreamPage::UpdateMoreInfoLink);
	connect(ui->useStreamKeyAdv, &QPushButton::clicked, this, [this]() {
		ui->streamKeyWidget->setVisible(true);
		ui->streamKeyLabel->setVisible(true);
		ui->useStreamKeyAdv->setVisible(false);
	});
	connect(ui->key, &QLineEdit::textChanged, this, &AutoConfigStreamPage::UpdateCompleted);
	for (QCheckBox *region : {ui->regionUS, ui->regionEU, ui->regionAsia, ui->regionOther})
		connect(region, &QCheckBox::toggled, this, &AutoConfigStreamPage::UpdateCompleted);
}

AutoConfigStreamPage::~AutoConfigStreamPage() = default;

// Valid only once the page has been added to an AutoConfig; the cast is not checked.
AutoConfig *AutoConfigStreamPage::Wizard() const
{
	return static_cast<AutoConfig *>(wizard());
}

// Returns the cached answer. UpdateCompleted recomputes it and emits completeChanged, which makes
// QWizard ask again, so a new condition belongs there.
bool AutoConfigStreamPage::isComplete() const
{
	return ready;
}

int AutoConfigStreamPage::nextId() const
{
	return AutoConfig::TestPage;
}

// Ordinary services carry no item data, which toInt turns into 0, so they match neither special
// entry (1 and 2).
bool AutoConfigStreamPage::CustomServiceSelected() const
{
	return ui->service->currentData().toInt() == customEntry;
}

// Rebuilds the list and reselects lastService where it is still present. No slot hears of the new
// selection, so a caller that needs the other rows updated must see to it.
void AutoConfigStreamPage::FillServiceList(bool showAll)
{
	// Clearing and refilling move the current index. Unblocked, that would run UpdateServerList in
	// the middle of the rebuild and overwrite lastService before it is looked up below.
	const QSignalBlocker blocker(ui->service);
	ui->service->clear();
	for (const std::string &name : ServiceTypeQuery::ServiceNames(showAll))
		ui->service->addItem(QString::fromStdString(name));
	// The full list has nothing more to show, so it gets no show-all entry.
	if (!showAll)
		ui->service->addItem(LocaleString("Basic.AutoConfig.StreamPage.Service.ShowAll"), showAllEntry);
	// Must precede the lookup below, because lastService can hold this entry's text when the
	// custom service was chosen last.
	ui->service->insertItem(0, LocaleString("Basic.AutoConfig.StreamPage.Service.Custom"), customEntry);

	// Empty until UpdateServerList has first run. If the name isn't in the new list, the combo box
	// keeps the selection it has.
	if (!lastService.empty()) {
		const int index = ui->service->findText(QString::fromStdString(lastService), Qt::MatchExactly);
		if (index != -1)
			ui->service->setCurrentIndex(index);
	}
}

void AutoConfigStreamPage::UpdateServerList()
{
	// Show-all is a command, not a service. Returning before lastService is assigned lets
	// FillServiceList go back to the real previous choice, and the popup reopens so the user can
	// carry on choosing.
	if (ui->service->currentData().toInt() == showAllEntry) {
		FillServiceList(true);
		ui->service->showPopup();
		return;
	}
	lastService = ui->service->currentText().toStdString();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(lastService);
	ui->server->clear();
	// The name is the item's text and the address its data; validatePage reads both back from the
	// current item.
	for (const ServiceServer &server : query.Servers())
		ui->server->addItem(QString::fromStdString(server.name), QString::fromStdString(server.url));
}

// Brings the rows that depend on the service, the custom address or the bandwidth test into line.
// It runs on every edit of the custom address, so it must give the same result when repeated.
void AutoConfigStreamPage::ServiceChanged()
{
	// UpdateServerList handles this entry and puts a real service back.
	if (ui->service->currentData().toInt() == showAllEntry)
		return;

	const std::string name = ui->service->currentText().toStdString();
	// Regions matter only for Twitch without an automatic server, and only when testing bandwidth.
	// With Twitch, no automatic server and the test ticked, the region box shows and regionFilter
	// is true; unticking the test turns both off.
	bool regionBased = name == "Twitch";
	const bool testBandwidth = ui->doBandwidthTest->isChecked();
	const bool custom = CustomServiceSelected();
	const bool multitrackAvailable = name == "Twitch";
	AutoConfig *wiz = Wizard();

	QString multitrackName = LocaleString("Basic.Settings.Stream.MultitrackVideoLabel");
	bool customDisclaimer = false;
	if (!custom) {
		vuk_data *settings = vuk_data_create();
		vuk_data_set_string(settings, "service", name.c_str());
		// Only "service" was set above, so the multitrack name and disclaimer looked up next can
		// come only from creating the service. They must be read before the settings are released.
		vuk_service *service = vuk_service_create("rtmp_common", "temp service", settings, nullptr);
		if (vuk_data_has_user_value(settings, "multitrack_video_name"))
			multitrackName = QString::fromUtf8(vuk_data_get_string(settings, "multitrack_video_name"));
		if (vuk_data_has_user_value(settings, "multitrack_video_disclaimer")) {
			ui->multitrackVideoInfo->setText(
				QString::fromUtf8(vuk_data_get_string(settings, "multitrack_video_disclaimer")));
			customDisclaimer = true;
		}
		vuk_service_release(service);
		vuk_data_release(settings);
	}
	// The general text is used only without the service's own disclaimer, which would otherwise be
	// overwritten here.
	if (!customDisclaimer)
		ui->multitrackVideoInfo->setText(
			LocaleString("MultitrackVideo.Info").arg(multitrackName, QString::fromStdString(name)));

	ui->multitrackVideoInfo->setVisible(multitrackAvailable);
	ui->useMultitrackVideo->setVisible(multitrackAvailable);
	ui->useMultitrackVideo->setText(
		LocaleString("Basic.AutoConfig.StreamPage.UseMultitrackVideo").arg(multitrackName));
	// Multitrack video stays visible but greyed out when no hardware encoder was found.
	ui->multitrackVideoInfo->setEnabled(wiz->hasHardwareEncoder);
	ui->useMultitrackVideo->setEnabled(wiz->hasHardwareEncoder);

	// Must come before ApplyConnectedAccount below, which sets the visibility of the same account
	// and key rows.
	reset_service_ui_fields(name);

	if (name == "Twitch" && wiz->twitchAutoServer)
		regionBased = false;

	// Both widgets leave the layout first, so repeated calls move the row instead of adding it
	// again. Removing a widget from a layout neither hides nor deletes it, which is why each
	// branch sets the visibility too.
	ui->streamkeyPageLayout->removeWidget(ui->serverLabel);
	ui->streamkeyPageLayout->removeWidget(ui->serverStackedWidget);
	if (custom) {
		ui->streamkeyPageLayout->insertRow(1, ui->serverLabel, ui->serverStackedWidget);
		ui->region->setVisible(false);
		ui->serverStackedWidget->setCurrentWidget(ui->customPage);
		ui->serverStackedWidget->setVisible(true);
		ui->serverLabel->setVisible(true);
	} else {
		// During a bandwidth test the server row is left out of the form as well as hidden, since
		// the user picks no server then.
		if (!testBandwidth)
			ui->streamkeyPageLayout->insertRow(2, ui->serverLabel, ui->serverStackedWidget);
		ui->region->setVisible(regionBased && testBandwidth);
		ui->serverStackedWidget->setCurrentWidget(ui->servicePage);
		ui->serverStackedWidget->setHidden(testBandwidth);
		ui->serverLabel->setHidden(testBandwidth);
	}
	// Stored before UpdateCompleted runs at the end, which reads it to decide whether a region
	// must be ticked.
	wiz->regionFilter = regionBased && testBandwidth;

	ui->bitrateLabel->setHidden(testBandwidth);
	ui->bitrate->setHidden(testBandwidth);
	const std::shared_ptr<Auth> mainAuth = wiz->main->Account();
	// The account fits if its service name occurs anywhere in the list's name, so a longer list
	// name still matches.
	if (mainAuth && name.find(mainAuth->service()) != std::string::npos) {
		auth = mainAuth;
		ApplyConnectedAccount();
	}
	UpdateCompleted();
}

// The last argument tells whether a key is already entered, so the shared reset can take it into
// account.
void AutoConfigStreamPage::reset_service_ui_fields(const std::string &service)
{
	ResetAccountRows({ui->stackedWidget, ui->loginPage, ui->streamkeyPage, ui->streamKeyWidget, ui->streamKeyLabel,
			  ui->connectAccount2, ui->useStreamKeyAdv, ui->connectedAccountLabel, ui->connectedAccountText,
			  ui->disconnectAccount},
			 service, !ui->key->text().isEmpty());
}

void AutoConfigStreamPage::UpdateMoreInfoLink()
{
	// A custom server has no service entry to take a link from.
	if (CustomServiceSelected()) {
		ui->moreInfoButton->hide();
		return;
	}
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(ui->service->currentText().toStdString());
	ShowLinkButton(ui->moreInfoButton, query.Setting("more_info_link"));
}

// Runs on each edit of the custom address as well as on a service change. A link known for that
// address replaces the service's own.
void AutoConfigStreamPage::UpdateKeyLink()
{
	const QString name = ui->service->currentText();
	const ServiceTypeQuery query = ServiceTypeQuery::ForService(name.toStdString());
	std::string link = query.Setting("stream_key_link");
	if (CustomServiceSelected() && !CustomServerKeyLink(ui->customServer->text()).empty())
		link = CustomServerKeyLink(ui->customServer->text());

	// One label serves all services, so each branch sets both text and tooltip; otherwise the
	// custom server's tooltip would stay after switching away.
	if (name == "Dacast") {
		ui->streamKeyLabel->setText(LocaleString("Basic.AutoConfig.StreamPage.EncoderKey"));
		ui->streamKeyLabel->setToolTip(QString());
	} else if (CustomServiceSelected()) {
		ui->streamKeyLabel->setText(HelpIconLabel(LocaleString("Basic.AutoConfig.StreamPage.StreamKey")));
		ui->streamKeyLabel->setToolTip(LocaleString("Basic.AutoConfig.StreamPage.StreamKey.ToolTip"));
	} else {
		ui->streamKeyLabel->setText(LocaleString("Basic.AutoConfig.StreamPage.StreamKey"));
		ui->streamKeyLabel->setToolTip(QString());
	}

	ShowLinkButton(ui->streamKeyButton, link);
}

void AutoConfigStreamPage::on_show_clicked()
{
	ToggleSecretEcho(ui->key, ui->show);
}

void AutoConfigStreamPage::on_useStreamKey_clicked()
{
	ui->stackedWidget->setCurrentWidget(ui->streamkeyPage);
	// The login page is never complete, so leaving it requires a new check.
	UpdateCompleted();
}

// Separates a profile that never stored the setting, which counts as on, from one where the user
// turned it off.
bool AutoConfigStreamPage::MultitrackDefault() const
{
	config_t *config = Wizard()->main->Config();
	if (!config_has_user_value(config, "Stream1", "EnableMultitrackVideo"))
		return true;
	return config_get_bool(config, "Stream1", "EnableMultitrackVideo");
}

// A null preferHardware counts as unticked. Ticking it again restores the profile's multitrack
// choice, not a tick made earlier on this page.
void AutoConfigStreamPage::on_preferHardware_clicked()
{
	const bool checked = ui->preferHardware && ui->preferHardware->isChecked();
	ui->useMultitrackVideo->setEnabled(checked);
	ui->multitrackVideoInfo->setEnabled(checked);
	ui->useMultitrackVideo->setChecked(checked && MultitrackDefault());
}

void AutoConfigStreamPage::on_connectAccount_clicked()
{
	auth = OAuth::Login(this, ui->service->currentText().toStdString());
	if (!auth)
		return;
	ApplyConnectedAccount();
	// ApplyConnectedAccount returns early for kinds other than the two it handles, so the button
	// is hidden here for those.
	ui->useStreamKeyAdv->setVisible(false);
}

// Also valid without an account: it then only shows the stream-key page. With one, it hides the
// key and connect rows and offers disconnecting.
void AutoConfigStreamPage::ApplyConnectedAccount()
{
	const int kind = Auth::AuthType(ui->service->currentText().toStdString());
	if (kind != authKindOAuthStreamKey && kind != authKindOAuthLinkedAccount)
		return;
	if (auth) {
		const std::string key = auth->key();
		// An empty account key must not wipe what is in the field. The page can still be complete,
		// since UpdateCompleted accepts an account in place of a key.
		if (!key.empty())
			ui->key->setText(QString::fromStdString(key));
		for (QWidget *widget :
		     {static_cast<QWidget *>(ui->streamKeyWidget), static_cast<QWidget *>(ui->streamKeyLabel),
		      static_cast<QWidget *>(ui->connectAccount2), static_cast<QWidget *>(ui->useStreamKeyAdv),
		      static_cast<QWidget *>(ui->connectedAccountLabel),
		      static_cast<QWidget *>(ui->connectedAccountText)})
			widget->setVisible(false);
		ui->disconnectAccount->setVisible(true);
	}
	ui->stackedWidget->setCurrentWidget(ui->streamkeyPage);
	UpdateCompleted();
}

void AutoConfigStreamPage::on_disconnectAccount_clicked()
{
	if (VUKMessageBox::question(this, LocaleString("Basic.AutoConfig.StreamPage.DisconnectAccount.Confirm.Title"),
				    LocaleString("Basic.AutoConfig.StreamPage.DisconnectAccount.Confirm.Text")) ==
	    QMessageBox::No)
		return;
	// Dropped at once, whatever the wizard's outcome.
	Wizard()->main->SetAccount(nullptr);
	// Dropped before the key is cleared below, because that change runs UpdateCompleted, which
	// accepts an account without a key.
	auth.reset();
	const std::string name = ui->service->currentText().toStdString();
	OAuth::ResetServiceLogin(name);
	reset_service_ui_fields(name);
	// Set after the reset, so the key field is visible whatever rows the reset chose.
	ui->streamKeyWidget->setVisible(true);
	ui->streamKeyLabel->setVisible(true);
	ui->key->clear();
	ui->connectedAccountLabel->setVisible(false);
	ui->connectedAccountText->setVisible(false);
	UpdateKeyLink();
}

// The order of the cases matters. The login page blocks Next outright; a listed service needs a
// key or an account; a custom server needs only an address, as its key may be empty. Past those, a
// listed service with the region filter on needs at least one region, so all four unticked gives
// false.
void AutoConfigStreamPage::UpdateCompleted()
{
	if (ui->stackedWidget->currentWidget() == ui->loginPage) {
		ready = false;
	} else if (ui->key->text().isEmpty() && !auth && !CustomServiceSelected()) {
		ready = false;
	} else if (CustomServiceSelected()) {
		ready = !ui->customServer->text().isEmpty();
	} else {
		ready = !Wizard()->regionFilter || ui->regionUS->isChecked() || ui->regionEU->isChecked() ||
			ui->regionAsia->isChecked() || ui->regionOther->isChecked();
	}
	emit completeChanged();
}
