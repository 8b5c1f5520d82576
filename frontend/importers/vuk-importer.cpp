// The import dialog's frame: its name, title and size.
#include "importers/vuk-importer.hpp"

#include "dialogs/locale-string.hpp"

VUKImporter::VUKImporter(QWidget *parent) : QDialog(parent)
{
	setObjectName("VUKImporter");
	setWindowTitle(LocaleString("Importer"));
	resize(850, 400);
	setSizeGripEnabled(true);
}
