// The program's own icon (resource 128, which the main frame and the document frames carry), drawn in
// code as the command pictures are: every window shows it, and the desktop entry names it.
#pragma once

#include <QImage>

// The icon as a picture `size` pixels square, its background transparent.
QImage ProgramIconImage(int size);
// The sizes the desktop's icon theme gets a picture of.
inline constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Every window of the program, and its notification-area icon, show the icon from now on.
void UseProgramIcon();
