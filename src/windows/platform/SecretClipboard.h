#pragma once

class QMimeData;

// Marks what goes on the clipboard as a secret, so that clipboard managers keep it out of their
// history: a password copied from the list or from the generator.
void markAsSecret(QMimeData* data);
// Whether what the clipboard holds carries that mark.
bool isMarkedSecret(const QMimeData* data);
