/*
 * Lays out the master password's dialogs on a grid owned by the dialog, one row per add call, and
 * ties the keys to the buttons. The text and the boxes must be added before addButtons(), which
 * connects Enter only in the boxes already in m_boxes. The two free functions keep such a dialog
 * topmost, and drop that for as long as a message box over it is open.
 */
#include "windows/master/PasswordForm.h"

#include "windows/platform/Fonts.h"
#include "windows/platform/OneLineBox.h"
#include "windows/platform/Topmost.h"
#include "windows/platform/WindowControls.h"
#include "windows/skin/SkinLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

// Wide enough for a long password, and for the text above it to read as a few lines.
constexpr int kBoxWidth = 260;
constexpr int kTextWidth = 440;

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(caption);
    b->setFont(verdana());
    b->setAutoDefault(true); // Enter clicks the focused button, as Space does
    return b;
}

} // namespace

PasswordForm::PasswordForm(QWidget* dialog) : m_dialog(dialog), m_grid(new QGridLayout(dialog))
{
    // The dialog takes the grid's size and cannot be resized.
    m_grid->setSizeConstraint(QLayout::SetFixedSize);
}

SkinLabel* PasswordForm::addText(const char* name)
{
    auto* text = new SkinLabel(QString(), m_dialog);
    text->setObjectName(QLatin1String(name));
    text->setFont(verdana());
    text->setWordWrap(true);
    text->setFixedWidth(kTextWidth);
    text->setTextFormat(Qt::PlainText);
    // Spans both columns, above the label and box columns.
    m_grid->addWidget(text, m_rows++, 0, 1, 2);
    return text;
}

QLineEdit* PasswordForm::addPasswordBox(const char* name, const QString& label)
{
    auto* caption = new SkinLabel(label, m_dialog);
    // The caption's name is the box's with its first three characters replaced: "txtEarlier" gives
    // "lblEarlier".
    caption->setObjectName(QStringLiteral("lbl") + QLatin1String(name).mid(3));
    caption->setFont(verdana());
    auto* box = new QLineEdit(m_dialog);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    box->setFont(verdana());
    box->setMinimumWidth(kBoxWidth);
    keepOneLine(box);
    showPasswordAs(box, QLatin1Char('*'));
    // Ties the caption to the box it labels.
    caption->setBuddy(box);
    m_boxes.append(box);
    m_grid->addWidget(caption, m_rows, 0);
    // The row counter moves on only after the box, so caption and box share a row.
    m_grid->addWidget(box, m_rows++, 1);
    return box;
}

void PasswordForm::addButtons()
{
    m_ok = button(m_dialog, "cmdOK", QStringLiteral("OK"));
    m_cancel = button(m_dialog, "cmdCancel", QStringLiteral("Cancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    m_grid->addLayout(row, m_rows++, 0, 1, 2);
    // Enter in any box clicks OK, which runs the dialog's own OK handler.
    for (QLineEdit* box : std::as_const(m_boxes))
        QObject::connect(box, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
    // The shortcut is a child of the dialog, which owns it; Escape clicks Cancel.
    QObject::connect(new QShortcut(QKeySequence::Cancel, m_dialog), &QShortcut::activated, m_cancel,
                     &QPushButton::click);
}

void keepOnTop(QWidget* dialog)
{
    dialog->raise();
    setTopmost(dialog, true);
}

MessageBoxes::Answer sayOnTop(MessageBoxes& messages, QWidget* dialog, const QString& text,
                              MessageBoxes::Buttons buttons, const QString& title, MessageBoxes::Icon icon)
{
    // Topmost is dropped for the box and restored after it, whatever the answer.
    setTopmost(dialog, false);
    const MessageBoxes::Answer answer = messages.show(dialog, text, buttons, title, icon);
    setTopmost(dialog, true);
    return answer;
}
