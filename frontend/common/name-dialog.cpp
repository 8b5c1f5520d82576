// The name prompt: built once per prompt, shown through the dialog seam.
#include "common/name-dialog.hpp"

#include "app/shortcut-filter.hpp"
#include "common/dialog-provider.hpp"
#include "common/vuk-event-filter.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int max_name_length = 170;

bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

bool prompt(const NamePromptRequest &request, std::string &name, bool *optionChecked)
{
	// A cancelled prompt returns before anything is written, so the caller's name and option state
	// keep their old values.
	const NamePromptAnswer answer = GetDialogProvider().ShowNamePrompt(request);
	if (!answer.accepted)
		return false;
	name = answer.text.toStdString();
	// A field of blanks alone ends up as an empty name and still counts as accepted, so callers
	// must handle an empty name.
	CleanWhitespace(name);
	if (optionChecked)
		*optionChecked = answer.optionChecked;
	return true;
}

} // namespace

NameDialog::NameDialog(QWidget *parent) : QDialog(parent)
{
	VUKEventFilter *shortcutFilter = CreateShortcutFilter();
	// The dialog takes ownership, so the filter lives as long as the dialog it watches.
	shortcutFilter->setParent(this);
	installEventFilter(shortcutFilter);
	setModal(true);
	// setModal alone would block the whole application; this narrows the block to the parent
	// window and its ancestors.
	setWindowModality(Qt::WindowModal);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	setFixedWidth(555);
	setMinimumHeight(100);

	auto *layout = new QVBoxLayout;
	setLayout(layout);
	label = new QLabel("Set Text");
	layout->addWidget(label);
	userText = new QLineEdit(this);
	layout->addWidget(userText);
	checkbox = new QCheckBox(this);
	layout->addWidget(checkbox);
	auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
	buttons->setCenterButtons(true);
	layout->addWidget(buttons);

	userText->setFocus();
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	adjustSize();
}

void NameDialog::Prepare(const NamePromptRequest &request)
{
	setWindowTitle(request.title);
	checkbox->setVisible(request.withOption);
	label->setText(request.text);
	// The limit holds for the proposed name too: one longer than 170 characters is cut.
	userText->setMaxLength(max_name_length);
	userText->setText(request.defaultText);
	if (request.withOption) {
		checkbox->setText(request.optionText);
		checkbox->setChecked(request.optionChecked);
	} else {
		// With the proposed name selected, the first key typed replaces it. The option form leaves
		// it unselected.
		userText->selectAll();
	}
}

QString NameDialog::Text() const
{
	return userText->text();
}

bool NameDialog::OptionChecked() const
{
	return checkbox->isChecked();
}

bool NameDialog::PromptForName(QWidget *parent, const QString &title, const QString &text, std::string &name,
			       const QString &placeHolder)
{
	NamePromptRequest request;
	request.parent = parent;
	request.title = title;
	request.text = text;
	request.defaultText = placeHolder;
	return prompt(request, name, nullptr);
}

bool NameDialog::PromptForNameWithOption(QWidget *parent, const QString &title, const QString &text, std::string &name,
					 const QString &optionLabel, bool &optionChecked, const QString &placeHolder)
{
	NamePromptRequest request;
	request.parent = parent;
	request.title = title;
	request.text = text;
	request.defaultText = placeHolder;
	request.withOption = true;
	request.optionText = optionLabel;
	request.optionChecked = optionChecked;
	// optionChecked serves both ways: its value on entry is the box's starting state, and prompt
	// overwrites it only on OK.
	return prompt(request, name, &optionChecked);
}

void CleanWhitespace(std::string &text)
{
	// Trailing blanks go first, so a text of blanks alone is already empty when the leading ones
	// are counted. For " \tA B " this leaves " \tA B", then first stops at 2 and one erase gives
	// "A B"; blanks inside the name stay.
	while (!text.empty() && is_blank(text.back()))
		text.pop_back();
	size_t first = 0;
	while (first < text.size() && is_blank(text[first]))
		first++;
	text.erase(0, first);
}
