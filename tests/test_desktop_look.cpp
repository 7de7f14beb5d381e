// What a person sees: nothing lies over a box, button or list; the skin's colours are painted;
// captions and fonts stay whole whatever the desktop's font; password boxes show "*".
#include "support/TestProgram.h"
#include "windows/platform/PictureButton.h"
#include "windows/skin/SkinEngine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

namespace {

// A desktop whose font is large, for every kind of widget, as desktop themes set it.
class LargeDesktopFonts {
public:
    // Keeps the application font as it stood so the destructor can put it back; later rows in the
    // same run would otherwise open their windows under the 17 pt font.
    LargeDesktopFonts() : m_saved(QApplication::font())
    {
        QFont big = m_saved;
        // 17 pt is far from the 8.25, 12 and 14.25 pt that the font test accepts, so any control
        // that takes the desktop's font shows up at once.
        big.setPointSizeF(17);
        QApplication::setFont(big);
        // A font set for a class name applies to every widget that inherits that class and wins
        // over the general font, so a window that only resets its own font still shows the large
        // size in these kinds.
        for (const char* kind : {"QPushButton", "QLabel", "QAbstractItemView", "QHeaderView", "QStatusBar", "QMenuBar",
                                 "QCheckBox", "QMenu", "QLineEdit"})
            QApplication::setFont(big, kind);
    }
    ~LargeDesktopFonts() { QApplication::setFont(m_saved); } // also forgets the fonts per kind

private:
    // The application font as it was when the object was made, with no per-class fonts.
    QFont m_saved;
};

// What a user clicks or types into.
QList<QWidget*> controlsOf(QWidget* window)
{
    // Filled in the order findChildren returns them; one window's controls may be of several
    // kinds.
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo judges against the window even before it is shown; child windows such as
        // menus are skipped, and a header view counts only as a part of its tree view, not as a
        // control of its own.
        if (!w->isVisibleTo(window) || w->isWindow() || qobject_cast<QHeaderView*>(w))
            continue;
        // Line edits, every kind of button, trees, text edits and web views; labels and frames are
        // left out.
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QTreeView*>(w) ||
            qobject_cast<QTextEdit*>(w) || qobject_cast<QWebEngineView*>(w))
            controls.append(w);
    }
    return controls;
}

QString nameOf(const QWidget* w)
{
    // Unnamed widgets are reported by their class name, so a failure message still says what lies
    // where.
    return w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) : w->objectName();
}

bool near(QColor a, QColor b, int tolerance)
{
    // Each of red, green and blue may differ by up to tolerance; with 1, (10,20,30) and (11,19,30)
    // match. Alpha is not compared.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The pixel of the image farthest from the background: the core of the text's strokes.
QColor inkOf(const QImage& image, QColor background)
{
    // If every pixel equals the background, the background itself comes back. Distance is the sum
    // of the three channel differences; only a strictly larger distance replaces the pick, so ties
    // keep the first pixel in row order.
    QColor ink = background;
    int farthest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                          qAbs(c.blue() - background.blue());
            if (d > farthest) {
                farthest = d;
                ink = c;
            }
        }
    }
    return ink;
}

// Whether text of this colour, smoothed into the background, paints this ink: the ink lies on the
// way from the background to the colour, at least half-way.
bool inkOfColour(QColor ink, QColor background, QColor colour)
{
    // spans is how far the text colour lies from the background in each channel; got is how far
    // the ink lies from it.
    const int spans[] = {colour.red() - background.red(), colour.green() - background.green(),
                         colour.blue() - background.blue()};
    const int got[] = {ink.red() - background.red(), ink.green() - background.green(), ink.blue() - background.blue()};
    // The channel with the widest span gives the fraction t, so a channel where colour and
    // background nearly agree does not turn t into noise.
    const auto widest = std::max_element(spans, spans + 3, [](int a, int b) { return qAbs(a) < qAbs(b); }) - spans;
    const double t = double(got[widest]) / spans[widest];
    // Under 0.5 the ink is too faint to be this colour's stroke; above 1.05 it lies past the
    // colour, with a small margin. Example: background white, colour black, ink (64,64,64) gives t
    // = -191 / -255 ≈ 0.75.
    if (t < 0.5 || t > 1.05)
        return false;
    for (int i = 0; i < 3; ++i) {
        // Every channel must sit within 3 of the point at t along the way, so an ink of another
        // hue but the same lightness fails; in the example each channel is off by about 0.
        if (qAbs(got[i] - t * spans[i]) > 3)
            return false;
    }
    return true;
}

