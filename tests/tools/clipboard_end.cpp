// Copies TEXT as Keyhaven copies (the clipboard cleared after SECONDS, 0: kept), selects it as a
// box's selected text would be, waits WAIT milliseconds and ends as the program ends: what is
// still Keyhaven's copy cleared, then the process left at once.
//   keyhaven_clipboard_end TEXT SECONDS WAIT
#include "windows/platform/ClipboardKeeper.h"
#include "windows/platform/ProcessEnd.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QApplication app(argc, argv);
    const QString text = QString::fromLocal8Bit(argv[1]);
    ClipboardKeeper keeper;
    keeper.setClearAfter(QString::fromLocal8Bit(argv[2]).toInt());
    keeper.copy(text, true);
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(text, QClipboard::Selection);
    ProcessEnd end;
    QTimer::singleShot(QString::fromLocal8Bit(argv[3]).toInt(), [&] {
        keeper.clearNow();
        end.endNow();
    });
    return app.exec();
}
