// The about box: its texts and links, the once-per-run supporters fetch owned by the main window,
// and the authors and licence files read from the program's data folder.
#include "dialogs/vuk-about.hpp"

#include "app/app-paths.hpp"
#include "app/service-urls.hpp"
#include "app/startup-options.hpp"
#include "common/locale-string.hpp"
#include "libvuk/util/bmem.h"
#include "libvuk/util/platform.h"
#include "libvuk/vuk.h"
#include "common/dialog-host.hpp"

#include "ui_VUKAbout.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace {

// Supporters of at least this amount stand in the large paragraph at the top.
constexpr int64_t large_supporter_amount = 5000;

constexpr Qt::TextInteractionFlags link_interaction =
	Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;

void set_link(QLabel *label, const std::string &url, const char *textKey)
{
	// Both values go into one arg call, so a percent sequence in the address, such as "%20", is
	// not mistaken for a placeholder, as it could be with chained calls.
	label->setText(QString("&nbsp;&nbsp;<a href=\"%1\">%2</a>")
			       .arg(QString::fromStdString(url).toHtmlEscaped(), LocaleString(textKey)));
	label->setTextInteractionFlags(link_interaction);
	label->setOpenExternalLinks(true);
}

std::string json_string(const nlohmann::json &entry, const char *key)
{
	// A missing key and a value of another type both give an empty string, so a malformed entry
	// does not throw.
	const auto found = entry.find(key);
	return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int64_t json_integer(const nlohmann::json &entry, const char *key)
{
	// Fractions are accepted and cut off, so 4999.9 counts as 4999; a missing or non-numeric value
	// counts as 0.
	const auto found = entry.find(key);
	return found != entry.end() && found->is_number() ? found->get<int64_t>() : 0;
}

QString repository_file_url(const char *file)
{
	return QStringLiteral(VUK_CODE_HOSTING_URL "/vukproject/vuk-studio/") + file;
}

DialogHost *main_window_of(QWidget *about)
{
	// Gives null when there is no parent or when it is not a DialogHost, so callers must test the
	// result.
	return dynamic_cast<DialogHost *>(about->parentWidget());
}

} // namespace

// Builds the page in one pass, keeping the document's order. The large paragraph is open from the
// start, closes at the first entry below the limit and is not reopened, so the input has to come
// sorted by falling amount. Amounts 9000, 6000, 100, 8000 put the first two in large text and the
// last two, including 8000, in normal text.
QString SupportersHtml(const std::string &json)
{
	// With exceptions switched off, a syntax error yields a discarded value, which is not an
	// array, so the result is then just the heading and the opened paragraph.
	const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
	QString html = "<h1>Top Patreon contributors:</h1><p style=\"font-size:16px;\">";
	if (!document.is_array())
		return html;
	bool inLargeParagraph = true;
	bool first = true;
	for (const nlohmann::json &entry : document) {
		// An entry that is not an object still takes a line, with an empty name and amount 0, and
		// so also ends the large paragraph.
		const bool isObject = entry.is_object();
		const QString name = QString::fromStdString(isObject ? json_string(entry, "name") : "");
		const QString link = QString::fromStdString(isObject ? json_string(entry, "link") : "");
		const int64_t amount = isObject ? json_integer(entry, "amount") : 0;
		// Closing the paragraph already starts a new line, so a break is added only between
		// entries that do not cross that border.
		if (inLargeParagraph && amount < large_supporter_amount) {
			html += "</p>";
			inLargeParagraph = false;
		} else if (!first) {
			html += "<br/>";
		}
		if (!link.isEmpty())
			html += "<a href=\"" + link.toHtmlEscaped() + "\">";
		html += name.toHtmlEscaped();
		if (!link.isEmpty())
			html += "</a>";
		first = false;
	}
	return html;
}

VUKAbout::VUKAbout(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::VUKAbout>())
{
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	ui->setupUi(this);
	setWindowTitle(LocaleString("About"));

	ui->version->setText(QString::fromUtf8(vuk_get_version_string()) + " (64 bit)");
	ui->contribute->setText(LocaleString("About.Contribute"));

	if (startupOptions.steamMode) {
		delete ui->donate;
		// The pointer is cleared so that later code cannot reach the deleted label.
		ui->donate = nullptr;
	} else {
		set_link(ui->donate, VUK_WEBSITE_URL "/contribute", "About.Donate");
	}
	set_link(ui->getInvolved, repository_file_url("CONTRIBUTING.rst").toStdString(), "About.GetInvolved");

	ui->about->setText("<a href='#'>" + LocaleString("About") + "</a>");
	ui->authors->setText("<a href='#'>" + LocaleString("About.Authors") + "</a>");
	ui->license->setText("<a href='#'>" + LocaleString("About.License") + "</a>");

	connect(ui->about, &ClickableLabel::clicked, this, &VUKAbout::ShowAbout);
	connect(ui->authors, &ClickableLabel::clicked, this, &VUKAbout::ShowAuthors);
	connect(ui->license, &ClickableLabel::clicked, this, &VUKAbout::ShowLicense);

	DialogHost *main = main_window_of(this);
	if (!main)
		return;
	// When the request was made but its text is not here yet, ShowAbout finds an empty string and
	// leaves the text area alone; what matters is that no second request goes out.
	if (!main->PatronJson().empty() || main->PatronJsonRequested()) {
		ShowAbout();
		return;
	}
	const std::string supporters = ServiceURL("SupportersServiceURL", "/patreon/about-box.json");
	if (supporters.empty())
		return;
	main->RequestPatronJson(supporters, this, [this] { ShowAbout(); });
}

// Defined here because the unique pointer needs the complete Ui::VUKAbout type to delete it, and
// the header only declares that type.
VUKAbout::~VUKAbout() = default;

void VUKAbout::ShowAbout()
{
	DialogHost *main = main_window_of(this);
	// Until the supporters text is there, a click on this link leaves the present text on show.
	if (!main || main->PatronJson().empty())
		return;
	ui->textBrowser->setHtml(SupportersHtml(main->PatronJson()));
}

void VUKAbout::ShowAuthors()
{
	ShowDataFile("authors/AUTHORS", "AUTHORS");
}

void VUKAbout::ShowLicense()
{
	ShowDataFile("license/gplv2.txt", "COPYING");
}

// Shows a file from the data folder as plain text. A file that is not found, cannot be read or is
// empty leads to the same message, which gives the file's address in the repository instead.
void VUKAbout::ShowDataFile(const char *dataFile, const char *repositoryFile)
{
	const QString error = LocaleString("About.Error").arg(repository_file_url(repositoryFile));
	std::string path;
	if (!FindDataFile(dataFile, path)) {
		ui->textBrowser->setPlainText(error);
		return;
	}
	// The buffer comes from the core's allocator, so it has to be freed with bfree and not with
	// delete.
	std::unique_ptr<char, decltype(&bfree)> text(os_quick_read_utf8_file(path.c_str()), &bfree);
	if (text && *text)
		ui->textBrowser->setPlainText(QString::fromUtf8(text.get()));
	else
		ui->textBrowser->setPlainText(error);
}
