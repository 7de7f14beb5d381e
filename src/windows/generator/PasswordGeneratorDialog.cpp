/*
 * Builds the generator window and keeps a fresh password in its read-only box. The length box and
 * the four kind boxes feed settings(), and generate() passes those settings to the password
 * generator, then shows the result with its strength. copy() puts the password on the clipboard as
 * a secret. A new password comes whenever the length changes, a kind is toggled or Generate again
 * is pressed, and the last ticked kind cannot be cleared. Ctrl+C and the box's menu both go
 * through copy(), and onLoad sets the masking and makes the first password.
 */
#include "windows/generator/PasswordGeneratorDialog.h"

#include "core/platform/MessageBoxes.h"
#include "windows/context/AppContext.h"
#include "windows/platform/Fonts.h"
#include "windows/skin/SkinLabel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <cmath>

using passwordgenerator::CharacterClass;

namespace {

// Index i of m_classes stands for kClassOrder[i]; the captions and object names in the constructor
// follow the same order, so all three must change together.
constexpr std::array<CharacterClass, 4> kClassOrder = {CharacterClass::Lower, CharacterClass::Upper,
                                                       CharacterClass::Digits, CharacterClass::Symbols};

// Wide enough for a password of the length it opens with, and some.
constexpr int kPasswordBoxWidth = 360;

SkinLabel* label(QWidget* parent, const char* name, const QString& text, bool bold)
{
    auto* l = new SkinLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(verdana(8.25, bold));
    return l;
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

PasswordGeneratorDialog::PasswordGeneratorDialog(AppContext& ctx)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("PasswordGeneratorDialog"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setFont(verdana());

    // Created in tab order.
    SkinLabel* lengthLabel = label(this, "lblLength", QStringLiteral("Length"), true);
    m_length = new QSpinBox(this);
    m_length->setObjectName(QStringLiteral("spnLength"));
    m_length->setAccessibleName(lengthLabel->text());
    m_length->setFont(verdana());
    // The spin box keeps the length within the generator's own limits and starts at its default.
    m_length->setRange(passwordgenerator::kMinLength, passwordgenerator::kMaxLength);
    m_length->setValue(passwordgenerator::kDefaultLength);
    lengthLabel->setBuddy(m_length);
    const std::array<QString, 4> classCaptions = {QStringLiteral("Lower case (a-z)"),
                                                  QStringLiteral("Upper case (A-Z)"), QStringLiteral("Digits (0-9)"),
                                                  QStringLiteral("Symbols (!#$%...)")};
    const std::array<const char*, 4> classNames = {"chkLower", "chkUpper", "chkDigits", "chkSymbols"};
    for (size_t i = 0; i < m_classes.size(); ++i) {
        m_classes[i] = new QCheckBox(classCaptions[i], this);
        m_classes[i]->setObjectName(QLatin1String(classNames[i]));
        m_classes[i]->setAccessibleName(classCaptions[i]);
        m_classes[i]->setFont(verdana());
        // All kinds start ticked; the toggled handlers are connected only further down, so this
        // step makes no password.
        m_classes[i]->setChecked(true);
    }
    SkinLabel* passwordLabel = label(this, "lblGenerated", QStringLiteral("Generated password"), true);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtGenerated"));
    m_password->setAccessibleName(passwordLabel->text());
    m_password->setFont(verdana());
    // The box only shows what generate made; copying goes through copy().
    m_password->setReadOnly(true);
    m_password->setMinimumWidth(kPasswordBoxWidth);
    passwordLabel->setBuddy(m_password);
    m_strength = label(this, "lblStrength", QString(), false);
    m_generateButton = button(this, "cmdGenerate", QStringLiteral("Generate again"));
    m_copyButton = button(this, "cmdCopy", QStringLiteral("Copy"));
    m_closeButton = button(this, "cmdClose", QStringLiteral("Close"));

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(m_length);
    lengthRow->addStretch();
    grid->addLayout(lengthRow, 0, 0, 1, 2);
    for (int i = 0; i < int(m_classes.size()); ++i)
        grid->addWidget(m_classes[size_t(i)], 1 + i / 2, i % 2);
    grid->addWidget(passwordLabel, 3, 0, 1, 2);
    grid->addWidget(m_password, 4, 0, 1, 2);
    grid->addWidget(m_strength, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_generateButton);
    buttons->addWidget(m_copyButton);
    buttons->addStretch();
    buttons->addWidget(m_closeButton);
    grid->addLayout(buttons, 6, 0, 1, 2);

    // Whatever way the box's text is copied, it goes as a secret: the box's own copy would not.
    m_password->installEventFilter(this);
    // The box's menu is replaced by its own actions, which here is the single Copy action.
    m_password->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyAction = new QAction(QStringLiteral("Copy"), m_password);
    m_password->addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &PasswordGeneratorDialog::copy);

    // This is connected after setValue, so the initial value makes no password; onLoad makes the
    // first one.
    connect(m_length, &QSpinBox::valueChanged, this, &PasswordGeneratorDialog::generate);
    for (QCheckBox* box : m_classes) {
        connect(box, &QCheckBox::toggled, this, [this] {
            // The enabling is updated before the new password is made, so a kind that is now the
            // only one ticked cannot be cleared.
            keepOneClassTicked();
            generate();
        });
    }
    connect(m_generateButton, &QPushButton::clicked, this, &PasswordGeneratorDialog::generate);
    connect(m_copyButton, &QPushButton::clicked, this, &PasswordGeneratorDialog::copy);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

void PasswordGeneratorDialog::onLoad()
{
    setWindowTitle(QStringLiteral("Generate Password"));
    // Masking follows the app-wide hide-passwords setting each time the window loads.
    setPasswordHidden(m_ctx.away.hidePasswords);
    generate();
    // Focus starts on Copy, so Enter or Space copies the password just made.
    m_copyButton->setFocus();
}

passwordgenerator::Settings PasswordGeneratorDialog::settings() const
{
    // The classes start empty and get one flag per check box, in kClassOrder order.
    passwordgenerator::Settings chosen{m_length->value(), {}};
    for (size_t i = 0; i < m_classes.size(); ++i)
        chosen.classes.setFlag(kClassOrder[i], m_classes[i]->isChecked());
    return chosen;
}

void PasswordGeneratorDialog::keepOneClassTicked()
{
    // Only when a single kind is ticked is that box disabled, and unticked boxes stay enabled.
    // Example: with only Digits ticked, ticked is 1 and Digits is disabled; ticking Lower makes it
    // 2 and enables all four.
    int ticked = 0;
    for (const QCheckBox* box : m_classes)
        ticked += box->isChecked() ? 1 : 0;
    for (QCheckBox* box : m_classes)
        box->setEnabled(ticked > 1 || !box->isChecked());
}

void PasswordGeneratorDialog::generate()
{
    const passwordgenerator::Settings chosen = settings();
    const ResultWith<QString> made = passwordgenerator::generate(chosen);
    // On failure both the password and the strength are cleared, so no older password stays to be
    // copied, and the reason is shown.
    if (!made.ok) {
        m_password->clear();
        m_strength->clear();
        m_ctx.platform.messages.show(this, QStringLiteral("No password was made: %1").arg(made.reason),
                                     MessageBoxes::Buttons::Ok, QStringLiteral("Error"));
        return;
    }
    m_password->setText(made.value);
    m_password->setCursorPosition(0);
    // Whole bits only, rounded down, so that the strength is never overstated.
    m_strength->setText(
        QStringLiteral("Strength: %1 bits").arg(static_cast<int>(std::floor(passwordgenerator::strengthBits(chosen)))));
}

void PasswordGeneratorDialog::copy()
{
    // When there is no password, as after a failed generate, nothing is copied and copied is not
    // emitted.
    if (m_password->text().isEmpty())
        return;
    // The true flag copies the password as a secret, the same way the main window copies a
    // password field.
    m_ctx.clipboard.copy(m_password->text(), true);
    emit copied();
}

void PasswordGeneratorDialog::setPasswordHidden(bool hidden)
{
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

bool PasswordGeneratorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The copy keys pressed in the box go to copy() and are consumed, so the box never copies the
    // text itself.
    if (watched == m_password && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PasswordGeneratorDialog::closeEvent(QCloseEvent* event)
{
    // Any close, whether by button, Escape or the frame, ends here and reports unloaded.
    event->accept();
    emit unloaded();
}
