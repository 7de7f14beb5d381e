/*
 * Builds the find window: a caption, one text box and a Close button in a row fixed to their
 * natural size. Every edit of the box is passed straight out as searched. Each way of closing the
 * window runs through closeEvent, which reports unloaded.
 */
#include "windows/find/FindWindow.h"

#include "windows/platform/Fonts.h"
#include "windows/skin/SkinLabel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

FindWindow::FindWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FindWindow"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setFont(verdana());

    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetFixedSize);
    auto* caption = new SkinLabel(QStringLiteral("Find:"), this);
    caption->setObjectName(QStringLiteral("lblFind"));
    caption->setFont(verdana());
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("txtFind"));
    m_box->setAccessibleName(QStringLiteral("Find"));
    m_box->setFont(verdana());
    // The box is about 32 average characters wide, measured in its own font, so the width follows
    // that font.
    m_box->setMinimumWidth(m_box->fontMetrics().averageCharWidth() * 32);
    caption->setBuddy(m_box);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("cmdClose"));
    m_closeButton->setAccessibleName(m_closeButton->text());
    m_closeButton->setFont(verdana());
    row->addWidget(caption);
    row->addWidget(m_box);
    row->addWidget(m_closeButton);

    connect(m_box, &QLineEdit::textChanged, this, &FindWindow::searched);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the window just as the Close button does, so both end in closeEvent.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
}

void FindWindow::onLoad()
{
    setWindowTitle(QStringLiteral("Find"));
    focusBox();
}

void FindWindow::focusBox()
{
    // The window is activated first, so that the focus and the selection land in a window that
    // receives the keys.
    activateWindow();
    m_box->setFocus();
    m_box->selectAll();
}

QString FindWindow::text() const
{
    return m_box->text();
}

void FindWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
}
