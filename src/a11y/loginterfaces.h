#pragma once

// Makes every message log and every focus sink of the program answer a screen reader through
// their own interfaces (LogAccessible, LogFocusRestAccessible). The window installs them before
// it builds its widgets; the widgets do not know their interfaces.
void installLogInterfaces();