QColor skinColour(const TestProgram& p, ResultWith<qint32> (SkinEngine::*which)() const)
{
    // Calls the chosen getter on the program's own skin engine and turns the integer in its value
    // into a QColor.
    return SkinEngine::fromRgbValue((p.ctx->skinEngine.*which)().value);
}

} // namespace

class TestDesktopLook : public QObject {
    Q_OBJECT
private slots:
    void nothingLiesOverAControl_data();
    void nothingLiesOverAControl();
    void skinColoursArePainted_data();
    void skinColoursArePainted();
    void captionsStayWhole_data();
    void captionsStayWhole();
    void fontsFollowTheTablesNotTheDesktop_data();
    void fontsFollowTheTablesNotTheDesktop();
    void passwordBoxesShowStars();
    void windowLookupIsExact_data();
    void windowLookupIsExact();
};

void TestDesktopLook::nothingLiesOverAControl_data()
{
    // One row per window, in the "window" column that the test fetches.
    TestProgram::addWindowRows();
}

void TestDesktopLook::nothingLiesOverAControl()
{
    QFETCH(QString, window);
    TestProgram p;
    QWidget* w = p.openWindow(window);
    QVERIFY(w && w->isVisible());
    const QList<QWidget*> controls = controlsOf(w);
    // At least two controls, so a window that opened without its boxes and buttons fails here.
    QVERIFY(window == QLatin1String("about") || controls.size() >= 2); // About has labels only
    for (QWidget* control : controls) {
        // Each control is probed 2 px inside each of its corners, in window coordinates.
        const QRect r = control->rect();
        for (const QPoint corner : {QPoint(2, 2), QPoint(r.width() - 3, 2), QPoint(2, r.height() - 3),
                                    QPoint(r.width() - 3, r.height() - 3)}) {
            QWidget* hit = w->childAt(control->mapTo(w, corner));
            // The topmost widget at that point must be the control or something inside it, such as
            // a list's viewport; a sibling laid over it, or an empty spot, fails with both names.
            QVERIFY2(hit == control || control->isAncestorOf(hit),
                     qPrintable(QStringLiteral("%1 at (%2, %3) is under %4")
                                    .arg(nameOf(control))
                                    .arg(corner.x())
                                    .arg(corner.y())
                                    .arg(hit ? nameOf(hit) : QStringLiteral("nothing"))));
        }
    }
}

void TestDesktopLook::skinColoursArePainted_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text"); // typed into a box, to see the fore colour
    QTest::newRow("gate Ok") << "gate verify"
                             << "cmdOK" << QString();
    QTest::newRow("gate password") << "gate verify"
                                   << "txtPassword" << QString();
    QTest::newRow("main Add") << "main"
                              << "cmdAdd" << QString();
    QTest::newRow("main Copy Used At") << "main"
                                       << "cmdCopy_2" << QString();
    QTest::newRow("main list") << "main"
                               << "entryList" << QString();
    QTest::newRow("editor Save") << "editor"
                                 << "cmdSave" << QString();
    QTest::newRow("editor username") << "editor"
                                     << "txtUsername" << QStringLiteral("alice");
    QTest::newRow("browser Go") << "browser"
                                << "cmdGo" << QString();
    QTest::newRow("browser address") << "browser"
                                     << "txtAddress" << QStringLiteral("www");
    QTest::newRow("about picture box") << "about"
                                       << "banner" << QString();
    QTest::newRow("generator Copy") << "generator"
                                    << "cmdCopy" << QString();
    QTest::newRow("generator password") << "generator"
                                        << "txtGenerated" << QStringLiteral("abc");
    QTest::newRow("change password OK") << "change password"
                                        << "cmdOK" << QString();
    QTest::newRow("change password new") << "change password"
                                         << "txtNew" << QStringLiteral("abc");
    QTest::newRow("seal password") << "seal"
                                   << "txtMaster" << QStringLiteral("abc");
    QTest::newRow("earlier password") << "earlier password"
                                      << "txtEarlier" << QStringLiteral("abc");
}

