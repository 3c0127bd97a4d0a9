// The start-up's seam for the tests and benchmarks that run the built program: when the environment
// holds ZUKA_EXIT_AFTER_FIRST_PAINT ("1": at the first paint of a document; "read": once that document
// has also been read to its end), the program says when on its error output and ends itself, so that a
// start can be timed and checked without a person. Without the variable nothing is installed and the
// start is the user's.
#pragma once

// Installs the watcher when the environment asks for it; called once, as the start-up ends.
void InstallFirstPaintExit();
