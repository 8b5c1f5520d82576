// The projector window: its title, place, Escape key, showing count and multiview membership.
#include "main-window/vuk-projector.hpp"

#include "app/shortcut-filter.hpp"
#include "dialogs/locale-string.hpp"
#include "dialogs/vuk-event-filter.hpp"
#include "main-window/vuk-basic.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/calldata.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

std::vector<VUKProjector *> VUKProjector::multiviewProjectors;

VUKProjector::VUKProjector(vuk_source *source_, int monitor_, ProjectorType type_)
    : VUKQTDisplay(nullptr, Qt::Window), type(type_)
{
	VUKWeakSourceAutoRelease weak(vuk_source_get_weak_source(source_));
	source = weak.Get();

	if (source_) {
		signal_handler *handler = vuk_source_get_signal_handler(source_);
		sourceSignals.emplace_back(handler, "rename", &VUKProjector::SourceRenamed, this);
		sourceSignals.emplace_back(handler, "destroy", &VUKProjector::SourceDestroyed, this);
	}
	alwaysOnTop = config_get_bool(App()->GetUserConfig(), "BasicWindow", "ProjectorAlwaysOnTop");
	if (alwaysOnTop)
		setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);

	winId();
	// The capture-exclusion rule leaves projectors capturable.
	windowHandle()->setProperty("isVUKProjectorWindow", true);
	setWindowIcon(QIcon::fromTheme("vuk", QIcon(":/res/images/vuk.png")));

	if (monitor_ == -1)
		resize(480, 270);
	else
		SetMonitor(monitor_);
	UpdateTitle(source_ ? QString::fromUtf8(vuk_source_get_name(source_)) : QString());

	auto *escape = new QAction(this);
	escape->setShortcut(Qt::Key_Escape);
	addAction(escape);
	connect(escape, &QAction::triggered, this, &VUKProjector::EscapeTriggered);

	setAttribute(Qt::WA_DeleteOnClose, true);
	setAttribute(Qt::WA_QuitOnClose, false);
	VUKEventFilter *shortcuts = CreateShortcutFilter();
	shortcuts->setParent(this);
	installEventFilter(shortcuts);

	if (type == ProjectorType::Multiview) {
		UpdateMultiview();
		multiviewProjectors.push_back(this);
	}
	if (source_)
		vuk_source_inc_showing(source_);
	show();
	activateWindow();
}

VUKProjector::~VUKProjector()
{
	sourceSignals.clear();
	VUKSourceAutoRelease shown(vuk_weak_source_get_source(source));
	if (shown)
		vuk_source_dec_showing(shown);
	std::erase(multiviewProjectors, this);
}

void VUKProjector::UpdateTitle(const QString &name)
{
	QString kind;
	switch (type) {
	case ProjectorType::Source:
		kind = LocaleString("Projector.Title.Source").arg(name);
		break;
	case ProjectorType::Scene:
		kind = LocaleString("Projector.Title.Scene").arg(name);
		break;
	case ProjectorType::Preview:
		kind = LocaleString("StudioMode.Preview");
		break;
	case ProjectorType::StudioProgram:
		kind = LocaleString("StudioMode.Program");
		break;
	case ProjectorType::Multiview:
		kind = LocaleString("Projector.Title.Multiview");
		break;
	}
	setWindowTitle(LocaleString("Projector.Title") + " - " + kind);
}

void VUKProjector::SetMonitor(int newMonitor)
{
	monitor = newMonitor;
	const QList<QScreen *> screens = QGuiApplication::screens();
	if (monitor < 0 || monitor >= screens.size())
		return;
	setGeometry(screens[monitor]->geometry());
	showFullScreen();
}

// Core signals may come from any thread: the window is reached by name only.
void VUKProjector::SourceRenamed(void *data, calldata *params)
{
	const QString oldName = QString::fromUtf8(calldata_string(params, "prev_name"));
	const QString newName = QString::fromUtf8(calldata_string(params, "new_name"));
	QMetaObject::invokeMethod(static_cast<VUKProjector *>(data), "RenameProjector", Q_ARG(QString, oldName),
				  Q_ARG(QString, newName));
}

void VUKProjector::SourceDestroyed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VUKProjector *>(data), "EscapeTriggered");
}

void VUKProjector::EscapeTriggered()
{
	if (VUKBasic *main = App()->GetMainWindow())
		main->DeleteProjector(this);
	else
		deleteLater();
}

void VUKProjector::closeEvent(QCloseEvent *event)
{
	EscapeTriggered();
	event->accept();
}

void VUKProjector::RenameProjector(QString oldName, QString newName)
{
	if (oldName != newName)
		UpdateTitle(newName);
}

void VUKProjector::AlwaysOnTopToggled(bool onTop)
{
	alwaysOnTop = onTop;
	alwaysOnTopOverridden = true;
	// The window's own flag keeps it where it is and does not activate it.
	if (windowHandle())
		windowHandle()->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

// The multiview's layout of scenes comes with the multiview itself.
void VUKProjector::UpdateMultiview() {}

void VUKProjector::UpdateMultiviewProjectors()
{
	for (VUKProjector *projector : multiviewProjectors)
		projector->UpdateMultiview();
}
