// The "class" property: blank-separated words that the theme's style sheets select on.
#pragma once

#include <QString>

class QWidget;

// A letter, then letters, digits, underscores and hyphens.
bool IsValidClassName(const QString &name);
// Makes the style evaluate property-based rules of the widget again.
void RepolishWidget(QWidget *widget);
// The same for every descendant, not the widget itself.
void RepolishChildren(QWidget *widget);
// Both repolish only when the words really change.
void AddClassToWidget(QWidget *widget, const QString &name);
void RemoveClassFromWidget(QWidget *widget, const QString &name);
void SetWidgetClasses(QWidget *widget, const QString &classes);
// Paints a button's icon in the button's text colour.
void TintButtonIcon(QWidget *widget);