void TestDesktopLook::skinColoursArePainted()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, text);
    TestProgram p;
    QWidget* w = p.openWindow(window);
    // A window without a style sheet would be painted with the desktop's colours and tell nothing
    // about the skin.
    QVERIFY(w && !w->styleSheet().isEmpty()); // the skin is in force
    auto* c = w->findChild<QWidget*>(control);
    QVERIFY(c);
    // Text is typed so that there is fore-coloured ink to find; rows with no text leave the box
    // empty.
    if (auto* box = qobject_cast<QLineEdit*>(c))
        box->setText(text);
    const QImage image = c->grab().toImage();
    const bool picture = control == QLatin1String("banner");
    // The picture box is compared with the panel colour, every other control with the back colour.
    const QColor expected = skinColour(p, picture ? &SkinEngine::panelColor : &SkinEngine::backColor);
    // Inside the border and the padding, where the control shows nothing but its background; a
    // picture box beside its picture, which is narrower than the box.
    const QPoint sample = picture                             ? QPoint(image.width() - 2, image.height() / 2)
                          : qobject_cast<QAbstractButton*>(c) ? QPoint(5, image.height() / 2)
                                                              : QPoint(image.width() - 8, image.height() - 5);
    // A tolerance of 1 per channel allows for rounding in the painted colour.
    QVERIFY2(near(image.pixelColor(sample), expected, 1),
             qPrintable(QStringLiteral("painted %1, skin %2").arg(image.pixelColor(sample).name(), expected.name())));
    if (!text.isEmpty() || control == QLatin1String("entryList")) {
        // The list's rows, not its header, hold its text.
        const QImage rows = control == QLatin1String("entryList") ? image.copy(4, 30, 60, 12) : image;
        const QColor ink = inkOf(rows, expected);
        const QColor fore = skinColour(p, &SkinEngine::foreColor);
        // The darkest-to-background stroke must be the fore colour blended at least half-way into
        // the back colour.
        QVERIFY2(inkOfColour(ink, expected, fore),
                 qPrintable(QStringLiteral("text %1, fore %2").arg(ink.name(), fore.name())));
    }
}

void TestDesktopLook::captionsStayWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("largeFont");
    for (const char* name : {"main", "editor", "browser"}) {
        // Each window runs once with the normal font and once under the large desktop font.
        QTest::newRow(name) << QString::fromLatin1(name) << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, large desktop font").arg(QLatin1String(name))))
            << QString::fromLatin1(name) << true;
    }
}

void TestDesktopLook::captionsStayWhole()
{
    QFETCH(QString, window);
    QFETCH(bool, largeFont);
    // Made only for large-font rows, and before the program, so the program's windows are
    // destroyed before the font is put back.
    std::unique_ptr<LargeDesktopFonts> fonts;
    if (largeFont)
        fonts = std::make_unique<LargeDesktopFonts>();
    TestProgram p;
    QWidget* w = p.openWindow(window);
    QVERIFY(w);
    w->activateWindow();
    // Focus is given only inside the active window; without waiting, the hasFocus check below
    // would fail.
    QVERIFY(QTest::qWaitForWindowActive(w));
    const QList<PictureButton*> buttons = w->findChildren<PictureButton*>();
    QVERIFY(!buttons.isEmpty());
    for (PictureButton* b : buttons) {
        // Both states are checked, since a focused button may lay out its caption and picture
        // differently.
        for (const bool focused : {false, true}) {
            if (focused) {
                b->setFocus();
                QVERIFY(b->hasFocus());
            } else {
                b->clearFocus();
            }
            const QString where = b->text() + (focused ? QStringLiteral(", focused") : QString());
            const QRect caption = b->placement().caption;
            // The caption must sit inside the contents rectangle, be strictly wider than the
            // text's advance, at least one line tall, and not overlap the picture.
            QVERIFY2(b->contentsRectangle().contains(caption), qPrintable(where));
            QVERIFY2(caption.width() > b->fontMetrics().horizontalAdvance(b->text()), qPrintable(where));
            QVERIFY2(caption.height() >= b->fontMetrics().height(), qPrintable(where));
            QVERIFY2(!b->placement().picture.intersects(caption), qPrintable(where));
            // And the caption is painted there: strokes far darker than the button's face.
            const QImage image = b->grab().toImage();
            // The face is sampled 5 px in at mid-height, the same point the skin test uses for
            // buttons.
            const QColor face = image.pixelColor(5, image.height() / 2);
            const QColor ink = inkOf(image.copy(caption), face);
            // On qGray's 0 to 255 scale the ink must be over 100 darker; a face of 200 needs ink
            // below 100, so a clipped or missing caption fails.
            QVERIFY2(qGray(face.rgb()) - qGray(ink.rgb()) > 100, qPrintable(where));
        }
    }
}

