/*
 * Asks for the master password before the program opens, in one of two forms chosen at
 * construction: creating a new password typed twice, or unlocking the existing vault. While the
 * gate waits, a timer keeps emitting hideMainWindow, and every outcome stops that timer. The
 * outcome leaves through passwordChosen, unlocked, damaged or gaveUp. Closing the window before a
 * password was accepted counts as giving up. onLoad lays out the boxes for the chosen form, resets
 * the try count and starts the timer.
 */
#include "windows/gate/PasswordGate.h"

#include "core/platform/MessageBoxes.h"
#include "core/platform/Twips.h"
#include "core/vault/EntryRules.h"
#include "core/vault/VaultFormat.h"
#include "windows/context/AppContext.h"
#include "windows/platform/Fonts.h"
#include "windows/platform/OneLineBox.h"
#include "windows/platform/PictureButton.h"
#include "windows/platform/Topmost.h"
#include "windows/platform/WindowControls.h"
#include "windows/skin/SkinLabel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kClientWidth = 6825;
constexpr int kFrameHeight = 405; // title bar and borders of a fixed single frame, in twips

// Makes a single-line box that masks its text with asterisks; both password boxes come from here,
// so they look and behave alike.
QLineEdit* passwordBox(QWidget* parent, const char* name, const QString& label)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    keepOneLine(box);
    showPasswordAs(box, QLatin1Char('*'));
    box->setFont(verdana());
    return box;
}

} // namespace

PasswordGate::PasswordGate(AppContext& ctx, bool createMode)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_ctx(ctx),
      m_createMode(createMode)
{
    setObjectName(QStringLiteral("PasswordGate"));
    setWindowTitle(QStringLiteral("Password Required"));
    // A fixed box: where the platform draws the title bar, it offers a close button only.
    setFixedSize(twipsSize(kClientWidth, 1800));
    setFont(verdana());

    // Created in tab order; the labels take no focus.
    m_prompt = new SkinLabel(QStringLiteral("Please enter your password"), this);
    m_prompt->setObjectName(QStringLiteral("lblPrompt"));
    // These positions are only the starting layout; onLoad moves the boxes and buttons and sets
    // the final size for the form in use.
    m_prompt->setGeometry(twipsRect(120, 60, 6615, 315));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_okButton = makeButton(this, "cmdOK", QStringLiteral("Ok"), QRect(4500, 1260, 1095, 495));
    m_cancelButton = makeButton(this, "cmdCancel", QStringLiteral("Cancel"), QRect(5700, 1260, 1035, 495));
    m_passwordBox = passwordBox(this, "txtPassword", QStringLiteral("Password"));
    m_passwordBox->setGeometry(twipsRect(1740, 480, 4995, 315));
    m_passwordLabel = new SkinLabel(QStringLiteral("Password:"), this);
    m_passwordLabel->setObjectName(QStringLiteral("lblPassword"));
    m_passwordLabel->setGeometry(twipsRect(120, 540, 915, 255));
    m_retypeBox = passwordBox(this, "txtRetype", QStringLiteral("Retype Password"));
    m_retypeBox->setGeometry(twipsRect(1740, 2400, 4995, 315));
    m_retypeLabel = new SkinLabel(QStringLiteral("Retype Password:"), this);
    m_retypeLabel->setObjectName(QStringLiteral("lblRetype"));
    m_retypeLabel->setGeometry(twipsRect(120, 2460, 1935, 255));
    // Tab order runs Ok, Cancel, password, then retype, and the labels are left out of it.
    setTabOrder(m_okButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_passwordBox);
    setTabOrder(m_passwordBox, m_retypeBox);

    // While running, the timer re-emits hideMainWindow every 100 ms; onLoad also emits it once at
    // the start, so the first tick is not waited for.
    m_keepMainHidden.setInterval(100);
    connect(&m_keepMainHidden, &QTimer::timeout, this, &PasswordGate::hideMainWindow);
    connect(m_okButton, &QPushButton::clicked, this, &PasswordGate::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &PasswordGate::cancel);
    connect(m_passwordBox, &QLineEdit::returnPressed, this, &PasswordGate::confirm);
    connect(m_retypeBox, &QLineEdit::returnPressed, this, &PasswordGate::confirm);
}

