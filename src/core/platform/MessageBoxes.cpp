/*
 * Counts the boxes awaiting an answer and gives an untitled box the application's title before
 * present shows it.
 */
#include "core/platform/MessageBoxes.h"

#include <QScopedValueRollback>

MessageBoxes::Answer MessageBoxes::show(QWidget* owner, const QString& text, Buttons buttons, const QString& title,
                                        Icon icon)
{
    // Restored whether present returns or throws, so nested boxes count up in turn.
    const QScopedValueRollback open(m_open, m_open + 1);
    return present({text, title.isEmpty() ? m_applicationTitle : title, buttons, icon, owner});
}
