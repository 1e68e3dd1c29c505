// The frame window's icons: the large one for the task switcher and the
// desktop, the small one for the title bar and the task bar.
#pragma once

#include <wx/iconbndl.h>

/// Every size of the program's icon, read from images built into the program.
wxIconBundle MakeFrameIcons();
