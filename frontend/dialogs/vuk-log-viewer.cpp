// The log viewer: the initial load of the log file, coloured appends that follow the end only while
// the view is at it, and the start-up switch and geometry kept in the user configuration.
#include "dialogs/vuk-log-viewer.hpp"

#include "app/app-paths.hpp"
#include "app/log-files.hpp"
#include "app/vuk-app.hpp"
#include "libvuk/util/base.h"
#include "libvuk/util/bmem.h"

#include "ui_VUKLogViewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QUrl>

#include <memory>

namespace {

constexpr const char *log_viewer_section = "LogViewer";

// Within this distance of the end a new line keeps the view at the end.
constexpr int follow_distance = 10;

} // namespace

QString CurrentLogFilePath()
{
	std::unique_ptr<char, decltype(&bfree)> folder(GetAppConfigPath("vuk-studio/logs"), &bfree);
	if (!folder || !*folder)
		return {};
	return QString::fromUtf8(folder.get()) + "/" + QString::fromStdString(currentLogFile);
}

VUKLogViewer::VUKLogViewer() : QDialog(nullptr), ui(std::make_unique<Ui::VUKLogViewer>())
{
	// An ordinary top-level window: the dialog kind and its help button go.
	setWindowFlags(windowFlags() & Qt::WindowMaximizeButtonHint);
	setAttribute(Qt::WA_DeleteOnClose, true);
	ui->setupUi(this);

	config_t *userConfig = App()->GetUserConfig();
	ui->showStartup->setChecked(config_get_bool(userConfig, log_viewer_section, "ShowLogStartup"));
	const char *geometry = config_get_string(userConfig, log_viewer_section, "geometry");
	if (geometry && *geometry)
		restoreGeometry(QByteArray::fromBase64(QByteArray(geometry)));

	LoadCurrentLog();
	connect(App(), &VUKApp::logLineAdded, this, &VUKLogViewer::AddLine);
}

VUKLogViewer::~VUKLogViewer()
{
	config_set_string(App()->GetUserConfig(), log_viewer_section, "geometry",
			  saveGeometry().toBase64().constData());
}

void VUKLogViewer::LoadCurrentLog()
{
	QFile file(CurrentLogFilePath());
	if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
		QTextStream in(&file);
		QTextCursor cursor(ui->textArea->document());
		cursor.movePosition(QTextCursor::End);
		cursor.beginEditBlock();
		while (!in.atEnd()) {
			cursor.insertText(in.readLine());
			cursor.insertBlock();
		}
		cursor.endEditBlock();
	}
	QScrollBar *scroll = ui->textArea->verticalScrollBar();
	scroll->setValue(scroll->maximum());
}

void VUKLogViewer::AddLine(int type, const QString &text)
{
	const QString escaped = text.toHtmlEscaped();
	QString html;
	if (type == LOG_ERROR)
		html = QString("<font color=\"#c00000\">%1</font>").arg(escaped);
	else if (type == LOG_WARNING)
		html = QString("<font color=\"#c08000\">%1</font>").arg(escaped);
	else
		html = QString("<font>%1</font>").arg(escaped);

	QScrollBar *scroll = ui->textArea->verticalScrollBar();
	const bool followsEnd = scroll->value() >= scroll->maximum() - follow_distance;
	if (followsEnd)
		scroll->setValue(scroll->maximum());

	QTextCursor cursor(ui->textArea->document());
	cursor.movePosition(QTextCursor::End);
	cursor.beginEditBlock();
	cursor.insertHtml(html);
	cursor.insertBlock();
	cursor.endEditBlock();

	if (followsEnd)
		scroll->setValue(scroll->maximum());
}

void VUKLogViewer::on_openButton_clicked()
{
	const QString path = CurrentLogFilePath();
	if (!path.isEmpty())
		QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void VUKLogViewer::on_showStartup_clicked(bool checked)
{
	config_set_bool(App()->GetUserConfig(), log_viewer_section, "ShowLogStartup", checked);
}