void TestDesktopLook::fontsFollowTheTablesNotTheDesktop_data()
{
    TestProgram::addWindowRows();
}

void TestDesktopLook::fontsFollowTheTablesNotTheDesktop()
{
    QFETCH(QString, window);
    // Lives for the whole test and is made before the program, so every window opens under the
    // large fonts.
    LargeDesktopFonts fonts;
    TestProgram p;
    QWidget* w = p.openWindow(window);
    QVERIFY(w);
    // Verdana 8.25 pt throughout; the About window's labels are 12 and 14.25 pt.
    for (QWidget* control : w->findChildren<QWidget*>()) {
        if (!control->isVisibleTo(w) || control->isWindow())
            continue;
        // 8.25, 12 and 14.25 are sums of powers of two and stored exactly, so exact comparison is
        // reliable.
        const double points = control->font().pointSizeF();
        QVERIFY2(points == 8.25 || points == 12 || points == 14.25,
                 qPrintable(QStringLiteral("%1: %2 pt").arg(nameOf(control)).arg(points)));
    }
}

void TestDesktopLook::passwordBoxesShowStars()
{
    TestProgram p;
    QWidget* gate = p.openWindow(QStringLiteral("gate create"));
    for (const char* name : {"txtPassword", "txtRetype"}) {
        auto* box = gate->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY(box && box->isVisible());
        box->setText(QStringLiteral("abc"));
        // The masked box holding "abc" is grabbed, then shown plainly holding "***"; the two
        // images match only if each character is masked as "*" in the same place.
        const QImage masked = box->grab().toImage();
        box->setEchoMode(QLineEdit::Normal);
        box->setText(QStringLiteral("***"));
        QCOMPARE(masked, box->grab().toImage());
    }
}

void TestDesktopLook::windowLookupIsExact_data()
{
    QTest::addColumn<QList<quint64>>("handles");
    QTest::addColumn<qint32>("asked");
    QTest::addColumn<int>("found"); // index of the window, or -1
    // Each row gives window handles, the 32-bit value asked for and the index expected; here the
    // value equals a handle outright.
    QTest::newRow("32 bits") << QList<quint64>{0x2A00005, 0x2C00003} << qint32(0x2C00003) << 1;
    // The low 32 bits of 0x7F312A409F80 are 0x2A409F80, so the second window is expected.
    QTest::newRow("64-bit handles") << QList<quint64>{0x7F31'2A40'0010, 0x7F31'2A40'9F80} << qint32(0x2A409F80) << 1;
    // 0x80000001 is negative as a qint32, yet it is expected to match a handle whose low 32 bits
    // are 0x80000001, so the bits must be compared without sign extension.
    QTest::newRow("upper half set") << QList<quint64>{0x5555'0000'8000'0001} << qint32(0x80000001) << 0;
    QTest::newRow("no such window") << QList<quint64>{0x7F31'2A40'0010} << qint32(0x2A400011) << -1;
    // Both handles end in 0x10, so the lookup is expected to return no window rather than pick
    // one.
    QTest::newRow("two share the bits") << QList<quint64>{0x1'0000'0010, 0x2'0000'0010} << qint32(0x10) << -1;
    // A zero handle with zero asked is expected to find nothing.
    QTest::newRow("not created yet") << QList<quint64>{0} << qint32(0) << -1;
}

void TestDesktopLook::windowLookupIsExact()
{
    QFETCH(QList<quint64>, handles);
    QFETCH(qint32, asked);
    QFETCH(int, found);
    // owned keeps the widgets alive for the test; ids gives each one a handle through the lambda,
    // so no native window is ever created.
    std::vector<std::unique_ptr<QWidget>> owned;
    QList<QWidget*> windows;
    QHash<const QWidget*, WId> ids;
    for (quint64 h : handles) {
        owned.push_back(std::make_unique<QWidget>());
        windows.append(owned.back().get());
        ids.insert(owned.back().get(), static_cast<WId>(h));
    }
    QWidget* result = SkinEngine::windowWithHandle(asked, windows, [&](const QWidget* w) { return ids.value(w); });
    QCOMPARE(result, found < 0 ? nullptr : windows[found]);
}

int main(int argc, char* argv[])
{
    // Qt WebEngine needs this attribute set before the application object exists; the windows hold
    // web views.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDesktopLook test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_look.moc"
