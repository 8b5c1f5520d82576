// Files, links and text dragged onto the main window from other programs: each becomes a new
// source in the current scene, one undo step per source; web addresses are confirmed first.
#include "main-window/vuk-basic.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "common/vuk-message-box.hpp"
#include "main-window/scenes/drop-sources.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

namespace {

bool is_web_address(const QString &text)
{
	return text.left(7).compare("http://", Qt::CaseInsensitive) == 0 ||
	       text.left(8).compare("https://", Qt::CaseInsensitive) == 0;
}

// The loaded type a drop of that kind makes, or null when no module provides one.
const char *drop_type_id(DropType type)
{
	// The unversioned name is resolved to the newest version of that type first; a missing display
	// name then also counts as not loaded.
	const char *unversioned = DropSourceType(type);
	const char *typeId = unversioned ? vuk_get_latest_input_type_id(unversioned) : nullptr;
	return typeId && vuk_source_get_display_name(typeId) ? typeId : nullptr;
}

// Said aloud: a drop that adds nothing without a word looks like a broken window.
bool drop_type_available(VUKBasic *main, DropType type, const QString &dropped)
{
	if (drop_type_id(type))
		return true;
	VUKMessageBox::warning(
		main, LocaleString("DropUnavailable.Title"),
		LocaleString("DropUnavailable.Text").arg(dropped, QString::fromUtf8(DropSourceType(type))));
	return false;
}

// Other schemes are dropped without a word.
void ConfirmDropUrl(VUKBasic *main, const QString &url)
{
	// The address is tested first, so that another scheme ends here before the warning about a
	// missing type can appear.
	if (!is_web_address(url) || !drop_type_available(main, DROP_TYPE_URL, url))
		return;
	// The drag began in another program, which may still be the active one when the question comes
	// up.
	main->activateWindow();
	MessageBoxRequest request;
	request.parent = main;
	request.icon = QMessageBox::Question;
	request.title = LocaleString("AddUrl.Title");
	request.text = LocaleString("AddUrl.Text") + "\n\n" + LocaleString("AddUrl.Text.Url").arg(url);
	request.buttons = {{QMessageBox::Yes, LocaleString("Yes"), QMessageBox::YesRole},
			   {QMessageBox::No, LocaleString("No"), QMessageBox::NoRole}};
	request.defaultButton = QMessageBox::Yes;
	request.escapeButton = QMessageBox::No;
	if (GetDialogProvider().ShowMessageBox(request) == QMessageBox::Yes)
		main->AddDropSource(url.toUtf8().constData(), DROP_TYPE_URL);
}

// A .url file is laid out like an INI file, with the address under URL in the InternetShortcut
// section. Without that key the result is empty, and drop_url then adds nothing.
QString internet_shortcut_address(const QString &path)
{
	QSettings shortcut(path, QSettings::IniFormat);
	return shortcut.value("InternetShortcut/URL").toString();
}

void drop_url(VUKBasic *main, const QUrl &url)
{
	QFileInfo file(url.toLocalFile());
	// A web link has no local path and so does not exist as a file. A local path that is gone
	// takes the same way and is turned away by the address test in ConfirmDropUrl.
	if (!file.exists()) {
		ConfirmDropUrl(main, url.url());
		return;
	}
	if (file.suffix().compare("url", Qt::CaseInsensitive) == 0) {
		const QString address = internet_shortcut_address(file.filePath());
		if (!address.isEmpty())
			ConfirmDropUrl(main, address);
		return;
	}
	// From here on the link's target gives both the suffix and the path: a link "intro" to
	// "intro.mp4" is looked up by "mp4".
	if (file.isSymLink()) {
		file = QFileInfo(file.symLinkTarget());
		if (!file.exists())
			return;
	}
	// A suffix without a drop type is passed over silently; the warning is only for a known type
	// that no module provides.
	if (const std::optional<DropType> type = DropTypeOfSuffix(file.suffix()))
		if (drop_type_available(main, *type, file.fileName()))
			main->AddDropSource(file.filePath().toUtf8().constData(), *type);
}

// Decoding keeps the name as the user sees it: "/home/my clip.mp4" gives "my clip.mp4", not
// "my%20clip.mp4".
std::string dropped_file_name(const char *path)
{
	return QUrl::fromLocalFile(QString::fromUtf8(path)).fileName(QUrl::FullyDecoded).toStdString();
}

// The settings and the name before uniquing, as the drop's kind makes them.
std::string fill_drop_settings(const char *data, DropType type, vuk_data *settings)
{
	// Zeroed first, so that width and height are 0 rather than undefined if the core fills nothing
	// in.
	vuk_video_info video = {};
	vuk_get_video_info(&video);
	switch (type) {
	case DROP_TYPE_RAW_TEXT:
		vuk_data_set_string(settings, "text", data);
		// Dropped text has no file to be named after; the empty name makes AddDropSource use the
		// type's display name.
		return "";
	case DROP_TYPE_TEXT:
		vuk_data_set_bool(settings, "read_from_file", true);
		vuk_data_set_string(settings, "file", data);
		break;
	case DROP_TYPE_IMAGE:
		vuk_data_set_string(settings, "file", data);
		break;
	case DROP_TYPE_MEDIA:
		vuk_data_set_string(settings, "local_file", data);
		break;
	// A local page is given the size of the base canvas, so that it covers the whole scene at its
	// natural scale.
	case DROP_TYPE_HTML:
		vuk_data_set_bool(settings, "is_local_file", true);
		vuk_data_set_string(settings, "local_file", data);
		vuk_data_set_int(settings, "width", video.base_width);
		vuk_data_set_int(settings, "height", video.base_height);
		break;
	case DROP_TYPE_URL: {
		std::string name;
		PrepareDropUrl(QUrl(QString::fromUtf8(data)), name, settings, video);
		return name;
	}
	}
	return dropped_file_name(data);
}

// The undo and redo steps find the scene by its uuid, which a rename does not change. If the scene
// is gone, the current one stays.
void set_current_scene_by_uuid(VUKBasic *main, const std::string &uuid)
{
	VUKSourceAutoRelease scene = vuk_get_source_by_uuid(uuid.c_str());
	if (scene)
		main->SetCurrentScene(VUKSource(scene.Get()), true);
}

} // namespace

