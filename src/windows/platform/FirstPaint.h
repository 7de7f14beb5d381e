#pragma once
#include <functional>

class QWidget;

// Runs `then` once the widget has painted for the first time (the person sees it), or after
// latestMs when it is not painted by then (a window kept from view), whichever comes first; on the
// widget's thread, from its event loop.
void afterFirstPaint(QWidget* widget, int latestMs, std::function<void()> then);
