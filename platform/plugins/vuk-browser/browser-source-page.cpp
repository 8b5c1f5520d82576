// The browser source's page: a top-level engine view that never goes on screen, its custom CSS in
// a style element of its own, and grabs of the view's drawing only after it has repainted.
#include "browser-source-page.hpp"

#include "browser-file-access.hpp"

#include "libvuk/util/base.h"
#include "libvuk/util/url-for-log.h"

#include <QEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace {

const char *const css_script_name = "vuk-browser-source-css";
// Longer than the gap between two keys of someone typing an address.
constexpr int address_pause_ms = 800;

// A script that puts the CSS into the page's own style element, made on first use, last in the
// head so that it wins over the page's rules of the same weight.
QString css_script(const QString &css)
{
	const QByteArray quoted = QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact);
	return QStringLiteral("(function () {"
			      "const id = 'vuk-browser-source-css';"
			      "let style = document.getElementById(id);"
			      "if (!style) {"
			      "style = document.createElement('style');"
			      "style.id = id;"
			      "(document.head || document.documentElement).appendChild(style);"
			      "}"
			      "style.textContent = %1[0];"
			      "})();")
		.arg(QString::fromUtf8(quoted));
}

} // namespace

BrowserSourcePage::BrowserSourcePage(std::shared_ptr<browser_source_bridge> sourceBridge)
    : bridge(std::move(sourceBridge)), fileAccess(std::make_unique<BrowserFileAccess>()),
      view(std::make_unique<QWebEngineView>())
{
	// Shown so that the engine draws it, but never placed on a screen.
	view->setAttribute(Qt::WA_DontShowOnScreen);
	view->setAttribute(Qt::WA_ShowWithoutActivating);
	view->page()->setBackgroundColor(Qt::transparent);
	view->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
	view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
	view->page()->setUrlRequestInterceptor(fileAccess.get());
	view->installEventFilter(this);
	for (QObject *child : view->children())
		child->installEventFilter(this);
	connect(view->page(), &QWebEnginePage::loadingChanged, this, &BrowserSourcePage::OnLoadingChanged);
	connect(&grabTimer, &QTimer::timeout, this, &BrowserSourcePage::Grab);
	addressPause.setSingleShot(true);
	addressPause.setInterval(address_pause_ms);
	connect(&addressPause, &QTimer::timeout, this, &BrowserSourcePage::LoadAddress);
	view->show();
}

BrowserSourcePage::~BrowserSourcePage() = default;

void BrowserSourcePage::Apply(const browser_source_settings &settings)
{
	grabTimer.start(1000 / settings.fps);
	if (view->size() != QSize(settings.width, settings.height)) {
		view->resize(settings.width, settings.height);
		repainted = true;
	}
	if (settings.css != css) {
		css = settings.css;
		ApplyCss(css);
	}
	const bool first = !std::exchange(applied, true);
	if (settings.address == address)
		return;
	address = settings.address;
	// The first address loads at once; later ones wait for the typing to pause, so that no
	// partial address is requested or looked up.
	if (first)
		LoadAddress();
	else
		addressPause.start();
}

void BrowserSourcePage::LoadAddress()
{
	// A local page reads its own folder's files through the interceptor; a remote page none.
	fileAccess->SetPage(address);
	view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, address.isLocalFile());
	loadFailed = false;
	bridge->set_load_error({});
	if (address.isEmpty()) {
		view->setUrl(QUrl("about:blank"));
		bridge->clear();
	} else {
		view->setUrl(address);
	}
}

void BrowserSourcePage::ReloadBypassingCache()
{
	if (!address.isEmpty())
		view->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

QWidget *BrowserSourcePage::InputReceiver() const
{
	return view->focusProxy();
}

bool BrowserSourcePage::eventFilter(QObject *watched, QEvent *event)
{
	// The view draws through a child widget that the engine makes and replaces as pages change.
	if (watched == view.get() && event->type() == QEvent::ChildAdded)
		static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
	else if (event->type() == QEvent::Paint && !grabbing)
		repainted = true;
	return QObject::eventFilter(watched, event);
}

void BrowserSourcePage::Grab()
{
	if (!repainted || loadFailed || address.isEmpty())
		return;
	repainted = false;
	QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
	picture.fill(Qt::transparent);
	// Only the page is drawn: where it is transparent, so is the source.
	grabbing = true;
	view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
	grabbing = false;
	// The core's BGRA frames carry straight alpha.
	picture.convertTo(QImage::Format_ARGB32);
	bridge->output(picture);
}

void BrowserSourcePage::ApplyCss(const QString &text)
{
	QWebEngineScriptCollection &scripts = view->page()->scripts();
	for (const QWebEngineScript &old : scripts.find(css_script_name))
		scripts.remove(old);
	QWebEngineScript script;
	script.setName(css_script_name);
	script.setSourceCode(css_script(text));
	script.setInjectionPoint(QWebEngineScript::DocumentReady);
	script.setWorldId(QWebEngineScript::ApplicationWorld);
	script.setRunsOnSubFrames(false);
	scripts.insert(script);
	// The page already shown takes the new rules without a reload.
	view->page()->runJavaScript(script.sourceCode(), QWebEngineScript::ApplicationWorld);
}

void BrowserSourcePage::OnLoadingChanged(const QWebEngineLoadingInfo &loading)
{
	if (loading.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
		loadFailed = false;
		bridge->set_load_error({});
		repainted = true;
		return;
	}
	if (loading.status() != QWebEngineLoadingInfo::LoadFailedStatus)
		return;
	loadFailed = true;
	const std::string url = url_text_for_log(loading.url().toString().toStdString());
	const std::string error = loading.errorString().toStdString();
	blog(LOG_WARNING, "[browser_source: '%s'] Failed to load '%s': %s", bridge->source_name().c_str(), url.c_str(),
	     error.c_str());
	bridge->set_load_error(error);
	bridge->clear();
}