void VUKBasic::dragEnterEvent(QDragEnterEvent *event)
{
	// Rows dragged within this program are not drops from outside.
	if (event->source()) {
		event->setDropAction(Qt::IgnoreAction);
		return;
	}
	// Qt sends the move and drop events that follow only to a widget that accepted the enter
	// event.
	event->acceptProposedAction();
}

void VUKBasic::dragLeaveEvent(QDragLeaveEvent *event)
{
	event->accept();
}

void VUKBasic::dragMoveEvent(QDragMoveEvent *event)
{
	event->acceptProposedAction();
}

void VUKBasic::dropEvent(QDropEvent *event)
{
	const QMimeData *mime = event->mimeData();
	// A dragged link often carries its address as plain text too, so the URLs come first and the
	// text is used only without them.
	if (mime->hasUrls()) {
		for (const QUrl &url : mime->urls())
			drop_url(this, url);
	} else if (mime->hasText()) {
		AddDropSource(mime->text().toUtf8().constData(), DROP_TYPE_RAW_TEXT);
	}
}

// Makes the source, records how to undo and redo the addition, and only then puts it into the
// current scene. Without a loaded type, a source or a scene it returns before anything is
// recorded.
void VUKBasic::AddDropSource(const char *data, DropType type)
{
	VUKDataAutoRelease settings = vuk_data_create();
	std::string name = fill_drop_settings(data, type, settings);

	// Raw text comes straight from dropEvent without drop_type_available, so the type has to be
	// checked here as well.
	const char *typeId = drop_type_id(type);
	if (!typeId)
		return;
	const char *displayName = vuk_source_get_display_name(typeId);
	if (name.empty())
		name = displayName;
	name = GetUniqueSourceName(name);

	VUKSourceAutoRelease source = vuk_source_create(typeId, name.c_str(), settings, nullptr);
	if (!source)
		return;
	vuk_scene *scene = currentScene.load();
	if (!scene)
		return;

	// The closures keep uuids instead of pointers, so a step waiting in the undo stack neither
	// keeps the scene or source alive nor points at a freed one.
	VUKDataAutoRelease saved = vuk_save_source(source);
	const std::string sceneUuid = vuk_source_get_uuid(vuk_scene_get_source(scene));
	const std::string sourceUuid = vuk_source_get_uuid(source);
	// Needs no record: the uuid is enough to find the source, and the source itself is removed,
	// not just its item in the scene.
	auto undo = [this, sceneUuid, sourceUuid](const std::string &) {
		VUKSourceAutoRelease added = vuk_get_source_by_uuid(sourceUuid.c_str());
		if (added)
			vuk_source_remove(added);
		set_current_scene_by_uuid(this, sceneUuid);
	};
	// Builds the source again from its saved JSON and adds it to the scene of the first drop,
	// whichever scene is current by then. If the scene is gone or the record cannot be read,
	// nothing is added.
	auto redo = [this, sceneUuid](const std::string &json) {
		set_current_scene_by_uuid(this, sceneUuid);
		VUKSourceAutoRelease sceneSource = vuk_get_source_by_uuid(sceneUuid.c_str());
		vuk_scene *target = vuk_scene_from_source(sceneSource);
		VUKDataAutoRelease record = vuk_data_create_from_json(json.c_str());
		VUKSourceAutoRelease loaded = record ? vuk_load_source(record) : nullptr;
		if (target && loaded)
			vuk_scene_add(target, loaded);
	};
	undoStack.add_action(LocaleString("Undo.Add").arg(QString::fromUtf8(name.c_str())), undo, redo, "",
			     vuk_data_get_json(saved), false);
	vuk_scene_add(scene, source);
}
