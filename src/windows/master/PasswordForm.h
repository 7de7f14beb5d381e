#pragma once
#include "core/platform/MessageBoxes.h"

#include <QList>
#include <QString>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class SkinLabel;

// The parts the master password's dialogs are made of: a text that explains, password boxes each
// read by its label, and OK and Cancel, in one column, in tab order as they are added.
class PasswordForm {
public:
    explicit PasswordForm(QWidget* dialog);

    // A word-wrapped text above the boxes.
    SkinLabel* addText(const char* name);
    // A label and its password box, the box named by the label.
    QLineEdit* addPasswordBox(const char* name, const QString& label);
    // OK, which Enter in a box clicks, and Cancel, which Escape clicks.
    void addButtons();

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QWidget* m_dialog;
    QGridLayout* m_grid;
    int m_rows = 0;
    QList<QLineEdit*> m_boxes;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The master password's dialogs stay on top, so that the Help window, which does too, never hides
// one the person must answer first. A message box of theirs comes while they give way, so that it
// is never under them.
void keepOnTop(QWidget* dialog);
MessageBoxes::Answer sayOnTop(MessageBoxes& messages, QWidget* dialog, const QString& text,
                              MessageBoxes::Buttons buttons = MessageBoxes::Buttons::Ok, const QString& title = {},
                              MessageBoxes::Icon icon = MessageBoxes::Icon::None);