void PasswordGate::onLoad()
{
    m_keepMainHidden.start();
    emit hideMainWindow();
    // The count of wrong tries starts over each time the gate loads.
    m_failedTries = 0;

    const int labelLeft = 120;
    if (m_createMode) {
        m_prompt->setText(QStringLiteral("Because this is the first time you have used ") + m_ctx.identity.productName +
                          QStringLiteral(", you will need to create a master password.  This password will be "
                                         "required to open the program from now on, and can not be reset.") +
                          QStringLiteral("\r\n\r\nPlease enter a password that you will not forget."));
        m_prompt->setGeometry(twipsRect(labelLeft, 60, 6615, 1500));
        // Rows stack 315 twips of box plus a 60-twip gap: password at 1700, retype at 2075,
        // buttons at 2450. The height is 2450 + 495 + 60 + 500 - 405 = 3100 twips, with the frame
        // height taken off because the size set is that of the window's inside.
        const int passTop = 1700;
        const int pass2Top = passTop + 315 + 60;
        const int okTop = pass2Top + 315 + 60;
        m_passwordBox->move(twipsRect(1740, passTop, 0, 0).topLeft());
        m_passwordLabel->move(twipsRect(labelLeft, passTop, 0, 0).topLeft());
        m_retypeBox->move(twipsRect(1740, pass2Top, 0, 0).topLeft());
        m_retypeLabel->move(twipsRect(labelLeft, pass2Top, 0, 0).topLeft());
        m_retypeBox->show();
        m_retypeLabel->show();
        m_okButton->move(twipsRect(4500, okTop, 0, 0).topLeft());
        m_cancelButton->move(twipsRect(5700, okTop, 0, 0).topLeft());
        setFixedSize(twipsSize(kClientWidth, okTop + 495 + 60 + 500 - kFrameHeight));
    } else {
        m_prompt->setText(QStringLiteral("Please enter your password"));
        m_passwordBox->move(twipsRect(1740, 360, 0, 0).topLeft());
        m_passwordLabel->move(twipsRect(labelLeft, 360, 0, 0).topLeft());
        m_retypeBox->hide();
        m_retypeLabel->hide();
        m_okButton->move(twipsRect(4500, 780, 0, 0).topLeft());
        m_cancelButton->move(twipsRect(5700, 780, 0, 0).topLeft());
        // In the unlock form the retype row is hidden, and the height is 1845 - 405 = 1440 twips.
        setFixedSize(twipsSize(kClientWidth, 1845 - kFrameHeight));
    }

    raise();
    // The gate stays above other windows; before each message box it drops this setting, as
    // showWhileNotTopmost does.
    setTopmost(this, true);
    // Pending events are handled here, before the box is cleared and the focus goes to Ok.
    QCoreApplication::processEvents();
    m_passwordBox->clear();
    m_okButton->setFocus();
}

void PasswordGate::confirm()
{
    if (m_createMode)
        confirmNewPassword();
    else
        checkPassword();
}

// The gate leaves topmost for the message so the box is not covered by it, and the gate goes back
// on top after the user answers.
void PasswordGate::showWhileNotTopmost(const QString& text)
{
    setTopmost(this, false);
    m_ctx.platform.messages.show(this, text);
    setTopmost(this, true);
}

void PasswordGate::confirmNewPassword()
{
    const QString first = m_passwordBox->text();
    // The checks run in order: length, then match, then whether the file can store each character.
    // The first check that fails shows its message and keeps the gate open.
    if (first.size() < entryrules::kLeastMasterPasswordLength) {
        showWhileNotTopmost(QStringLiteral("You must enter a password that is at least 4 characters long"));
        return;
    }
    // A mismatch clears both boxes, so the user types the pair again from the start.
    if (m_retypeBox->text() != first) {
        setTopmost(this, false);
        m_ctx.platform.messages.show(this, QStringLiteral("Your passwords did not match.  Please try again."));
        m_retypeBox->clear();
        m_passwordBox->clear();
        setTopmost(this, true);
        return;
    }
    // The file stores one code-page byte a character; never let a password turn into "?".
    const QString problem = entryrules::problemStoringText(first);
    if (!problem.isEmpty()) {
        setTopmost(this, false);
        m_ctx.platform.messages.show(this, QStringLiteral("This password cannot be used: ") + problem +
                                               QStringLiteral(".  Please choose another password."));
        m_retypeBox->clear();
        m_passwordBox->clear();
        setTopmost(this, true);
        return;
    }
    // m_accepted is set before the signal, so a close that follows is not taken as giving up.
    m_accepted = true;
    m_keepMainHidden.stop();
    emit passwordChosen(first);
}

void PasswordGate::checkPassword()
{
    // Only an Unlocked result passes loaded on.
    VaultSession::Loaded loaded;
    const VaultSession::Unlock result = m_ctx.vault.unlock(m_passwordBox->text(), &loaded);
    if (result == VaultSession::Unlock::Unlocked) {
        m_accepted = true;
        m_keepMainHidden.stop();
        emit unlocked(loaded);
        return;
    }
    // A damaged vault stops the waiting without counting a try; the details of the damage come
    // from the vault.
    if (result == VaultSession::Unlock::Damaged) {
        m_keepMainHidden.stop();
        emit damaged(m_ctx.vault.damage());
        return;
    }
    const auto answer =
        m_ctx.platform.messages.show(this, QStringLiteral("Sorry, the password you entered was not correct."),
                                     MessageBoxes::Buttons::RetryCancel, QStringLiteral("Incorrect Password"));
    // Cancel gives up at once, while Retry counts a try. Example: wrong then Retry gives 1, again
    // gives 2, and a third wrong password with Retry reaches 3, which shows the limit and gives
    // up.
    if (answer != MessageBoxes::Answer::Retry)
        return giveUp();
    ++m_failedTries;
    if (m_failedTries == 3) {
        m_ctx.platform.messages.show(this, QStringLiteral("Only 3 tries allowed.  Click Ok to close."));
        return giveUp();
    }
    m_passwordBox->clear();
}

void PasswordGate::cancel()
{
    giveUp();
}

// Every way out without a password runs through here; the timer stops before gaveUp, so the main
// window is no longer kept hidden.
void PasswordGate::giveUp()
{
    m_keepMainHidden.stop();
    emit gaveUp();
}

void PasswordGate::closeEvent(QCloseEvent* event)
{
    // unloaded is emitted on every close. gaveUp follows only when no password was accepted, and
    // the timer is stopped in both cases.
    emit unloaded();
    if (!m_accepted)
        giveUp();
    m_keepMainHidden.stop();
    event->accept();
}
