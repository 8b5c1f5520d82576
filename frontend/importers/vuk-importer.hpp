// The scene-collection import dialog: the user gathers collection files of other programs, ticks
// them and imports each as a new collection file in the scene-collection folder.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class ImporterModel;

namespace Ui {
class VUKImporter;
}

class VUKImporter : public QDialog {
	Q_OBJECT

      public:
	// Whether the main window already knows a scene collection of that name.
	using CollectionLookup = std::function<bool(const std::string &name)>;

	explicit VUKImporter(QWidget *parent);
	VUKImporter(QWidget *parent, CollectionLookup knownCollection);
	~VUKImporter() override;

	Ui::VUKImporter *Form() const { return ui.get(); }
	ImporterModel *Model() const { return optionsModel; }
	// Adds a row for the path: ticked, unless the path was found by the automatic search.
	void AddImportOption(const QString &path, bool automatic);

      public slots:
	void browseImport();
	void importCollections();
	void dataChanged();

      protected:
	void dragEnterEvent(QDragEnterEvent *event) override;
	void dropEvent(QDropEvent *event) override;

      private:
	void OfferFoundCollections();
	std::string MakeUnusedCollectionName(const std::string &name) const;

	std::unique_ptr<Ui::VUKImporter> ui;
	ImporterModel *optionsModel;
	CollectionLookup knownCollection;
};
