// The aids of a recording file-name format field: completion of the format words and a table of
// every specifier in its tooltip.
#pragma once

class QLineEdit;

void SetUpFilenameFormattingAids(QLineEdit *edit);
