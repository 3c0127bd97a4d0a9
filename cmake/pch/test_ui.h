// The tests that open windows: the base set and the window system's headers they read.
#include "test_base.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/window/wnd.h"
