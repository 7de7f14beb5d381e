/*
 * A fixed-size dialog edits the three away settings: seconds before the clipboard is cleared, idle
 * minutes before the lock, and whether passwords are hidden. onLoad fills the controls from
 * m_ctx.away. OK, or Enter anywhere except on a button, runs accept, which takes any typed text,
 * emits chosen with new settings and closes. Cancel, Escape and the title-bar close button only
 * close the dialog, so chosen is never emitted for them, while every close emits unloaded. The
 * dialog never stores settings itself; whoever receives chosen does that.
 */
#include "windows/settings/SettingsDialog.h"

#include "windows/context/AppContext.h"
#include "windows/platform/Fonts.h"
#include "windows/skin/SkinLabel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

namespace {

// Puts a caption and a spin box on one grid row. The caption is the box's buddy, and the box takes
// the caption as its accessible name. The name is used for both object names: "LockMinutes" gives
// "lblLockMinutes" and "spnLockMinutes". The range starts at 0 and ends at the given maximum.
QSpinBox* numberBox(QWidget* parent, const char* name, const QString& label, int most, QGridLayout* grid, int row)
{
    auto* caption = new SkinLabel(label, parent);
    caption->setObjectName(QStringLiteral("lbl%1").arg(QLatin1String(name)));
    caption->setFont(verdana());
    auto* box = new QSpinBox(parent);
    box->setObjectName(QStringLiteral("spn%1").arg(QLatin1String(name)));
    box->setAccessibleName(label);
    box->setFont(verdana());
    box->setRange(0, most);
    caption->setBuddy(box);
    grid->addWidget(caption, row, 0);
    grid->addWidget(box, row, 1);
    return box;
}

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

SettingsDialog::SettingsDialog(AppContext& ctx)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setFont(verdana());

    // Created in tab order.
    auto* grid = new QGridLayout(this);
    // The window takes the layout's size and cannot be resized, which matches the fixed-size
    // dialog hint.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    m_clipboardSeconds = numberBox(this, "ClipboardSeconds", QStringLiteral("Clear the clipboard after (seconds)"),
                                   AwaySettings::kMostClipboardSeconds, grid, 0);
    m_lockMinutes = numberBox(this, "LockMinutes", QStringLiteral("Lock after idle time (minutes)"),
                              AwaySettings::kMostLockMinutes, grid, 1);
    m_hidePasswords = new QCheckBox(QStringLiteral("Hide passwords"), this);
    m_hidePasswords->setObjectName(QStringLiteral("chkHidePasswords"));
    m_hidePasswords->setAccessibleName(m_hidePasswords->text());
    m_hidePasswords->setFont(verdana());
    grid->addWidget(m_hidePasswords, 2, 0, 1, 2);
    m_okButton = button(this, "cmdOK", QStringLiteral("OK"));
    m_cancelButton = button(this, "cmdCancel", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(m_okButton, &QPushButton::clicked, this, &SettingsDialog::accept);
    // Cancel and the Escape shortcut both only close the dialog, so the context's settings are
    // left as they were.
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

void SettingsDialog::onLoad()
{
    setWindowTitle(QStringLiteral("Settings"));
    const AwaySettings& now = m_ctx.away;
    m_clipboardSeconds->setValue(now.clipboardSeconds);
    m_lockMinutes->setValue(now.lockMinutes);
    m_hidePasswords->setChecked(now.hidePasswords);
    m_clipboardSeconds->setFocus();
}

// Emits chosen before closing, so the receiver runs while the dialog is still loaded; close then
// emits unloaded.
void SettingsDialog::accept()
{
    // A number typed but not yet taken by its box counts.
    m_clipboardSeconds->interpretText();
    // For example, "45" typed into a box that still has focus is taken before the value is read.
    m_lockMinutes->interpretText();
    AwaySettings chosenNow;
    chosenNow.clipboardSeconds = m_clipboardSeconds->value();
    chosenNow.lockMinutes = m_lockMinutes->value();
    chosenNow.hidePasswords = m_hidePasswords->isChecked();
    emit chosen(chosenNow);
    close();
}

void SettingsDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter in a box or on the check box is OK; a button takes its own.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    // Keys other than Return and Enter keep their default handling.
    QWidget::keyPressEvent(event);
}

void SettingsDialog::closeEvent(QCloseEvent* event)
{
    // Every close is accepted and emits unloaded, so an OK emits chosen and then unloaded.
    event->accept();
    emit unloaded();
}
