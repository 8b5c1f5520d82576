// The program's about box: logo, name and version, links to contributing, and a text area showing
// the top supporters, the authors file or the licence file.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class VUKAbout;
}

class VUKAbout : public QDialog {
	Q_OBJECT

      public:
	explicit VUKAbout(QWidget *parent = nullptr);
	~VUKAbout() override;

      public slots:
	void ShowAbout();
	void ShowAuthors();
	void ShowLicense();

      private:
	void ShowDataFile(const char *dataFile, const char *repositoryFile);

	std::unique_ptr<Ui::VUKAbout> ui;
};

// The supporters list as HTML: those of 5000 or more stand in a large paragraph, the rest follow
// one per line, in the document's order. Empty for a text that is not a JSON array.
QString SupportersHtml(const std::string &json);
