/*
 * A window for adding one vault entry or editing one. It lays out fixed-size boxes and buttons in
 * twips, fills them from the shared edit request in onLoad, and on save checks the entry against
 * the entry rules before handing it to the vault as an add or a replace. onLoad must run before
 * use: it sets the title, the box texts, the snapshot that hasUnsavedText compares against, and
 * whether the password is hidden. Save and cancel both end in close(), and every close emits
 * unloaded.
 */
#include "windows/editor/EntryEditor.h"

#include "core/generator/PasswordGenerator.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/Twips.h"
#include "core/vault/EntryRules.h"
#include "core/vault/VaultFormat.h"
#include "windows/context/AppContext.h"
#include "windows/platform/Fonts.h"
#include "windows/platform/OneLineBox.h"
#include "windows/platform/PictureButton.h"
#include "windows/skin/SkinLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// A bold label owned by parent; no pointer is kept, since parent deletes it.
void label(QWidget* parent, const char* name, const QString& text, const QRect& rect)
{
    auto* l = new SkinLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(verdana(8.25, true));
    l->setGeometry(rect);
}

// The accessible name carries the label's text, because the visible label is a separate widget
// that a screen reader does not tie to the box.
QLineEdit* textBox(QWidget* parent, const char* name, const QString& label, const QRect& rect)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    keepOneLine(box);
    box->setFont(verdana());
    box->setGeometry(rect);
    return box;
}

} // namespace

EntryEditor::EntryEditor(AppContext& ctx) : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("EntryEditor"));
    setWindowIcon(QIcon(QStringLiteral(":/images/edit.png")));
    // No minimize or maximize buttons, only close, to match the fixed size set below.
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setFont(verdana());
    setFixedSize(twipsSize(4680, 2610));

    // Created in tab order, so the window opens with the focus on Cancel.
    m_cancelButton =
        makeButton(this, "cmdCancel", QStringLiteral("Cancel"), QRect(3420, 1500, 1155, 1035), "cancel.png");
    m_saveButton = makeButton(this, "cmdSave", QStringLiteral("Save"), QRect(120, 1500, 1155, 1035), "save.png");
    label(this, "lblUsername", QStringLiteral("Username:"), twipsRect(120, 120, 1155, 255));
    m_usernameBox = textBox(this, "txtUsername", QStringLiteral("Username"), twipsRect(1320, 60, 3255, 315));
    label(this, "lblPassword", QStringLiteral("Password:"), twipsRect(120, 540, 1155, 255));
    m_passwordBox = textBox(this, "txtPassword", QStringLiteral("Password"), twipsRect(1320, 480, 3255, 315));
    label(this, "lblWebsite", QStringLiteral("Website:"), twipsRect(120, 960, 1155, 255));
    m_websiteBox = textBox(this, "txtWebsite", QStringLiteral("Website"), twipsRect(1320, 900, 3255, 315));
    // Together with the calls further down, Tab runs Cancel, Save, Username, Password, Website,
    // then Show password.
    setTabOrder(m_cancelButton, m_saveButton);
    setTabOrder(m_saveButton, m_usernameBox);
    // Shown only while passwords are hidden, between the buttons, where nothing else lies.
    m_showPassword = new QCheckBox(QStringLiteral("Show password"), this);
    m_showPassword->setObjectName(QStringLiteral("chkShowPassword"));
    m_showPassword->setAccessibleName(m_showPassword->text());
    m_showPassword->setFont(verdana());
    m_showPassword->setGeometry(twipsRect(1365, 1860, 1995, 315));
    // Stays hidden until setPasswordHidden shows it.
    m_showPassword->hide();
    setTabOrder(m_usernameBox, m_passwordBox);
    setTabOrder(m_passwordBox, m_websiteBox);
    setTabOrder(m_websiteBox, m_showPassword);

    connect(m_saveButton, &QPushButton::clicked, this, &EntryEditor::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &EntryEditor::cancel);
    connect(m_websiteBox, &QLineEdit::returnPressed, this, &EntryEditor::save); // Enter in the last box saves
    // Unchecking masks the box again, so showing the password lasts only while the box is checked.
    connect(m_showPassword, &QCheckBox::toggled, this,
            [this](bool shown) { m_passwordBox->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });

    // One action for the key and the password box's menu item.
    m_generateAction = new QAction(QStringLiteral("Generate Password"), this);
    m_generateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // Added to the window so Ctrl+G works whichever child has the focus.
    addAction(m_generateAction);
    connect(m_generateAction, &QAction::triggered, this, &EntryEditor::fillNewPassword);
    // A custom policy routes right-clicks to showPasswordMenu instead of the box's own menu.
    m_passwordBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_passwordBox, &QWidget::customContextMenuRequested, this, &EntryEditor::showPasswordMenu);
}

