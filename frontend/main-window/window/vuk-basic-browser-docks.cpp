// The main window's custom browser docks: the Docks-menu entry, creating, saving and loading the
// docks, and the wait for the browser panel library.
#include "main-window/vuk-basic.hpp"

#include "app/json-value.hpp"
#include "app/vuk-app.hpp"
#include "common/locale-string.hpp"
#include "main-window/docks/browser-dock.hpp"
#include "common/browser-panel.hpp"
#include "main-window/docks/extra-browsers.hpp"
#include "main-window/docks/popout-referrer.hpp"

#include "ui_VUKBasic.h"

#include <QMenu>

#include <cmath>

namespace {

std::string json_text(const QString &text)
{
	return Json(text.toStdString()).dump();
}

// Half a length taken to the nearest integer, halves away from zero.
int half_of(int length)
{
	return int(std::lround(length * 0.5));
}

} // namespace

void VUKBasic::SetupBrowserDocksMenu()
{
	QAction *scenesToggle = ui->scenesDock->toggleViewAction();
	auto *entry = new QAction(LocaleString("Basic.MainMenu.Docks.CustomBrowserDocks"), this);
	entry->setObjectName("actionCustomBrowserDocks");
	ui->menuDocks->insertAction(scenesToggle, entry);
	connect(entry, &QAction::triggered, this, &VUKBasic::OpenCustomBrowserDocksDialog);
	ui->menuDocks->insertSeparator(scenesToggle);
	LoadExtraBrowserDocks();
}

void VUKBasic::OpenCustomBrowserDocksDialog()
{
	if (extraBrowsersDialog) {
		extraBrowsersDialog->show();
		extraBrowsersDialog->raise();
		return;
	}
	extraBrowsersDialog = new VUKExtraBrowsers(this);
	extraBrowsersDialog->show();
}

void VUKBasic::LoadExtraBrowserDocks()
{
	const char *saved = config_get_string(App()->GetUserConfig(), "BasicWindow", "ExtraBrowserDocks");
	if (!saved)
		return;
	std::string error;
	const Json list = Json::parse(saved, error);
	const Json::array &docks = list.array_items();
	if (!docks.empty())
		browserDocksSeparator = ui->menuDocks->addSeparator();
	for (const Json &dock : docks)
		AddExtraBrowserDock(QString::fromStdString(dock["title"].string_value()),
				    QString::fromStdString(dock["url"].string_value()),
				    QString::fromStdString(dock["uuid"].string_value()), false);
}

void VUKBasic::SaveExtraBrowserDocks()
{
	std::string text = "[";
	for (size_t i = 0; i < browserDocks.size(); i++) {
		if (i > 0)
			text += ", ";
		text += "{\"title\": " + json_text(browserDockTitles[qsizetype(i)]) +
			", \"url\": " + json_text(browserDockUrls[qsizetype(i)]) +
			", \"uuid\": " + json_text(browserDocks[i]->property("uuid").toString()) + "}";
	}
	text += "]";
	config_set_string(App()->GetUserConfig(), "BasicWindow", "ExtraBrowserDocks", text.c_str());
}

void VUKBasic::AddExtraBrowserDock(const QString &title, const QString &url, const QString &uuid, bool firstCreate)
{
	auto *dock = new BrowserDock(title);
	dock->setProperty("uuid", BrowserDockIdentity(uuid));
	dock->setObjectName(title + "_extraBrowser");
	dock->resize(460, 600);
	dock->setMinimumSize(80, 80);
	dock->setWindowTitle(title);
	dock->setAllowedAreas(Qt::AllDockWidgetAreas);

	QCefWidget *browser = browserPanel ? browserPanel->create_widget(dock, url.toStdString(), nullptr) : nullptr;
	if (browser) {
		if (BrowserPanelVersion() >= 1)
			browser->allowAllPopups(true);
		const std::string script = PopoutReferrerScript(
			url, QString::fromUtf8(config_get_string(App()->GetAppConfig(), "General", "PopoutHost")));
		if (!script.empty())
			browser->setStartupScript(script);
	}
	dock->SetWidget(browser);

	AttachDock(dock, true);
	// The window owns the dock as its child too; the list's reference deletes it only while it lives.
	QPointer<QDockWidget> guard(dock);
	browserDocks.emplace_back(dock, [guard](QDockWidget *) { delete guard.data(); });
	browserDockTitles.append(title);
	browserDockUrls.append(url);

	if (firstCreate) {
		dock->setFloating(true);
		const QPoint place(x() + half_of(width()) - half_of(dock->width()),
				   y() + half_of(height()) - half_of(dock->height()));
		dock->move(place);
		dock->setVisible(true);
	}
}

void VUKBasic::InitBrowserPanelSafeBlock()
{
	::InitBrowserPanelSafeBlock();
}
