/*
 * Asks for the earlier master password of a file beside the data file and hands the answer back to
 * the caller. ask() shows the question, then runs a local event loop until answered is emitted by
 * confirm(), cancel() or closeEvent(), and returns m_answer: the typed text for OK, empty for
 * Cancel or closing. showQuestion() resets that answer each time, so one question's answer is not
 * returned for the next.
 */
#include "windows/master/EarlierPasswordDialog.h"

#include "windows/context/AppContext.h"
#include "windows/master/PasswordForm.h"
#include "windows/platform/Fonts.h"
#include "windows/platform/WindowRegistry.h"
#include "windows/skin/SkinLabel.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>

EarlierPasswordDialog::EarlierPasswordDialog(AppContext& ctx)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("EarlierPasswordDialog"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setWindowModality(Qt::ApplicationModal);
    setFont(verdana());

    // Created in tab order.
    PasswordForm form(this);
    m_text = form.addText("lblExplain");
    m_password = form.addPasswordBox("txtEarlier", QStringLiteral("Earlier master password"));
    form.addButtons();
    m_okButton = form.okButton();
    m_cancelButton = form.cancelButton();

    connect(m_okButton, &QPushButton::clicked, this, &EarlierPasswordDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &EarlierPasswordDialog::cancel);
}

void EarlierPasswordDialog::onLoad()
{
    setWindowTitle(QStringLiteral("Earlier Master Password"));
}

void EarlierPasswordDialog::showQuestion(const VaultSession::EarlierPasswordQuestion& question)
{
    const QString file = QDir::toNativeSeparators(question.file);
    QString text = question.savedHere
                       ? QStringLiteral("%1 saved changes to this file beside the data file, when the data file could "
                                        "not take them. It is under an earlier master password of this vault:\n\n%2")
                             .arg(m_ctx.identity.productName, file)
                       : QStringLiteral("A copy of the data file that a sync tool left beside it is under an earlier "
                                        "master password of this vault:\n\n%1")
                             .arg(file);
    text += QStringLiteral("\n\nType that earlier master password to merge its entries into the vault, which keeps "
                           "the current master password. Cancel leaves it where it is.");
    // A repeated question, after a password that did not open the file, is headed by that refusal.
    if (question.again)
        text = QStringLiteral("That password does not open it.\n\n") + text;
    m_text->setText(text);
    m_password->clear();
    // Reset here so that an answer left from an earlier question cannot be returned for this one.
    m_answer.reset();
    showModeless(this);
    keepOnTop(this);
    m_password->setFocus();
}

std::optional<QString> EarlierPasswordDialog::ask(const VaultSession::EarlierPasswordQuestion& question)
{
    showQuestion(question);
    QEventLoop wait;
    connect(this, &EarlierPasswordDialog::answered, &wait, &QEventLoop::quit);
    // Blocks ask() while events are still handled; quits when answered is emitted. The loop and
    // its connection end with this call.
    wait.exec();
    // Hidden, not closed, so that closeEvent() and its unloaded signal do not run and the dialog
    // can be asked again.
    hide();
    return m_answer;
}

void EarlierPasswordDialog::confirm()
{
    // The text is copied into the answer before the box is cleared.
    m_answer = m_password->text();
    m_password->clear();
    emit answered();
}

void EarlierPasswordDialog::cancel()
{
    m_answer.reset();
    m_password->clear();
    emit answered();
}

void EarlierPasswordDialog::closeEvent(QCloseEvent* event)
{
    // Closed while waiting: no password.
    m_answer.reset();
    // Wakes a waiting ask(), which then returns no password.
    emit answered();
    event->accept();
    // Emitted after the close is accepted.
    emit unloaded();
}