void EntryEditor::showPasswordMenu(const QPoint& at)
{
    // The box's own menu, opened as the box opens it, with the item below.
    QMenu* menu = m_passwordBox->createStandardContextMenu();
    // A new menu is made on each request; it deletes itself when closed, since popup() returns at
    // once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    // The menu does not take ownership of the shared action, so deleting the menu leaves the
    // action in place.
    menu->addAction(m_generateAction);
    menu->popup(m_passwordBox->mapToGlobal(at));
}

void EntryEditor::fillNewPassword()
{
    const ResultWith<QString> made = passwordgenerator::generate({});
    if (!made.ok) {
        m_ctx.platform.messages.show(this, QStringLiteral("No password was made: %1").arg(made.reason),
                                     MessageBoxes::Buttons::Ok, QStringLiteral("Error"));
        return;
    }
    // Selecting all and inserting replaces the whole text as an edit, instead of setText.
    m_passwordBox->selectAll();
    m_passwordBox->insert(made.value);
}

void EntryEditor::onLoad()
{
    const EntryEditRequest& request = m_ctx.editRequest;
    if (request.mode == EntryEditRequest::Mode::Add) {
        setWindowTitle(QStringLiteral("Add an entry"));
    } else {
        setWindowTitle(QStringLiteral("Edit an entry"));
        m_usernameBox->setText(request.entry.username);
        m_passwordBox->setText(request.entry.password);
        m_websiteBox->setText(request.entry.location);
    }
    // In Add mode the boxes are not cleared here, so the snapshot is whatever they hold.
    m_opened = {m_usernameBox->text(), m_passwordBox->text(), m_websiteBox->text()};
    setPasswordHidden(m_ctx.away.hidePasswords);
    m_cancelButton->setFocus();
}

void EntryEditor::setPasswordHidden(bool hidden)
{
    m_showPassword->setChecked(false);
    m_showPassword->setVisible(hidden);
    m_passwordBox->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

bool EntryEditor::hasUnsavedText() const
{
    // Compared with what the boxes held at the end of onLoad.
    return Entry{m_usernameBox->text(), m_passwordBox->text(), m_websiteBox->text()} != m_opened;
}

void EntryEditor::save()
{
    const Entry entry{m_usernameBox->text(), m_passwordBox->text(), m_websiteBox->text()};
    const QString problem = entryrules::problemWithEntry(entry);
    // The window stays open with the typed text, so the user can correct it.
    if (!problem.isEmpty()) {
        m_ctx.platform.messages.show(this, problem, MessageBoxes::Buttons::Ok, QStringLiteral("Error"));
        return;
    }
    // The newest request counts. Edit changes the very entry it was opened on; if that entry is
    // gone, the values are added.
    const EntryEditRequest& request = m_ctx.editRequest;
    // The request is read at save time, not at onLoad.
    const VaultSession::Saved done = request.mode == EntryEditRequest::Mode::Add
                                         ? m_ctx.vault.add(entry)
                                         : m_ctx.vault.replace(request.rowId, request.entry, entry);
    // Emitted whether or not the vault reports success; the receiver reads done.
    emit saved(done);
    close();
}

void EntryEditor::cancel()
{
    close();
}

void EntryEditor::closeEvent(QCloseEvent* event)
{
    // Always accepted, so no close is refused here; unloaded follows every close, whether from
    // Save, Cancel or the title bar.
    event->accept();
    emit unloaded();
}
