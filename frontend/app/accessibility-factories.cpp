// Accessibility factories: installed at start-up, answering for the widgets the program has.
#include "app/accessibility-factories.hpp"

QAccessibleInterface *VolumeAccessibleFactory(const QString &, QObject *)
{
	return nullptr;
}

QAccessibleInterface *AlignmentAccessibleFactory(const QString &, QObject *)
{
	return nullptr;
}
